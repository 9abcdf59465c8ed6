// What one frame of a recording costs in orbelin-gate, stage by stage:
// decoding the frame, reading its outlines from the segmentation, the
// library's call alone, the assessment (the traced call, the fan and the
// checks) as --cine makes it (the first frame searched for the fan, the
// later ones measured from it while they fit it) and with the fan searched
// on every frame, and the whole frame path (the assessment and the line,
// point and finding made from it; less the assessment, the output's share).
//
//     bench/frame_stages LOOP.dcm SEGMENTATION.dcm [--repeats N]
//
// Each stage of each frame runs N times (default 15); the median counts.
// Printed per stage: the first frame, the mean over the frames after it,
// and the mean over all, in microseconds.
#include "gate/common/input_limits.h"
#include "gate/inputs/cine_frames.h"
#include "gate/inputs/cine_structures.h"
#include "gate/running/frame_answer.h"
#include "gate/running/gate_call.h"
#include "gate/running/recording_sector.h"
#include "orbelin.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace orbelin_gate;

double medianMicroseconds(int repeats, const std::function<void()>& run) {
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const auto start = std::chrono::steady_clock::now();
        run();
        times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    std::nth_element(times.begin(), times.begin() + static_cast<long>(times.size() / 2), times.end());
    return times[times.size() / 2];
}

struct Stage {
    const char* name;
    std::vector<double> perFrame;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s LOOP.dcm SEGMENTATION.dcm [--repeats N]\n", argv[0]);
        return 1;
    }
    const int repeats = argc >= 5 && std::string(argv[3]) == "--repeats" ? std::max(1, std::atoi(argv[4])) : 15;
    try {
        CineFrames frames = CineFrames::open(argv[1]);
        const CineStructures structures = CineStructures::open(argv[2], frames.segmentedImage(), SegmentMap());
        Stage decode{"decode", {}}, outlines{"outlines", {}}, library{"library", {}}, assessment{"assessment", {}},
            searched{"  searched", {}}, path{"frame path", {}}, output{"  output", {}};
        std::optional<orbelin_assess::Sector> held;  // the recording's fan, as --cine hands it on
        CineFrame frame;
        for (long position = 0; frames.next(frame); ++position) {
            const StructuresRef ref = structures.forFrame(frame.number, position);
            CineFrame decoded = frame;
            decode.perFrame.push_back(medianMicroseconds(repeats, [&] {
                decoded = frame;
                frames.decode(decoded);
            }));
            if (!decoded.problem.empty()) throw std::runtime_error(decoded.problem);
            SpacingSources spacing;
            spacing.calibration = frames.calibration();
            LoadedFrame f;
            f.frame = decoded.pixels;
            outlines.perFrame.push_back(medianMicroseconds(
                repeats, [&] { f.structures = readFrameStructures(ref, f.frame.size(), spacing); }));
            const FrameStructures& s = f.structures;
            library.perFrame.push_back(medianMicroseconds(repeats, [&] {
                GatePlacement p{};
                OrbelinPostProcess(f.frame.data, static_cast<uint32_t>(f.frame.channels()), f.frame.cols, f.frame.rows,
                                   s.pixelSpacing, static_cast<int32_t>(s.records.size()),
                                   s.records.empty() ? nullptr : s.records.data(),
                                   s.points.empty() ? nullptr : s.points.data(), &p);
            }));
            const std::optional<orbelin_assess::Sector> before = held;
            const orbelin_assess::Sector* given = held ? &*held : nullptr;
            assessment.perFrame.push_back(
                medianMicroseconds(repeats, [&] { assessCall(f.frame, s, CheckSettings{}, given); }));
            searched.perFrame.push_back(medianMicroseconds(repeats, [&] { assessCall(f.frame, s, CheckSettings{}); }));
            held = assessCall(f.frame, s, CheckSettings{}, given).sector.fan;
            FrameName name;
            name.inRecording = true;
            name.number = frame.number;
            name.structures = ref.where;
            FrameSettings settings;
            settings.summarised = true;
            path.perFrame.push_back(medianMicroseconds(repeats, [&] {
                // The frame's turn with the recording's fan, as --cine gives it.
                RecordingSector recording;
                recording.after(0, before);
                SectorTurn turn(&recording, 1);
                f.sector = &turn;
                answerFrame(f, name, settings);
                f.sector = nullptr;
            }));
            output.perFrame.push_back(path.perFrame.back() - assessment.perFrame.back());
        }
        std::printf("%s: %zu frames, median of %d runs each, microseconds\n", argv[1], decode.perFrame.size(), repeats);
        std::printf("%-12s %12s %16s %12s\n", "stage", "first frame", "later (mean)", "all (mean)");
        for (const Stage* st : {&decode, &outlines, &library, &assessment, &searched, &path, &output}) {
            const std::vector<double>& v = st->perFrame;
            double all = 0;
            for (const double t : v) all += t;
            const double later = v.size() > 1 ? (all - v.front()) / static_cast<double>(v.size() - 1) : 0.0;
            std::printf("%-12s %12.1f %16.1f %12.1f\n", st->name, v.front(), later, all / static_cast<double>(v.size()));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "frame_stages: %s\n", e.what());
        return 1;
    }
    return 0;
}
