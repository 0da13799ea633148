// The bridge's backend streaming a window of imports into a private INN,
// on each storage method: INN files them in the order they were sent, a
// duplicate or a refusal in the middle is answered for that import alone,
// and a window sent again stores nothing twice.
#include "InnServer.h"
#include "NntpBackend.h"

#include <QDeadlineTimer>

#include <gtest/gtest.h>

namespace {
const QByteArray Target = "intern.ziel";
constexpr int WindowSize = 12;
constexpr int Duplicate = 4; // stored before the window
constexpr int TooBig = 9; // over INN's maxartsize

QByteArray source(int n)
{
    const QByteArray number = QByteArray::number(n);
    return "Path: quelle!not-for-mail\r\nFrom: Test <test@example.org>\r\nNewsgroups: de.quelle\r\nSubject: Nr. "
           + number + "\r\nMessage-ID: <" + number + "@quelle.example.org>\r\nDate: Mon, 6 Jan 2020 10:00:00 +0100\r\n\r\n"
           + (n == TooBig ? QByteArray(30'000, 'x') + "\r\n" : "Text " + number + "\r\n");
}

QByteArray subjectOf(const QByteArray &article)
{
    const qsizetype at = article.indexOf("Subject: Nr. ") + 13;
    return article.mid(at, article.indexOf('\r', at) - at);
}

class InnStreamedImports : public ::testing::TestWithParam<InnServer::Storage>
{
protected:
    void TearDown() override
    {
        if (HasFailure()) {
            m_inn.keepFolder();
            std::fprintf(stderr, "kept INN's folder: %s\n%s\n", qPrintable(m_inn.dir()), qPrintable(m_inn.log()));
        }
    }

    // Begins the imports of articles 1 to WindowSize, then asks for the
    // answers in order; an answer is empty when the import was stored.
    QStringList importWindow(NntpBackend &backend)
    {
        for (int n = 1; n <= WindowSize; ++n) {
            backend.startCall();
            backend.beginImport(source(n), QString::fromLatin1(Target), true, false);
        }
        QStringList answers;
        for (int n = 1; n <= WindowSize; ++n) {
            try {
                while (!backend.importAnswered(QDeadlineTimer(10))) {
                }
                answers.append(QString());
            } catch (const AppError &error) {
                answers.append(error.text());
            }
        }
        return answers;
    }

    QByteArrayList targetSubjects() const
    {
        QByteArrayList subjects;
        for (const QByteArray &article : m_inn.articles(Target))
            subjects.append(subjectOf(article));
        return subjects;
    }

    InnServer m_inn;
};

TEST_P(InnStreamedImports, WindowIsFiledInOrderAndEachImportAnsweredForItself)
{
    m_inn.setStorage(GetParam());
    m_inn.setConfig("maxartsize", "20000");
    m_inn.createGroups({"de.quelle", Target});
    m_inn.start();
    NntpSettings settings;
    settings.host = m_inn.host();
    settings.port = m_inn.port();
    NntpBackend backend(settings);
    backend.importArticle(source(Duplicate), QString::fromLatin1(Target), true, false);

    const QStringList answers = importWindow(backend);

    QByteArrayList expected = {QByteArray::number(Duplicate)};
    for (int n = 1; n <= WindowSize; ++n) {
        if (n == TooBig)
            EXPECT_TRUE(answers[n - 1].contains(QStringLiteral("maxartsize"))) << qPrintable(answers[n - 1]);
        else
            EXPECT_EQ(answers[n - 1], QString()) << n;
        if (n != TooBig && n != Duplicate)
            expected.append(QByteArray::number(n));
    }
    EXPECT_EQ(targetSubjects(), expected);

    // As a run after an interrupted one: nothing is stored twice.
    importWindow(backend);
    EXPECT_EQ(targetSubjects(), expected);
}

INSTANTIATE_TEST_SUITE_P(Storages, InnStreamedImports,
                         ::testing::Values(InnServer::Storage::Tradspool, InnServer::Storage::Timehash),
                         [](const auto &info) {
                             return std::string(info.param == InnServer::Storage::Tradspool ? "tradspool" : "timehash");
                         });
} // namespace
