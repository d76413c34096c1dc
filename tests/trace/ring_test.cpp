// The ring between the link (and UI) threads and the writer thread.
#include <gtest/gtest.h>

#include <atomic>

#include <thread>
#include <vector>

#include "trace/ring.h"

namespace vpdiag::trace {
namespace {

Record Numbered(std::uint32_t n, std::uint8_t producer = 0) {
    Record r;
    r.count = n;
    r.byte = producer;
    return r;
}

TEST(RingTest, KeepsOrderAcrossManyWrapArounds) {
    Ring ring(4);
    ASSERT_EQ(ring.Capacity(), 4u);
    std::uint32_t next = 0, expect = 0;
    Record r;
    for (int round = 0; round < 10; ++round) {
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(ring.Push(Numbered(next++)));
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(ring.Pop(r));
            EXPECT_EQ(r.count, expect++);
        }
        EXPECT_FALSE(ring.Pop(r));
    }
    EXPECT_EQ(ring.TakeDropped(), 0u);
}

TEST(RingTest, FullRingCountsDropsAndKeepsWhatItHolds) {
    Ring ring(3);  // rounded up to 4
    ASSERT_EQ(ring.Capacity(), 4u);
    for (std::uint32_t i = 0; i < 4; ++i) EXPECT_TRUE(ring.Push(Numbered(i)));
    EXPECT_FALSE(ring.Push(Numbered(4)));
    EXPECT_FALSE(ring.Push(Numbered(5)));
    EXPECT_EQ(ring.TakeDropped(), 2u);
    EXPECT_EQ(ring.TakeDropped(), 0u);  // taken once

    Record r;
    ASSERT_TRUE(ring.Pop(r));
    EXPECT_EQ(r.count, 0u);
    EXPECT_TRUE(ring.Push(Numbered(6)));  // the freed slot is usable again
    for (std::uint32_t want : {1u, 2u, 3u, 6u}) {
        ASSERT_TRUE(ring.Pop(r));
        EXPECT_EQ(r.count, want);
    }
    EXPECT_FALSE(ring.Pop(r));
}

// The hole is marked in the stream where the records are missing, with the
// time of the first one lost, not where the writer happens to notice it.
TEST(RingTest, HoleIsMarkedWhereTheRecordsWereLost) {
    Ring ring(4);
    auto at = [](std::uint32_t n) {
        Record r = Numbered(n);
        r.us = n * 1000;
        return r;
    };
    for (std::uint32_t i = 0; i < 4; ++i) ASSERT_TRUE(ring.Push(at(i)));
    EXPECT_FALSE(ring.Push(at(4)));
    EXPECT_FALSE(ring.Push(at(5)));
    Record r;
    for (std::uint32_t i = 0; i < 3; ++i) ASSERT_TRUE(ring.Pop(r));
    EXPECT_TRUE(ring.Push(at(6)));
    ASSERT_TRUE(ring.Pop(r));
    EXPECT_EQ(r.count, 3u);
    ASSERT_TRUE(ring.Pop(r));
    EXPECT_EQ(r.kind, Kind::kDropped);
    EXPECT_EQ(r.count, 2u);
    EXPECT_EQ(r.us, 4000);
    ASSERT_TRUE(ring.Pop(r));
    EXPECT_EQ(r.count, 6u);
    EXPECT_FALSE(ring.Pop(r));
    EXPECT_EQ(ring.TakeDropped(), 0u);
}

// The link thread and the UI thread append while the writer drains; run
// under ThreadSanitizer too. Every record arrives once, in its producer's
// order, or is counted as dropped.
TEST(RingTest, ProducersAndConsumerOnTheirOwnThreads) {
    constexpr std::uint32_t kPerProducer = 200000;
    constexpr int kProducers = 2;
    Ring ring(256);  // small, so that it fills now and then
    std::vector<std::thread> producers;
    std::atomic<int> running{kProducers};
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&ring, &running, p] {
            for (std::uint32_t i = 0; i < kPerProducer; ++i)
                ring.Push(Numbered(i, static_cast<std::uint8_t>(p)));
            --running;
        });

    std::uint64_t received = 0, dropped = 0;
    std::int64_t last[kProducers] = {-1, -1};
    Record r;
    for (;;) {
        const bool done = running.load() == 0;
        if (!ring.Pop(r)) {
            if (done) break;
            std::this_thread::yield();
            continue;
        }
        if (r.kind == Kind::kDropped) {
            dropped += r.count;
            continue;
        }
        ASSERT_LT(r.byte, kProducers);
        ASSERT_GT(static_cast<std::int64_t>(r.count), last[r.byte]) << "out of order";
        last[r.byte] = r.count;
        ++received;
    }
    for (auto& t : producers) t.join();
    dropped += ring.TakeDropped();  // lost after the last record: no mark follows
    EXPECT_EQ(received + dropped, std::uint64_t{kPerProducer} * kProducers);
    EXPECT_GT(received, 0u);
}

}  // namespace
}  // namespace vpdiag::trace
