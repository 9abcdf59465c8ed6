#pragma once
// Turns arbitrary bytes into one well-formed call of OrbelinPostProcess, makes
// the call and checks what the header promises about its outcome. Shared by
// the libFuzzer target and by the replay of saved inputs in every build, so a
// saved input means the same call everywhere.
//
// Every buffer the call receives is its own heap block of exactly the size the
// call may read, so an over-read is an AddressSanitizer report (and a valgrind
// one in the replay under memcheck).
#include "orbelin.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace orbelin_robustness {

// Most pixels a decoded frame has (512 x 512); bigger frames are shrunk to
// fit. A call's cost grows with the area its structures' crops cover and with
// the outline points, so with kMaxPoints this keeps the slowest call found
// (scattered outlines over the whole frame) near a quarter of the fuzzer's
// 2 s timeout under the sanitizers.
constexpr size_t kMaxPixels = size_t{1} << 18;
// Largest pixel block a decoded call gets: the most pixels at four samples
// each; frames of more channels are shrunk to fit it too.
constexpr size_t kMaxPixelBytes = kMaxPixels * 4;
// Largest points block; bigger readable totals are cut down to fit.
constexpr size_t kMaxPoints = size_t{1} << 14;
// The block handed over where the call must refuse before reading: a frame or
// point total no process could hold, which the call may never touch.
constexpr size_t kUnreadBlock = 64;

struct DecodedCall {
    std::unique_ptr<uint8_t[]> pixels;
    size_t pixelBytes = 0;
    uint32_t channels = 0;
    int32_t width = 0;
    int32_t height = 0;
    double pixelSpacing = 0.0;
    int32_t recordCount = 0;
    std::unique_ptr<SegmentRecord[]> records;
    size_t recordSlots = 0;
    std::unique_ptr<OutlinePoint[]> points;
    size_t pointSlots = 0;
    bool passPixels = true;
    bool passRecords = true;
    bool passPoints = true;
    bool passPlacement = true;
    GatePlacement initial{};
    // Blocks shorter than a call on these arguments could read: only sound
    // because such a call must be refused first.
    bool pixelsShort = false;
    bool pointsShort = false;
};

DecodedCall decodeCall(const uint8_t* data, size_t size);

struct Outcome {
    bool served = false;
    GatePlacement placement{};
};

Outcome invoke(const DecodedCall& call);

// Whether the arguments break a rule the header says the call refuses for.
bool mustRefuse(const DecodedCall& call);

// Empty when `outcome` keeps every promise the header makes for `call`; a
// description of the broken one otherwise.
std::string brokenPromise(const DecodedCall& call, const Outcome& outcome);

// Decodes, calls twice (the calls keep no state, so the two must agree to the
// bit) and checks; prints the broken promise and aborts on a violation.
void runInput(const uint8_t* data, size_t size);

}  // namespace orbelin_robustness
