// Every refusal at the entry is its own check, made before any work: some
// spoilt arguments would also end the call in an error further on (OpenCV
// refuses a null frame, a negative point count cannot size a point set), which
// the exported function cannot tell from a refusal.
#include "call/post_process.h"
#include "support/spoilt_call.h"

#include <gtest/gtest.h>

using namespace orbelin_test;

TEST(EntryRefusals, EachIsACheckMadeBeforeAnyWork) {
    for (const Refusal& r : entryRefusals()) {
        RawCall c;
        r.spoil(c);
        GatePlacement p = untouchedPlacement();
        orbelin::CallArguments call;
        call.pixels = c.pixelData;
        call.channels = c.channels;
        call.width = c.width;
        call.height = c.height;
        call.pixelSpacing = c.pixelSpacing;
        call.recordCount = c.recordCount;
        call.records = c.recordData;
        call.points = c.pointData;
        call.placement = c.withPlacement ? &p : nullptr;
        orbelin::Trace trace;
        bool served = true;
        EXPECT_NO_THROW(served = orbelin::postProcess(call, &trace)) << r.name;
        EXPECT_FALSE(served) << r.name;
        EXPECT_FALSE(trace.refusal.empty()) << r.name;
        EXPECT_TRUE(samePlacement(p, untouchedPlacement())) << r.name;
    }
}
