// Calls from many threads at once, each thread with its own GatePlacement,
// give exactly the results of the same calls made one after another.
#include "sample_calls.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

namespace {

using namespace orbelin_robustness;

constexpr size_t kThreads = 16;
constexpr size_t kCallsPerThread = 50;

bool sameBits(const SampleOutcome& a, const SampleOutcome& b) {
    return a.served == b.served && std::memcmp(&a.placement, &b.placement, sizeof a.placement) == 0;
}

TEST(ConcurrentCalls, MatchTheSameCallsMadeOneAfterAnother) {
    const std::vector<SampleCall> calls = sampleCalls();
    std::vector<SampleOutcome> alone;
    for (const SampleCall& call : calls) alone.push_back(runSample(call));

    // Thread t makes call (t + i) mod n as its i-th, so at any moment the
    // threads are spread over different ways through the library.
    std::vector<std::vector<SampleOutcome>> together(kThreads, std::vector<SampleOutcome>(kCallsPerThread));
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (size_t i = 0; i < kCallsPerThread; ++i) together[t][i] = runSample(calls[(t + i) % calls.size()]);
        });
    for (std::thread& thread : threads) thread.join();

    for (size_t t = 0; t < kThreads; ++t)
        for (size_t i = 0; i < kCallsPerThread; ++i) {
            const size_t k = (t + i) % calls.size();
            EXPECT_TRUE(sameBits(together[t][i], alone[k]))
                << calls[k].name << " in thread " << t << ", call " << i;
        }
    for (size_t k = 0; k < calls.size(); ++k) EXPECT_TRUE(asExpected(calls[k], alone[k])) << calls[k].name;
}

}  // namespace
