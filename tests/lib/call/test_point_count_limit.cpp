// The largest point total a call may hand over, 2^31 - 1, passes the count
// check: the call goes on to read the outlines. Their 16 GiB are refused here
// by this process's own allocator, which answers no to any request past
// 1 GiB, so the call stops with bad_alloc where the check would have refused it.
#include "call/post_process.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <new>

namespace {

constexpr std::size_t kMostBytes = std::size_t{1} << 30;

}  // namespace

void* operator new(std::size_t size) {
    if (size <= kMostBytes)
        if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

TEST(PointCounts, TheLargestTotalPassesTheCheck) {
    const uint8_t pixels[4 * 4 * 3] = {};
    SegmentRecord record{};
    record.label = ORBELIN_LABEL_LV_OUTFLOW_TRACT;
    record.pointCount = std::numeric_limits<int32_t>::max();
    const OutlinePoint point{0, 0};  // never read: the room for the points is refused first
    GatePlacement placement{};
    orbelin::CallArguments call;
    call.pixels = pixels;
    call.channels = 3;
    call.width = 4;
    call.height = 4;
    call.pixelSpacing = 0.05;
    call.recordCount = 1;
    call.records = &record;
    call.points = &point;
    call.placement = &placement;
    orbelin::Trace trace;
    EXPECT_THROW(orbelin::postProcess(call, &trace), std::bad_alloc);
    EXPECT_EQ(trace.refusal, "");
}
