#include "entry/contains_all.h"

#include "support/labels.h"

#include <gtest/gtest.h>

using orbelin::containsAll;
using namespace orbelin_test;

TEST(ContainsAll, CountsOnlyTheLeadingEntries) {
    EXPECT_TRUE(containsAll({kLvot, kAorticWall, kMv}, {kLvot}, 3, 1));
    EXPECT_FALSE(containsAll({kLvot, kAorticWall, kMv}, {kIvs, kAorticWall}, 3, 2));
    EXPECT_FALSE(containsAll({kIvs, kLvot}, {kLvot}, 1, 1));          // only the first entry counts
    EXPECT_TRUE(containsAll({}, {kLvot}, 0, 1));                       // nothing searched: true
    EXPECT_TRUE(containsAll({kIvs, kAml}, {kLvAntWall, kLaAntWall}, 2, 0));  // nothing wanted: true
    // Order and repetition do not matter.
    EXPECT_TRUE(containsAll({kAorticWall, kLvot, kLvot}, {kLvot, kAorticWall, kLvot}, 3, 3));
    EXPECT_TRUE(containsAll({kIvs, kAml}, {kIvs, kMv}, 2, 1));         // only the first wanted id counts
}

TEST(ContainsAll, CountsBeyondTheListsAreHeldToThem) {
    EXPECT_TRUE(containsAll({kLvot}, {kLvot}, 100, 100));
    EXPECT_FALSE(containsAll({kLvot}, {kAorticWall}, 100, 100));
}
