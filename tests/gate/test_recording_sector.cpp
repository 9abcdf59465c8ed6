// A recording's fan, searched for once, on the committed loops: every later
// frame fits the first frame's fan, its answer is the one that frame and
// that fan give alone, and what the frame's checks say differs from its own
// search by no more than the speckle's wobble of the apex.
#include "gate/inputs/cine_frames.h"
#include "gate/inputs/cine_structures.h"
#include "gate/inputs/structures_input.h"
#include "gate/running/gate_call.h"
#include "gate/running/ordered_pool.h"
#include "gate/running/recording_sector.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace orbelin_gate {
namespace {

struct LoopFrame {
    cv::Mat pixels;
    FrameStructures structures;
};

std::vector<LoopFrame> loopFrames(const std::string& folder) {
    CineFrames frames = CineFrames::open(folder + "/loop.dcm");
    const CineStructures structures = CineStructures::open(folder + "/loop.seg.dcm", frames.segmentedImage(), SegmentMap());
    std::vector<LoopFrame> out;
    CineFrame frame;
    for (long position = 0; frames.next(frame); ++position) {
        frames.decode(frame);
        EXPECT_EQ(frame.problem, "");
        SpacingSources spacing;
        spacing.calibration = frames.calibration();
        out.push_back({frame.pixels, readFrameStructures(structures.forFrame(frame.number, position),
                                                         frame.pixels.size(), spacing)});
    }
    return out;
}

std::vector<std::string> codes(const OrbelinAssessResult& r) {
    std::vector<std::string> c;
    for (int32_t i = 0; i < r.warningCount; ++i) c.push_back(r.warnings[i].code);
    return c;
}

class CommittedLoop : public ::testing::TestWithParam<const char*> {};

TEST_P(CommittedLoop, LaterFramesAreMeasuredFromTheFirstFramesFan) {
    const std::vector<LoopFrame> frames = loopFrames(std::string(ORBELIN_SAMPLES) + "/" + GetParam());
    ASSERT_GT(frames.size(), 8u);
    const CheckSettings settings;
    const orbelin_assess::Assessment first = assessCall(frames[0].pixels, frames[0].structures, settings);
    ASSERT_TRUE(first.sector.fan);
    const orbelin_assess::Sector held = *first.sector.fan;
    double apexPx = 0, depthMm = 0, angleDeg = 0;
    for (std::size_t i = 1; i < frames.size(); ++i) {
        SCOPED_TRACE("frame " + std::to_string(i + 1));
        const LoopFrame& f = frames[i];
        const OrbelinAssessResult withHeld = assessCall(f.pixels, f.structures, settings, &held).result;
        const OrbelinAssessResult own = assessCall(f.pixels, f.structures, settings).result;
        EXPECT_EQ(withHeld.sectorHeld, 1);
        EXPECT_EQ(withHeld.apexX.value, held.apex.x);
        const OrbelinAssessResult again = assessCall(f.pixels, f.structures, settings, &held).result;
        EXPECT_EQ(std::memcmp(&withHeld, &again, sizeof again), 0);
        // The same checks pass and fail; the numbers move by the apex's wobble.
        EXPECT_EQ(withHeld.inSector, own.inSector);
        EXPECT_EQ(withHeld.inOutflowTract, own.inOutflowTract);
        EXPECT_EQ(codes(withHeld), codes(own));
        apexPx = std::max(apexPx, std::hypot(withHeld.apexX.value - own.apexX.value, withHeld.apexY.value - own.apexY.value));
        if (own.depthCm.known) depthMm = std::max(depthMm, 10 * std::abs(withHeld.depthCm.value - own.depthCm.value));
        if (own.beamFlowAngleDeg.known)
            angleDeg = std::max(angleDeg, std::abs(withHeld.beamFlowAngleDeg.value - own.beamFlowAngleDeg.value));
    }
    RecordProperty("largest_apex_change_px", std::to_string(apexPx));
    RecordProperty("largest_depth_change_mm", std::to_string(depthMm));
    RecordProperty("largest_angle_change_deg", std::to_string(angleDeg));
    std::printf("%s: largest change against each frame's own search: apex %.3f px, depth %.3f mm, angle %.3f deg\n",
                GetParam(), apexPx, depthMm, angleDeg);
    EXPECT_LE(apexPx, 1.5);
    EXPECT_LE(depthMm, 0.5);
    EXPECT_LE(angleDeg, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Samples, CommittedLoop, ::testing::Values("apical/cine", "cine"));

// Frames answered on many threads take the fan in the recording's order:
// each gets the fan the frame before it handed on, whichever ends first.
TEST(RecordingSector, HandedOnInTheRecordingsOrderWhateverTheThreads) {
    for (const size_t workers : {1u, 3u, 8u}) {
        RecordingSector recording;
        std::vector<double> seen(40, -1);
        {
            OrderedPool<long, long> pool(workers, [&](long& position) {
                SectorTurn turn(&recording, position);
                if (position % 7 == 3) return position;  // a frame that never measured: handed on unchanged
                const auto held = turn.held();
                seen[static_cast<std::size_t>(position)] = held ? held->radius : 0;
                turn.handOn(orbelin_assess::Sector{{0, 0}, {0, 1}, {0, 1}, static_cast<double>(position + 1)});
                return position;
            });
            for (long p = 0; p < 40; ++p) pool.submit(p);
            for (long p = 0; p < 40; ++p) EXPECT_EQ(pool.takeNext(), p);
        }
        for (long p = 0; p < 40; ++p) {
            if (p % 7 == 3) continue;
            const long from = p % 7 == 4 ? p - 1 : p;  // the one before a frame that handed on unchanged
            EXPECT_EQ(seen[static_cast<std::size_t>(p)], p == 0 ? 0 : static_cast<double>(from)) << p << " " << workers;
        }
    }
}

}  // namespace
}  // namespace orbelin_gate
