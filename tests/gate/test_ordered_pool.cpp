// The worker pool batch and cine runs share: results in reading order
// whatever order the work finishes in, and never more read ahead than asked.
#include "gate/running/ordered_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace orbelin_gate {
namespace {

TEST(OrderedPool, ResultsInReadingOrderWithABoundedLead) {
    for (const size_t workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(workers);
        constexpr int kItems = 40;
        constexpr size_t kAhead = 5;
        int read = 0;
        size_t emitted = 0, mostAhead = 0;
        std::vector<int> order;
        runInOrder<int, int>(
            workers, kAhead,
            [&]() -> std::optional<int> {
                if (read == kItems) return std::nullopt;
                mostAhead = std::max(mostAhead, static_cast<size_t>(read) - emitted + 1);
                return read++;
            },
            // Early items take longest, so later ones finish first.
            [](int& i) {
                std::this_thread::sleep_for(std::chrono::microseconds(200 * ((kItems - i) % 7)));
                return i * 10;
            },
            [&](int& r) {
                order.push_back(r);
                ++emitted;
            });
        ASSERT_EQ(order.size(), static_cast<size_t>(kItems));
        for (int i = 0; i < kItems; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i * 10);
        EXPECT_LE(mostAhead, kAhead);
    }
}

TEST(OrderedPool, NothingToReadEmitsNothing) {
    std::atomic<int> worked{0};
    int emitted = 0, asked = 0;
    runInOrder<int, int>(
        4, 8,
        [&]() -> std::optional<int> {
            ++asked;
            return std::nullopt;
        },
        [&](int& i) {
            ++worked;
            return i;
        },
        [&](int&) { ++emitted; });
    EXPECT_EQ(asked, 1);  // not asked again once it said there is no more
    EXPECT_EQ(worked.load(), 0);
    EXPECT_EQ(emitted, 0);
}

TEST(OrderedPool, WorkersAsAskedNeverMoreThanTheWork) {
    EXPECT_EQ(workerCount(3), 3u);
    EXPECT_EQ(workerCount(8, 2), 2u);
    EXPECT_EQ(workerCount(8, 0), 1u);
    EXPECT_GE(workerCount(0), 1u);
    EXPECT_EQ(workerCount(0, 1), 1u);
}

}  // namespace
}  // namespace orbelin_gate
