#include "views/ZVStyleTable.h"

#include <gtest/gtest.h>

namespace ostrel_views {
namespace {

TEST(ZVStyleTable, AttributeKeysAndColourKeys)
{
    EXPECT_EQ(ZVStyleTable::attributeKeyForStyle(5, 6, 1), 10605);
    EXPECT_EQ(ZVStyleTable::attributeKeyForStyle(15, 0, 2), 20015);
    for (int32_t key : {1, 8, 101, 10605}) EXPECT_TRUE(ZVStyleTable::styleKeyIsColor(key)) << key;
    for (int32_t key : {0, 9, 15, 100}) EXPECT_FALSE(ZVStyleTable::styleKeyIsColor(key)) << key;
}

} // namespace
} // namespace ostrel_views
