// Which structure sets are served, and by which method, seen from the caller:
// method A's outflow-tract way puts the gate at the tract's rectangle centre
// moved by (-4, +5), method B's by (+2, +3).
#include "support/call.h"
#include "support/labels.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace orbelin_test;

namespace {

// One rectangle per label, in a plausible vertical order: the septa and the
// leaflet above the outflow tract (centre (120, 230)), the aortic sinus wall below.
std::vector<cv::Point> outlineOf(int32_t label) {
    static const std::map<int32_t, std::vector<cv::Point>> kOutlines = {
        {kIvs, corners(20, 20, 60, 80)},          {kAml, corners(200, 20, 240, 60)},
        {kLvot, corners(100, 200, 140, 260)},     {kAorticWall, corners(150, 270, 230, 300)},
        {kIas, corners(250, 100, 290, 140)},      {kAntSeptum, corners(20, 100, 60, 140)},
        {kLvAntWall, corners(250, 200, 290, 240)}, {kLaAntWall, corners(260, 260, 300, 300)},
        {kMv, corners(180, 100, 220, 140)},
    };
    return kOutlines.at(label);
}

Call callWith(const std::vector<int32_t>& labels) {
    Call call;
    for (int32_t label : labels) call.structures.push_back({label, outlineOf(label)});
    return call;
}

enum class Outcome { Refused, Unchanged, Served, MethodATract, MethodBTract };

std::string describe(const std::vector<int32_t>& labels) {
    std::string s;
    for (int32_t l : labels) s += std::to_string(l) + " ";
    return s;
}

void expectOutcome(const Call& call, Outcome expected, const std::string& what) {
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
        case Outcome::Served:
            EXPECT_TRUE(served) << what;
            break;
        case Outcome::MethodATract:
            EXPECT_TRUE(served) << what;
            EXPECT_EQ(p.x, 116) << what;
            EXPECT_EQ(p.y, 235) << what;
            EXPECT_NE(p.score, untouchedPlacement().score) << what;
            break;
        case Outcome::MethodBTract:
            EXPECT_TRUE(served) << what;
            EXPECT_EQ(p.x, 122) << what;
            EXPECT_EQ(p.y, 233) << what;
            EXPECT_NE(p.score, untouchedPlacement().score) << what;
            break;
    }
}

}  // namespace

TEST(Selection, EveryRowOfTheTable) {
    struct Row {
        std::vector<int32_t> labels;
        Outcome outcome;
        const char* why;
    };
    const Row rows[] = {
        {{kIvs, kAml, kIas}, Outcome::Refused, "a refused list"},
        {{kIvs, kAml}, Outcome::Refused, "a refused list"},
        {{kIvs, kIas}, Outcome::Refused, "a refused list"},
        {{kLvot, kAorticWall}, Outcome::Refused, "two records, whatever the labels"},
        {{kAml, kIvs, kIas}, Outcome::Unchanged, "not a refused list: no method applies"},
        {{kLvot}, Outcome::Unchanged, "one record: no method"},
        {{kIvs, kLvot, kAorticWall}, Outcome::MethodATract, "3 records, LVOT, IVS without anterior septum"},
        {{kIvs, kLvot, kAntSeptum}, Outcome::MethodBTract, "3 records, LVOT otherwise"},
        {{kIvs, kAml, kAorticWall}, Outcome::Unchanged, "method A, which needs 4 records without LVOT"},
        {{kAml, kAorticWall, kAntSeptum}, Outcome::Served, "method B's septum way"},
        {{kIvs, kAorticWall, kAntSeptum}, Outcome::Unchanged, "3 records, no LVOT, neither pair"},
        {{kAorticWall, kLvAntWall, kMv}, Outcome::Unchanged, "3 records, no LVOT, the wall alone"},
        {{kIvs, kAml, kLvot, kAorticWall}, Outcome::MethodATract,
         "4 records, LVOT, IVS without anterior septum"},
        {{kLvot, kAorticWall, kAntSeptum, kLvAntWall}, Outcome::MethodBTract,
         "4 records, LVOT otherwise; order by the anterior septum"},
        {{kAml, kLvot, kAorticWall, kMv}, Outcome::MethodBTract, "order checked against the leaflet"},
        {{kIvs, kAml, kAorticWall, kMv}, Outcome::Served, "4 records, no LVOT, IVS and wall: method A"},
        {{kAorticWall, kAntSeptum, kLvAntWall, kLaAntWall}, Outcome::Unchanged,
         "method B without the leaflet"},
        {{kIvs, kAorticWall, kAntSeptum, kMv}, Outcome::Unchanged, "both pairs: no method"},
        {{kLvot, kAorticWall, kLvAntWall, kMv}, Outcome::Refused, "method B with no reference structure"},
    };
    for (const Row& row : rows)
        expectOutcome(callWith(row.labels), row.outcome, describe(row.labels) + "(" + row.why + ")");
}

TEST(Selection, OrderCheckIsStrictOnRows) {
    // LVOT centre at row 200, aortic sinus wall centre at row 260.
    const auto withSeptumAt = [](int top) {
        Call call;
        call.structures = {{kLvot, corners(100, 170, 140, 230)},
                           {kAorticWall, corners(150, 245, 230, 275)},
                           {kAntSeptum, corners(20, top, 60, top + 40)}};
        return call;
    };
    GatePlacement p = untouchedPlacement();
    EXPECT_TRUE(withSeptumAt(130).run(p));  // septum centroid at row 150
    EXPECT_EQ(p.x, 122);
    EXPECT_EQ(p.y, 203);
    expectOutcome(withSeptumAt(180), Outcome::Refused, "septum centroid at the LVOT's row");
}

TEST(Selection, OrderCheckRefusesWallAboveTract) {
    Call call = callWith({kLvot, kAorticWall, kAntSeptum});
    call.structures[1].points = corners(150, 150, 230, 180);
    expectOutcome(call, Outcome::Refused, "wall above the LVOT");
}

TEST(Selection, ReferenceWithoutAreaRefuses) {
    Call call = callWith({kLvot, kAorticWall, kAntSeptum});
    call.structures[2].points = {{20, 100}, {40, 110}, {60, 120}};
    expectOutcome(call, Outcome::Refused, "septum outline on one line");
}

TEST(Selection, UnvisitedReferenceReadsAsOrigin) {
    // LVOT, LVOT, wall, septum: three names, so the centroid loop stops
    // before the septum, whose centroid then reads as row 0 and the check
    // passes, even though the septum lies below the outflow tract.
    Call call = callWith({kLvot, kLvot, kAorticWall, kAntSeptum});
    call.structures[3].points = corners(20, 280, 60, 310);
    expectOutcome(call, Outcome::MethodBTract, "LVOT twice, wall, septum");
}

TEST(Selection, EmptyOutlineInTheOrderCheckFails) {
    Call call = callWith({kLvot, kAorticWall, kAntSeptum});
    call.structures[1].points.clear();
    expectOutcome(call, Outcome::Refused, "empty aortic sinus wall");
}
