/*
 * Checks a list of QVariant slots that can be filled in any order and leaves gaps. An invalid
 * QVariant stands for an empty slot, both when reading and when storing. The tests keep apart
 * three numbers that are easily confused: capacity, size and the count of filled slots.
 */
#include "views/ZMArrayList.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QString>

namespace ostrel_views {
namespace {

TEST(ZMArrayList, SlotsSizeAndFirstOpenIndex)
{
    ZMArrayList list(4);
    EXPECT_EQ(list.capacity(), 4);
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.firstOpenIndex(), 0);
    EXPECT_FALSE(list.objectAtIndex(0).isValid());

    list.setObject(QVariant(7), 0);
    list.setObject(QVariant(QStringLiteral("E3")), 2);
    // Size is the highest index used plus one, gaps included, so it is 3 here while count is 2.
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.count(), 2);
    EXPECT_EQ(list.firstOpenIndex(), 1);
    EXPECT_EQ(list.objectAtIndex(0).toInt(), 7);
    EXPECT_EQ(list.objectAtIndex(2).toString(), QStringLiteral("E3"));
    // Beyond the size and negative indexes answer nothing; a negative index stores nothing.
    EXPECT_FALSE(list.objectAtIndex(3).isValid());
    EXPECT_FALSE(list.objectAtIndex(-1).isValid());
    list.setObject(QVariant(1), -1);
    EXPECT_EQ(list.size(), 3);

    list.setObject(QVariant(9), 1);
    // With slots 0 to 2 filled the first open index equals the size, one past the last entry.
    EXPECT_EQ(list.firstOpenIndex(), 3);
    // Emptying a slot keeps the size.
    list.setObject(QVariant(), 0);
    EXPECT_EQ(list.size(), 3);
    EXPECT_EQ(list.firstOpenIndex(), 0);

    list.clear();
    EXPECT_EQ(list.size(), 0);
    EXPECT_EQ(list.capacity(), 4);
    EXPECT_FALSE(list.objectAtIndex(1).isValid());
}

TEST(ZMArrayList, CapacityGrowsByWholeMultiples)
{
    struct Case {
        int32_t capacity, index, grown;
    };
    // The new capacity is the smallest multiple of the starting one that holds the index: for 16
    // and index 40 that is 48.
    const Case cases[] = {{16, 15, 16}, {16, 16, 32}, {16, 40, 48}, {3, 3, 6}, {3, 10, 12}, {1, 5, 6}};
    for (const Case& c : cases) {
        ZMArrayList list(c.capacity);
        list.setObject(QVariant(QColor(Qt::red)), c.index);
        EXPECT_EQ(list.capacity(), c.grown) << c.capacity << " " << c.index;
        EXPECT_EQ(list.size(), c.index + 1);
        EXPECT_EQ(list.objectAtIndex(c.index).value<QColor>(), QColor(Qt::red));
    }
    // A capacity below 1 is 1.
    EXPECT_EQ(ZMArrayList(0).capacity(), 1);
}

} // namespace
} // namespace ostrel_views
