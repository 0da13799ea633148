/*
 * Checks that HandleTable gives out distinct positive handles for group names, finds a group by
 * its handle and throws AppError for a handle that is not open.
 */
#include "HandleTable.h"
#include "AppError.h"

#include <QSet>

#include <gtest/gtest.h>

namespace {
TEST(HandleTable, ManyHandlesStayOpenAtOnce)
{
    HandleTable table;
    // A set drops duplicates, so a size of 100 proves that no handle came twice.
    QSet<qint32> handles;
    for (int i = 0; i < 100; ++i)
        handles.insert(table.open(QStringLiteral("g%1").arg(i)));
    EXPECT_EQ(handles.size(), 100);
    for (qint32 handle : handles)
        EXPECT_GT(handle, 0);
    // The lowest handle must belong to the first open, which was g0.
    const qint32 first = *std::min_element(handles.begin(), handles.end());
    EXPECT_EQ(table.group(first), QStringLiteral("g0"));
}

TEST(HandleTable, ClosedHandleIsInvalid)
{
    HandleTable table;
    const qint32 a = table.open(QStringLiteral("de.a"));
    // The same group opened twice gives two independent handles; closing one must leave the other
    // usable.
    const qint32 b = table.open(QStringLiteral("de.a"));
    table.close(a);
    EXPECT_THROW(table.group(a), AppError);
    EXPECT_THROW(table.close(a), AppError);
    EXPECT_EQ(table.group(b), QStringLiteral("de.a"));
    EXPECT_NE(table.open(QStringLiteral("de.b")), a) << "a closed handle is not handed out again at once";
}

TEST(HandleTable, UnknownHandlesAreInvalid)
{
    HandleTable table;
    table.open(QStringLiteral("de.a"));
    // One handle is open, and 2 must not be it.
    for (qint32 handle : {0, -1, 2, std::numeric_limits<qint32>::max()}) {
        try {
            table.group(handle);
            ADD_FAILURE() << handle;
        } catch (const AppError &error) {
            EXPECT_EQ(error.kind(), AppError::Kind::InvalidHandle);
            EXPECT_EQ(error.text(), QStringLiteral("Ungültiges Handle: %1").arg(handle));
        }
    }
}
} // namespace
