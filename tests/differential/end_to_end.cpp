// The exported call against the literal reference pipeline, call by call, on
// generated calls that reach every way through the library. Each call must
// agree on the result and on all twelve bytes of the GatePlacement, which
// both start from the same sentinel, so a field written by one and not the
// other is a difference too.
//
//   test_end_to_end_differential [--seed S] [--first I] [--count N] [--list]
//                                [--every-way] [--decoded]
//
// runs calls I .. I+N-1 of seed S (--decoded: the calls the fuzz decoder
// makes of seeded bytes, hostile ones included, instead of generated ones), prints the calls of each way and outcome
// and how many of them differ, and for the first differing call its
// description and the command that replays it alone (--list: every differing
// call). Exits 1 when any call differs, and with --every-way also when a way
// or route was not taken, or one that places a gate placed none (the run no
// longer reaches it).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "fuzz_input.h"
#include "reference/reference_post_process.h"
#include "support/call_generator.h"

namespace {

using orbelin_reference::Way;

struct Result {
    bool served = false;
    GatePlacement placement{};
};

GatePlacement sentinel() {
    GatePlacement p;
    std::memset(&p, 0xA5, sizeof p);
    return p;
}

enum class Outcome { Placed, NotPlaced, Failed, Refused };

Outcome outcomeOf(Way way, const Result& r) {
    const GatePlacement s = sentinel();
    const bool moved = r.placement.x != s.x || r.placement.y != s.y;
    if (way == Way::Refused) return Outcome::Refused;
    if (!r.served) return Outcome::Failed;
    return moved ? Outcome::Placed : Outcome::NotPlaced;
}

// Every way and route through a call. The leaflet route places no gate
// through the exported call: its wall reaches too far outside the frame to be
// drawn, so the leaflet line never crosses it twice.
const Way kEveryWay[] = {Way::Refused,      Way::NoMethod,     Way::MethodATract,  Way::MethodAWall,
                         Way::MethodBTract, Way::MethodBWall,  Way::MethodBLeaflet};
const Way kPlacingWays[] = {Way::MethodATract, Way::MethodAWall, Way::MethodBTract, Way::MethodBWall};

// In the words the assessment's JSON uses: the method, its "way" and, for
// method B's septum way, its "route".
const char* wayName(Way way) {
    switch (way) {
        case Way::Refused:
            return "refused";
        case Way::NoMethod:
            return "no method / method stopped early";
        case Way::MethodATract:
            return "method A, outflow-tract way";
        case Way::MethodAWall:
            return "method A, wall-line way";
        case Way::MethodBTract:
            return "method B, outflow-tract way";
        case Way::MethodBWall:
            return "method B, septum way, wall route";
        case Way::MethodBLeaflet:
            return "method B, septum way, leaflet route";
    }
    return "?";
}

std::string describe(const Result& r) {
    char text[160];
    uint32_t bits;
    std::memcpy(&bits, &r.placement.score, sizeof bits);
    std::snprintf(text, sizeof text, "%s, x %d, y %d, score %.9g (bits %08x)", r.served ? "true" : "false",
                  r.placement.x, r.placement.y, static_cast<double>(r.placement.score), bits);
    return text;
}

// One call's arguments, from whichever source, and what keeps them alive.
struct Arguments {
    std::string recipe;
    const uint8_t* pixels = nullptr;
    uint32_t channels = 0;
    int32_t width = 0, height = 0;
    double pixelSpacing = 0.0;
    int32_t recordCount = 0;
    const SegmentRecord* records = nullptr;
    const OutlinePoint* points = nullptr;
    bool withPlacement = true;
    std::shared_ptr<const void> storage;
};

Arguments generated(uint64_t seed, uint64_t index) {
    using Call = std::pair<orbelin_test::GeneratedCall, orbelin_test::CallBuffers>;
    auto g = std::make_shared<Call>();
    g->first = orbelin_test::generateCall(seed, index);
    g->second = orbelin_test::callBuffers(g->first.call.structures);
    const cv::Mat& frame = g->first.call.frame;
    Arguments a;
    a.recipe = g->first.recipe;
    a.pixels = frame.data;
    a.channels = static_cast<uint32_t>(frame.channels());
    a.width = frame.cols;
    a.height = frame.rows;
    a.pixelSpacing = g->first.call.pixelSpacing;
    a.recordCount = static_cast<int32_t>(g->second.records.size());
    a.records = g->second.records.data();
    a.points = g->second.points.data();
    a.storage = g;
    return a;
}

Arguments decoded(uint64_t seed, uint64_t index) {
    constexpr uint64_t kLongestInput = 160;
    orbelin_test::SeededDraws draws(seed, index);
    std::vector<uint8_t> bytes(draws.next() % kLongestInput);
    for (uint8_t& b : bytes) b = draws.byte();
    auto c = std::make_shared<orbelin_robustness::DecodedCall>(
        orbelin_robustness::decodeCall(bytes.data(), bytes.size()));
    Arguments a;
    a.recipe = "the fuzz decoder's call from " + std::to_string(bytes.size()) + " bytes: " +
               std::to_string(c->width) + "x" + std::to_string(c->height) + "x" + std::to_string(c->channels) +
               ", " + std::to_string(c->recordCount) + " records, " + std::to_string(c->pointSlots) + " points";
    a.pixels = c->passPixels ? c->pixels.get() : nullptr;
    a.channels = c->channels;
    a.width = c->width;
    a.height = c->height;
    a.pixelSpacing = c->pixelSpacing;
    a.recordCount = c->recordCount;
    a.records = c->passRecords ? c->records.get() : nullptr;
    a.points = c->passPoints ? c->points.get() : nullptr;
    a.withPlacement = c->passPlacement;
    a.storage = c;
    return a;
}

uint64_t argument(int argc, char** argv, const char* name, uint64_t fallback) {
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], name) == 0) return std::strtoull(argv[i + 1], nullptr, 0);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const uint64_t seed = argument(argc, argv, "--seed", 1);
    const uint64_t first = argument(argc, argv, "--first", 0);
    const uint64_t count = argument(argc, argv, "--count", 1000);
    bool list = false, everyWay = false, fromDecoder = false;
    for (int i = 1; i < argc; ++i) {
        list = list || std::strcmp(argv[i], "--list") == 0;
        everyWay = everyWay || std::strcmp(argv[i], "--every-way") == 0;
        fromDecoder = fromDecoder || std::strcmp(argv[i], "--decoded") == 0;
    }

    std::map<Way, std::map<Outcome, uint64_t>> counts;
    std::map<Way, uint64_t> differing;
    uint64_t differences = 0;
    for (uint64_t index = first; index < first + count; ++index) {
        const Arguments a = fromDecoder ? decoded(seed, index) : generated(seed, index);
        Result library, reference;
        library.placement = reference.placement = sentinel();
        library.served =
            OrbelinPostProcess(a.pixels, a.channels, a.width, a.height, a.pixelSpacing, a.recordCount, a.records,
                               a.points, a.withPlacement ? &library.placement : nullptr);
        Way way = Way::Refused;
        reference.served = orbelin_reference::referencePostProcess(
            a.pixels, a.channels, a.width, a.height, a.pixelSpacing, a.recordCount, a.records, a.points,
            a.withPlacement ? &reference.placement : nullptr, &way);
        ++counts[way][outcomeOf(way, reference)];

        if (library.served == reference.served &&
            std::memcmp(&library.placement, &reference.placement, sizeof library.placement) == 0)
            continue;
        ++differing[way];
        if (differences++ == 0 || list)
            std::printf(
                "first difference: call %llu of seed %llu (%s)\n  %s\n  library:   %s\n  reference: %s\n"
                "  replay: %s --seed %llu --first %llu --count 1%s\n",
                static_cast<unsigned long long>(index), static_cast<unsigned long long>(seed), wayName(way),
                a.recipe.c_str(), describe(library).c_str(), describe(reference).c_str(), argv[0],
                static_cast<unsigned long long>(seed), static_cast<unsigned long long>(index),
                fromDecoder ? " --decoded" : "");
    }

    std::printf("seed %llu, calls %llu to %llu: %llu differ\n", static_cast<unsigned long long>(seed),
                static_cast<unsigned long long>(first), static_cast<unsigned long long>(first + count - 1),
                static_cast<unsigned long long>(differences));
    std::printf("%-36s %8s %11s %8s %8s %8s\n", "way (as the reference took it)", "placed", "not placed",
                "failed", "refused", "differ");
    for (const auto& entry : counts) {
        const Way way = entry.first;
        const std::map<Outcome, uint64_t>& byOutcome = entry.second;
        const auto at = [&byOutcome](Outcome o) {
            const auto found = byOutcome.find(o);
            return static_cast<unsigned long long>(found == byOutcome.end() ? 0 : found->second);
        };
        std::printf("%-36s %8llu %11llu %8llu %8llu %8llu\n", wayName(way), at(Outcome::Placed),
                    at(Outcome::NotPlaced), at(Outcome::Failed), at(Outcome::Refused),
                    static_cast<unsigned long long>(differing[way]));
    }
    if (differences != 0) return 1;
    if (everyWay) {
        for (Way way : kEveryWay)
            if (counts.count(way) == 0) {
                std::printf("no call took the way of %s\n", wayName(way));
                return 1;
            }
        for (Way way : kPlacingWays)
            if (counts[way][Outcome::Placed] == 0) {
                std::printf("no call placed a gate by %s\n", wayName(way));
                return 1;
            }
    }
    return 0;
}
