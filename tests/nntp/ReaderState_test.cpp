/*
 * Checks the German status text that ReaderState builds from its fields, and its test for whether
 * a group is selected on a given opening.
 */
#include "ReaderState.h"

#include <gtest/gtest.h>

TEST(ReaderState, DescribesAFreshConnection)
{
    EXPECT_EQ(ReaderState{}.describe(), QStringLiteral("keine Gruppe, Handle 0, keine Gruppenliste"));
}

TEST(ReaderState, DescribesEveryPartOfAReadingConnection)
{
    ReaderState state;
    state.selected = QStringLiteral("de.ä");
    state.selectedOn = 2;
    state.high = 17;
    state.articleHandle = 3;
    // The second number, 5, is the one shown as the article; the first repeats the handle.
    state.ready = ReadyArticle{3, 5, "A: b\r\n\r\n"};
    state.listed = true;
    EXPECT_EQ(state.describe(),
              QStringLiteral(
                  "Gruppe de.ä auf Öffnung 2 (höchste 17), Handle 3, Artikel 5 bereit, Gruppenliste geholt"));
}

TEST(ReaderState, HasSelectedOnlyTheGroupOnItsOpening)
{
    ReaderState state;
    state.selected = QStringLiteral("de.a");
    state.selectedOn = 2;
    EXPECT_TRUE(state.hasSelected(QStringLiteral("de.a"), 2));
    // Name and opening must both match, so the same group on opening 3 does not count.
    EXPECT_FALSE(state.hasSelected(QStringLiteral("de.a"), 3));
    EXPECT_FALSE(state.hasSelected(QStringLiteral("de.b"), 2));
}
