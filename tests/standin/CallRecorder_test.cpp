/*
 * Pins the log line that a recorded bus call turns into: the method name, then each argument after
 * a tab, then a line feed. Each case is built into a message that is never sent, so the test needs
 * no bus.
 */
#include "CallRecorder.h"
#include "TessaroContract.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

namespace C = TessaroContract;

namespace {
struct LineCase
{
    const char *label;
    QString method;
    QVariantList arguments;
    QByteArray line;
};

// GoogleTest finds this by its name and prints the label when a case fails.
void PrintTo(const LineCase &c, std::ostream *os)
{
    *os << c.label;
}

QDBusMessage callOf(const LineCase &c)
{
    QDBusMessage message = QDBusMessage::createMethodCall(C::BusName, C::ObjectPath, C::Interface, c.method);
    message.setArguments(c.arguments);
    return message;
}

class CallRecorderLine : public ::testing::TestWithParam<LineCase>
{
};

TEST_P(CallRecorderLine, NamesTheCallAndItsArguments)
{
    EXPECT_EQ(CallRecorder::lineFor(callOf(GetParam())), GetParam().line);
}

// Byte arrays appear as their size and MD5 in hex, so "abc" gives 3: and its hash, and an empty
// array still gives 0: and a hash. Booleans become 1 or 0, and text is written as UTF-8.
const LineCase lineCases[] = {
    {"noArguments", QStringLiteral("NewsGrpCount"), {}, "NewsGrpCount\n"},
    {"number", QStringLiteral("NewsGrpName"), {qint32(-7)}, "NewsGrpName\t-7\n"},
    {"text", QStringLiteral("NewsGrpOpen"), {QString::fromUtf8("de.\xc3\xa4")}, "NewsGrpOpen\tde.\xc3\xa4\n"},
    {"twoNumbers", QStringLiteral("NewsArtText"), {qint32(3), qint32(12)}, "NewsArtText\t3\t12\n"},
    {"bytesAsSizeAndHash", QStringLiteral("NewsImport"),
     {QByteArray("abc"), QStringLiteral("de.ziel"), true, false},
     "NewsImport\t3:900150983cd24fb0d6963f7d28e17f72\tde.ziel\t1\t0\n"},
    {"emptyBytes", QStringLiteral("NewsImport"), {QByteArray(), QStringLiteral("z"), false, false},
     "NewsImport\t0:d41d8cd98f00b204e9800998ecf8427e\tz\t0\t0\n"},
};

// The labels become part of the test names, so they must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Calls, CallRecorderLine, ::testing::ValuesIn(lineCases),
                         [](const auto &info) { return std::string(info.param.label); });
} // namespace
