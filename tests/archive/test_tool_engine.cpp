// The tool's work as the plugin asks for it, on the committed apical loop
// and its segmentation held in memory: with the plugin's "Sensitivity" on,
// each placed frame's line says how far one-pixel outline changes move its
// gate and its report carries the furthest move; off, neither.
#include "archive_plugin/own_objects.h"
#include "archive_plugin/tool_engine.h"
#include "gate/common/outline_sensitivity.h"
#include "gate/inputs/json_value.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace archive_test {
namespace {

using orbelin_archive::ArchiveInstance;
using orbelin_gate::JsonValue;

ArchiveInstance sample(const std::string& id, const std::string& path) {
    const char* folder = std::getenv("ORBELIN_SAMPLES");
    std::ifstream in(std::string(folder ? folder : "samples") + "/" + path, std::ios::binary);
    EXPECT_TRUE(in) << path;
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return {id, std::make_shared<const std::string>(bytes.str())};
}

size_t occurrences(const std::string& text, const std::string& of) {
    size_t n = 0;
    for (size_t at = text.find(of); at != std::string::npos; at = text.find(of, at + 1)) ++n;
    return n;
}

struct Answer {
    long placed = 0, tried = 0;  // frames with a gate; of them, those whose line has the trial
    size_t reportedShifts = 0;   // the report's measurements of the furthest move
};

Answer answer(bool sensitivity) {
    orbelin_gate::CheckSettings checks;
    if (sensitivity) checks.sensitivityLimitMm = orbelin_gate::kDefaultSensitivityLimitMm;
    const orbelin_archive::OwnUids uids = orbelin_archive::ownUidsFor("1.2.3");
    const orbelin_archive::GateRun run = orbelin_archive::ToolEngine(checks).run(
        sample("image", "apical/cine/loop.dcm"), sample("seg", "apical/cine/loop.seg.dcm"), &uids);
    Answer a;
    const JsonValue lines = orbelin_gate::parseJson(run.json);
    for (const JsonValue& line : lines.items) {
        const JsonValue* placed = line.member("placed");
        if (!placed || !placed->boolean) continue;
        ++a.placed;
        const JsonValue* trial = line.member("checks")->member("sensitivity");
        if (trial) {
            EXPECT_EQ(trial->member("calls")->text, "24");
            EXPECT_EQ(trial->member("lost")->text, "0");
            ++a.tried;
        }
    }
    EXPECT_EQ(run.objects.size(), 2u);
    if (!run.objects.empty()) a.reportedShifts = occurrences(run.objects[0], "GATE-SHIFT-1PX");
    return a;
}

TEST(ArchiveToolEngine, TriesEachPlacedGatesOutlinesOnlyWhenAsked) {
    const Answer off = answer(false), on = answer(true);
    EXPECT_EQ(off.placed, 14);
    EXPECT_EQ(off.tried, 0);
    EXPECT_EQ(off.reportedShifts, 0u);
    EXPECT_EQ(on.placed, off.placed);
    EXPECT_EQ(on.tried, on.placed);
    EXPECT_EQ(on.reportedShifts, static_cast<size_t>(on.placed));
}

}  // namespace
}  // namespace archive_test
