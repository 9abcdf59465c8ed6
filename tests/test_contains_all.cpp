#include "entry/contains_all.h"

#include <gtest/gtest.h>

using orbelin::containsAll;

TEST(ContainsAll, CountsOnlyTheLeadingEntries) {
    EXPECT_TRUE(containsAll({3, 4, 9}, {3}, 3, 1));
    EXPECT_FALSE(containsAll({3, 4, 9}, {1, 4}, 3, 2));
    EXPECT_FALSE(containsAll({1, 3}, {3}, 1, 1));       // only the first entry counts
    EXPECT_TRUE(containsAll({}, {3}, 0, 1));            // nothing searched: true
    EXPECT_TRUE(containsAll({1, 2}, {7, 8}, 2, 0));     // nothing wanted: true
    EXPECT_TRUE(containsAll({4, 3, 3}, {3, 4, 3}, 3, 3));  // order and repetition do not matter
    EXPECT_TRUE(containsAll({1, 2}, {1, 9}, 2, 1));     // only the first wanted id counts
}

TEST(ContainsAll, CountsBeyondTheListsAreHeldToThem) {
    EXPECT_TRUE(containsAll({3}, {3}, 100, 100));
    EXPECT_FALSE(containsAll({3}, {4}, 100, 100));
}
