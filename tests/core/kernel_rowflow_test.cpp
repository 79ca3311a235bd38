#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "kernel/Bitmap.h"
#include "kernel/FollowerThread.h"
#include "kernel/RowFlow.h"

namespace velmora {
namespace {

TEST(RowFlow, PublishOnlyMovesForwardAndStopsAtThePage) {
  RowFlow flow(100);
  flow.Publish(40);
  flow.Publish(10);  // an older count changes nothing
  EXPECT_EQ(flow.Ready(), 40);
  flow.Publish(1000);
  EXPECT_EQ(flow.Ready(), 100);
  flow.WaitFor(5000);  // more than the page waits for the page only
}

// A follower copies each row as soon as it is published and must never see a row the
// producer has not finished: every copied row carries its producer's final value.
TEST(RowFlow, AFollowerSeesOnlyFinishedRows) {
  constexpr int32_t kRows = 5000;
  std::vector<int> rows(kRows, -1), seen(kRows, -2);
  RowFlow flow(kRows);
  std::thread follower([&] {
    for (int32_t y = 0; y < kRows; ++y) {
      flow.WaitFor(y + 1);
      seen[y] = rows[y];
    }
  });
  for (int32_t y = 0; y < kRows; ++y) {
    rows[y] = 3 * y;
    if (y % 7 == 6 || y + 1 == kRows) flow.Publish(y + 1);
  }
  follower.join();
  for (int32_t y = 0; y < kRows; ++y) ASSERT_EQ(seen[y], 3 * y) << "row " << y;
}

// A publish wakes only followers whose rows are all there, so followers that wait for
// different counts must each be woken once theirs arrive, however a publish falls between
// their look at the count and their sleep. Many short flows, each published just as its
// followers start to wait: a wake-up lost here hangs the test.
TEST(RowFlow, FollowersWaitingForDifferentCountsAreAllWoken) {
  constexpr int kFlows = 20000;
  constexpr int32_t kRows = 3;
  std::vector<std::unique_ptr<RowFlow>> flows;
  for (int i = 0; i < kFlows; ++i) flows.push_back(std::make_unique<RowFlow>(kRows));
  std::vector<int32_t> rows(static_cast<size_t>(kFlows) * kRows, -1);
  std::atomic<int> waiting{0};
  std::vector<int> faults(kRows, 0);
  std::vector<std::thread> followers;
  for (int32_t need = 1; need <= kRows; ++need) {
    followers.emplace_back([&, need] {
      for (int i = 0; i < kFlows; ++i) {
        waiting.fetch_add(1);
        flows[i]->WaitFor(need);
        if (rows[static_cast<size_t>(i) * kRows + need - 1] != need) ++faults[need - 1];
      }
    });
  }
  for (int i = 0; i < kFlows; ++i) {
    while (waiting.load() < (i + 1) * kRows) std::this_thread::yield();
    for (int32_t y = 0; y < kRows; ++y) {
      rows[static_cast<size_t>(i) * kRows + y] = y + 1;
      flows[i]->Publish(y + 1);
    }
  }
  for (std::thread& t : followers) t.join();
  EXPECT_EQ(faults, std::vector<int>(kRows, 0));
}

TEST(RowFlow, AbortEndsWaitsNowAndLater) {
  RowFlow flow(10);
  flow.Publish(3);
  std::atomic<bool> aborted{false};
  std::thread waiter([&] {
    try {
      flow.WaitFor(10);
    } catch (const FlowAborted&) {
      aborted = true;
    }
  });
  flow.Abort();
  waiter.join();
  EXPECT_TRUE(aborted);
  EXPECT_THROW(flow.WaitFor(1), FlowAborted);
  flow.Publish(10);  // a stage still running cannot undo the cancellation
  EXPECT_THROW(flow.WaitFor(10), FlowAborted);
}

// The page is sized by the stage before just before it publishes its first row, so its
// height is looked at only after that row; a flow over another page is refused.
TEST(RowFlow, WaitForFirstRowLooksAtThePageOnlyOnceItIsSized) {
  Bitmap page;
  RowFlow rows(12);
  std::thread stage([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    page = Bitmap(3, 12);
    rows.Publish(1);
  });
  EXPECT_NO_THROW(WaitForFirstRow(rows, page));
  stage.join();

  RowFlow other(11);
  other.Publish(1);
  EXPECT_THROW(WaitForFirstRow(other, page), std::logic_error);
  other.Abort();
  EXPECT_THROW(WaitForFirstRow(other, page), FlowAborted);
}

#if defined(__linux__)
// A follower yields to the thread it follows only: the thread that made it one, and any
// thread started before, keep their kind.
TEST(FollowerThread, OnlyTheCallingThreadBecomesAFollower) {
  const int before = sched_getscheduler(0);
  int follower = -1;
  int bystander = -1;
  std::atomic<bool> followerSet{false};
  std::thread other([&] {
    while (!followerSet.load()) std::this_thread::yield();
    bystander = sched_getscheduler(0);
  });
  std::thread thread([&] {
    EXPECT_EQ(BecomeFollower(), before == SCHED_OTHER);
    follower = sched_getscheduler(0);
    followerSet.store(true);
  });
  thread.join();
  other.join();
  EXPECT_EQ(follower, before == SCHED_OTHER ? SCHED_BATCH : before);
  EXPECT_EQ(bystander, before);
  EXPECT_EQ(sched_getscheduler(0), before);
}

// A thread the user put in the idle class (a batch run in the background, chrt -i) stays
// there: becoming a follower would let it compete with the user's other work again.
TEST(FollowerThread, AThreadInTheIdleClassStaysThere) {
  int policy = -1;
  bool became = true;
  std::thread thread([&] {
    sched_param param{};
    ASSERT_EQ(sched_setscheduler(0, SCHED_IDLE, &param), 0);
    became = BecomeFollower();
    policy = sched_getscheduler(0);
  });
  thread.join();
  EXPECT_FALSE(became);
  EXPECT_EQ(policy, SCHED_IDLE);
}
#endif

}  // namespace
}  // namespace velmora
