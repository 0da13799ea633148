#include "ini/IniKey.h"

#include "ini/IniFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

struct KeyPair
{
    const char *label;
    QByteArray a;
    QByteArray b;
    bool sameKey;
};

void PrintTo(const KeyPair &pair, std::ostream *out)
{
    *out << pair.label;
}

class IniKeyPairTest : public ::testing::TestWithParam<KeyPair>
{
};

// The set and the file must agree: two names are one key to the set
// exactly when a file holding the one finds it under the other.
TEST_P(IniKeyPairTest, SetAndFileTakeTheSameNamesForOneKey)
{
    const KeyPair &pair = GetParam();
    IniKeySet keys;
    keys.add(pair.a);
    EXPECT_EQ(keys.find(pair.b).has_value(), pair.sameKey);
    EXPECT_EQ(IniKey(pair.a).folded() == IniKey(pair.b).folded(), pair.sameKey);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("t.ini"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("[Groups]\n" + pair.a + "=7\n");
    file.close();
    EXPECT_EQ(IniFile(path).readNumber("Groups", pair.b, -1) == 7, pair.sameKey);
}

const KeyPair keyPairs[] = {
    {"caseVariants", "Ziel/De.Test", "ziel/de.TEST", true},
    {"umlautVariants", "\xC3\x84rger/x", "\xC3\xA4RGER/X", true},
    {"slashMovedIsAnotherKey", "a/b.c", "a.b/c", false},
    {"otherGroup", "ziel/de.test", "ziel/de.test2", false},
    {"strayBytesStayApart", "z/\xFF", "z/\xFE", false},
    {"sameStrayBytes", "Z/\xFF", "z/\xFF", true},
};

INSTANTIATE_TEST_SUITE_P(Pairs, IniKeyPairTest, ::testing::ValuesIn(keyPairs),
                         [](const auto &info) { return std::string(info.param.label); });

TEST(IniKeySetTest, LaterVariantsNameTheFirstKeyAdded)
{
    IniKeySet keys;
    EXPECT_EQ(keys.add("a"), std::nullopt);
    EXPECT_EQ(keys.add("b"), std::nullopt);
    EXPECT_EQ(keys.add("B"), 1);
    EXPECT_EQ(keys.add("c"), std::nullopt);
    EXPECT_EQ(keys.add("b"), 1);
    EXPECT_EQ(keys.size(), 5);
    EXPECT_EQ(keys.find("C"), 3);
    EXPECT_EQ(keys.find("d"), std::nullopt);
}

// Blanks at the ends are part of a key until the file looks it up; a
// write refuses such a key before it looks.
TEST(IniKeyTest, BlanksAtTheEndsCountUntilTrimmed)
{
    const IniKey key(" Ziel/a\t");
    EXPECT_NE(key.folded(), IniKey("ziel/a").folded());
    EXPECT_EQ(key.trimmed().folded(), IniKey("ziel/a").folded());
    EXPECT_EQ(key.trimmed().name(), "Ziel/a");
    EXPECT_EQ(key.refusal(), IniRefusal::OuterBlanks);
}

} // namespace
