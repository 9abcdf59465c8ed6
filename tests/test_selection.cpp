// Which structure sets are served, and by which method, seen from the caller:
// method A's outflow-tract way puts the gate at the tract's rectangle centre
// moved by (-4, +5), method B's by (+2, +3).
#include "support/call.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace orbelin_test;

namespace {

// One rectangle per label, in a plausible vertical order: the septa and the
// leaflet above the outflow tract (centre (120, 230)), the aortic sinus wall below.
std::vector<cv::Point> outlineOf(int32_t label) {
    static const std::map<int32_t, std::vector<cv::Point>> kOutlines = {
        {1, corners(20, 20, 60, 80)},     {2, corners(200, 20, 240, 60)},
        {3, corners(100, 200, 140, 260)}, {4, corners(150, 270, 230, 300)},
        {5, corners(250, 100, 290, 140)}, {6, corners(20, 100, 60, 140)},
        {7, corners(250, 200, 290, 240)}, {8, corners(260, 260, 300, 300)},
        {9, corners(180, 100, 220, 140)},
    };
    return kOutlines.at(label);
}

// The records keep the order of the labels, so structures[i] belongs to labels[i]; the tests below
// rely on this when they replace one outline by index. A repeated label gives repeated records
// with the same outline.
Call callWith(const std::vector<int32_t>& labels) {
    Call call;
    for (int32_t label : labels) call.structures.push_back({label, outlineOf(label)});
    return call;
}

// Refused and Unchanged both leave the placement as it was and differ only in the return value:
// false for Refused, true for Unchanged. The two tract outcomes also tell which method ran,
// because each shifts the tract's centre differently.
enum class Outcome { Refused, Unchanged, Served, MethodATract, MethodBTract };

std::string describe(const std::vector<int32_t>& labels) {
    std::string s;
    for (int32_t l : labels) s += std::to_string(l) + " ";
    return s;
}

void expectOutcome(const Call& call, Outcome expected, const std::string& what) {
    // Starting from the known untouched value makes a write by a refused or unserved call visible.
    GatePlacement p = untouchedPlacement();
    const bool served = call.run(p);
    switch (expected) {
        case Outcome::Refused:
            EXPECT_FALSE(served) << what;
            EXPECT_TRUE(samePlacement(p, untouchedPlacement())) << what;
            break;
        case Outcome::Unchanged:
            EXPECT_TRUE(served) << what;
            EXPECT_TRUE(samePlacement(p, untouchedPlacement())) << what;
            break;
        // Only the return value counts here; the placement is left unchecked.
        case Outcome::Served:
            EXPECT_TRUE(served) << what;
            break;
        case Outcome::MethodATract:
            EXPECT_TRUE(served) << what;
            // The tract outlineOf gives has its centre at (120, 230), and 120 - 4 = 116, 230 + 5 =
            // 235. A call with a moved tract can't use this outcome.
            EXPECT_EQ(p.x, 116) << what;
            EXPECT_EQ(p.y, 235) << what;
            EXPECT_NE(p.score, untouchedPlacement().score) << what;
            break;
        case Outcome::MethodBTract:
            EXPECT_TRUE(served) << what;
            // From the same centre, 120 + 2 = 122 and 230 + 3 = 233.
            EXPECT_EQ(p.x, 122) << what;
            EXPECT_EQ(p.y, 233) << what;
            EXPECT_NE(p.score, untouchedPlacement().score) << what;
            break;
    }
}

}  // namespace

TEST(Selection, EveryRowOfTheTable) {
    const std::pair<std::vector<int32_t>, Outcome> cases[] = {
        {{1, 2, 5}, Outcome::Refused},
        {{1, 2}, Outcome::Refused},
        {{1, 5}, Outcome::Refused},
        {{3, 4}, Outcome::Refused},              // two records, whatever the labels
        {{2, 1, 5}, Outcome::Unchanged},         // not a refused list: no method applies
        {{3}, Outcome::Unchanged},               // one record: no method
        {{1, 3, 4}, Outcome::MethodATract},      // 3 records, LVOT, 1 without 6
        {{1, 3, 6}, Outcome::MethodBTract},      // 3 records, LVOT otherwise
        {{1, 2, 4}, Outcome::Unchanged},         // method A, which needs 4 records without LVOT
        {{2, 4, 6}, Outcome::Served},            // method B's septum way
        {{1, 4, 6}, Outcome::Unchanged},         // 3 records, no LVOT, neither pair
        {{4, 7, 9}, Outcome::Unchanged},         // 3 records, no LVOT, 4 alone
        {{1, 2, 3, 4}, Outcome::MethodATract},   // 4 records, LVOT, 1 without 6
        {{3, 4, 6, 7}, Outcome::MethodBTract},   // 4 records, LVOT otherwise; order by 6
        {{2, 3, 4, 9}, Outcome::MethodBTract},   // order checked against the leaflet
        {{1, 2, 4, 9}, Outcome::Served},         // 4 records, no LVOT, 1 and 4: method A
        {{4, 6, 7, 8}, Outcome::Unchanged},      // method B without the leaflet
        {{1, 4, 6, 9}, Outcome::Unchanged},      // both pairs: no method
        {{3, 4, 7, 9}, Outcome::Refused},        // method B with no reference structure
    };
    for (const auto& [labels, outcome] : cases)
        expectOutcome(callWith(labels), outcome, describe(labels));
}

TEST(Selection, OrderCheckIsStrictOnRows) {
    // LVOT centre at row 200, aortic sinus wall centre at row 260.
    const auto withSeptumAt = [](int top) {
        Call call;
        call.structures = {{3, corners(100, 170, 140, 230)},
                           {4, corners(150, 245, 230, 275)},
                           {6, corners(20, top, 60, top + 40)}};
        return call;
    };
    GatePlacement p = untouchedPlacement();
    EXPECT_TRUE(withSeptumAt(130).run(p));  // septum centroid at row 150
    EXPECT_EQ(p.x, 122);
    EXPECT_EQ(p.y, 203);
    expectOutcome(withSeptumAt(180), Outcome::Refused, "septum centroid at the LVOT's row");
}

TEST(Selection, OrderCheckRefusesWallAboveTract) {
    Call call = callWith({3, 4, 6});
    call.structures[1].points = corners(150, 150, 230, 180);
    expectOutcome(call, Outcome::Refused, "wall above the LVOT");
}

TEST(Selection, ReferenceWithoutAreaRefuses) {
    Call call = callWith({3, 4, 6});
    call.structures[2].points = {{20, 100}, {40, 110}, {60, 120}};
    expectOutcome(call, Outcome::Refused, "septum outline on one line");
}

TEST(Selection, UnvisitedReferenceReadsAsOrigin) {
    // Labels 3, 3, 4, 6: three names, so the centroid loop stops before the
    // septum, whose centroid then reads as row 0 and the check passes, even
    // though the septum lies below the outflow tract.
    Call call = callWith({3, 3, 4, 6});
    call.structures[3].points = corners(20, 280, 60, 310);
    expectOutcome(call, Outcome::MethodBTract, "3 3 4 6");
}

TEST(Selection, EmptyOutlineInTheOrderCheckFails) {
    Call call = callWith({3, 4, 6});
    call.structures[1].points.clear();
    expectOutcome(call, Outcome::Refused, "empty aortic sinus wall");
}
