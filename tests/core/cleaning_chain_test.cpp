// The cleaning stages as a chain on threads (kernel/RowStage, jobs/CleaningChain,
// CleanArriving) against one stage after another: the same bytes on every processor path,
// the same calls to the host, and failures that end every thread instead of hanging.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "jobs/CleanBitmap.h"
#include "jobs/SnapshotHost.h"
#include "kernel/EfectImage.h"
#include "kernel/PixelRows.h"
#include "kernel/RowFlow.h"
#include "kernel/RowStage.h"
#include "kernel/Strips.h"
#include "tests/core/kernel_fixtures.h"
#include "tests/core/kernel_test_pages.h"

namespace velmora {
namespace {

using kernel_testing::MakeTestPage;
using kernel_testing::PageKind;
using kernel_testing::SameBitmap;

// Ends the test program when a test takes far longer than it should: a chain that hangs
// fails instead of blocking the run.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit)
      : thread_([this, limit] {
          std::unique_lock<std::mutex> lock(mutex_);
          if (!done_.wait_for(lock, limit, [this] { return finished_; })) {
            std::fprintf(stderr, "the cleaning chain hung\n");
            std::abort();
          }
        }) {}
  ~Watchdog() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      finished_ = true;
    }
    done_.notify_all();
    thread_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::thread thread_;
};

// Sets the thread count for one test and puts it back.
class ThreadCount {
 public:
  explicit ThreadCount(int threads) : before_(strips::Threads()) { strips::SetThreads(threads); }
  ~ThreadCount() { strips::SetThreads(before_); }

 private:
  int before_;
};

// A page with something for every stage: coloured noise for the point operations and the
// bleach, strokes and specks for the window filters, by bands.
Bitmap MixedPage(int32_t w, int32_t h, uint32_t seed) {
  const PageKind kinds[] = {PageKind::Strokes, PageKind::Noise, PageKind::Specks,
                            PageKind::NearThreshold, PageKind::Dark};
  Bitmap page(w, h);
  int32_t y = 0;
  for (int k = 0; y < h; ++k) {
    const int32_t band = std::min(h - y, 7 + (k * 13) % 40);
    const Bitmap part = MakeTestPage(kinds[k % 5], w, band, seed + static_cast<uint32_t>(k));
    for (int32_t r = 0; r < band; ++r)
      std::memcpy(page.ScanLine(y + r), part.ScanLine(r), page.Stride());
    y += band;
  }
  return page;
}

Parameters Settings(const std::string& name) {
  Parameters p = Parameters::WindowStart("");
  if (name == "heavy" || name == "bleach heavy") {
    p[Slider::Scale] = 100;
    p[Slider::Black] = 16;
    p[Switch::ExtraBlack] = true;
    p[Slider::Noise] = 16;
    p[Switch::Renoise] = true;
    p[Slider::Noise2] = 16;
  }
  if (name == "bleach" || name == "bleach heavy") {
    p[Switch::Bleach] = true;
    p[Slider::BleachRG] = 120;
    p[Slider::BleachB] = 180;
    p[Slider::Base] = -25;
  }
  if (name == "full scale, base") {
    p[Slider::Scale] = 100;
    p[Slider::Base] = 40;
    p[Slider::Black] = 4;
    p[Switch::ExtraBlack] = true;  // windows 3 only: 2 and 1 are skipped
    p[Switch::Renoise] = true;
    p[Slider::Noise2] = 5;
  }
  return p;
}

struct Case {
  const char* settings;
  int32_t w, h;
};

const Case kCases[] = {
    {"defaults", 301, 257},
    {"defaults", 64, 48},
    {"heavy", 300, 200},
    {"heavy", 301, 199},
    {"heavy", 15, 40},
    {"heavy", 40, 12},
    {"bleach", 203, 150},
    {"bleach heavy", 190, 171},
    {"full scale, base", 257, 300},
    {"full scale, base", 2, 2},
    {"heavy", 1, 1},
};

std::string Describe(const Case& c) {
  return std::string(pixelrows::IsaName(pixelrows::ActiveIsa())) + ", " + c.settings + ", " +
         std::to_string(c.w) + "x" + std::to_string(c.h);
}

// Feeds rows of source into page a few at a time from a thread of its own, as a decoder
// would, and publishes them; stops early (aborting) after abortAt rows when abortAt >= 0.
class Feeder {
 public:
  Feeder(const Bitmap& source, Bitmap& page, RowFlow& arrived, uint32_t seed, int32_t abortAt = -1)
      : thread_([&source, &page, &arrived, seed, abortAt] {
          std::mt19937 rng(seed);
          int32_t y = 0;
          while (y < source.Height()) {
            const int32_t step = std::uniform_int_distribution<int32_t>(1, 9)(rng);
            const int32_t end = std::min(source.Height(), y + step);
            if (abortAt >= 0 && end > abortAt) {
              arrived.Abort();
              return;
            }
            for (; y < end; ++y) std::memcpy(page.ScanLine(y), source.ScanLine(y), source.Stride());
            arrived.Publish(end);
            if (rng() % 4 == 0) std::this_thread::sleep_for(std::chrono::microseconds(50));
          }
        }) {}
  ~Feeder() { thread_.join(); }

 private:
  std::thread thread_;
};

// Copies each row of page as soon as cleaned publishes it, as an encoder would; every
// copied row must be the final one.
class Follower {
 public:
  Follower(const Bitmap& page, const RowFlow& cleaned)
      : thread_([this, &page, &cleaned] {
          try {
            for (int32_t y = 0; y < cleaned.Rows(); ++y) {
              cleaned.WaitFor(y + 1);
              if (y == 0) copy_ = Bitmap(page.Width(), page.Height());
              std::memcpy(copy_.ScanLine(y), page.ScanLine(y), page.Stride());
            }
          } catch (const FlowAborted&) {
            aborted_ = true;
          }
        }) {}
  const Bitmap& Join() {
    thread_.join();
    return copy_;
  }
  bool Aborted() const { return aborted_; }

 private:
  Bitmap copy_;
  bool aborted_ = false;
  std::thread thread_;
};

// The kept part of a page at percent: the sampled rows and columns alone.
Bitmap KeptPart(const Bitmap& page, int32_t percent) {
  const std::vector<bool> rows = KeptSamples(page.Height(), percent);
  const std::vector<bool> cols = KeptSamples(page.Width(), percent);
  Bitmap part(ScaledSide(page.Width(), percent), ScaledSide(page.Height(), percent));
  int32_t py = 0;
  for (int32_t y = 0; y < page.Height(); ++y) {
    if (!rows[y]) continue;
    int32_t px = 0;
    for (int32_t x = 0; x < page.Width(); ++x) {
      if (!cols[x]) continue;
      std::memcpy(part.ScanLine(py) + 3 * px++, page.ScanLine(y) + 3 * x, 3);
    }
    ++py;
  }
  return part;
}

// The whole page at hand (every row published before the cleaning starts): the chain (two
// threads) gives the bytes, the progress and the message pumping of one stage after
// another (one thread). Below full scale the page is the kept part.
TEST(CleaningChain, WholePageMatchesStageAfterStage) {
  const Watchdog watchdog(std::chrono::seconds(120));
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    const pixelrows::ScopedIsa use(isa);
    for (const Case& c : kCases) {
      const Parameters settings = Settings(c.settings);
      const int32_t percent = settings[Slider::Scale];
      const Bitmap picture = MixedPage(c.w, c.h, 7);
      const Bitmap source = percent == 100 ? picture : KeptPart(picture, percent);
      const int32_t pw = percent == 100 ? 0 : c.w, ph = percent == 100 ? 0 : c.h;
      SnapshotHost serialHost(settings), chainHost(settings);
      Bitmap serial;
      {
        const ThreadCount one(1);
        CleanKeptPart(serialHost, Bitmap(source), pw, ph, serial);
      }
      const ThreadCount two(2);
      Bitmap chain = source;
      RowFlow arrived(source.Height()), cleaned(serial.Height());
      arrived.Finish();
      CleanArriving(chainHost, chain, pw, ph, arrived, cleaned);
      EXPECT_EQ(cleaned.Ready(), serial.Height()) << Describe(c);
      EXPECT_TRUE(SameBitmap(serial, chain)) << Describe(c);
      EXPECT_EQ(serialHost.progress, chainHost.progress) << Describe(c);
      EXPECT_EQ(serialHost.processMessagesCalls, chainHost.processMessagesCalls) << Describe(c);
    }
  }
}

// Rows arriving a few at a time from a feeding thread, a follower reading the cleaned rows
// as they are published: the same page, progress and pumping as cleaning the whole page.
// Covers pages at full scale (even sides: followed; odd: cleaned once complete) and a kept
// part at 50 %.
TEST(CleaningChain, RowsArrivingMatchTheWholePage) {
  const Watchdog watchdog(std::chrono::seconds(120));
  struct Arriving {
    const char* settings;
    int32_t w, h;
    bool keptPart;
  };
  // At full scale the kept part is the rows of an even height with every column (a picture
  // width of 0).
  const Arriving cases[] = {
      {"heavy", 300, 200, false},          {"heavy", 301, 199, false},
      {"bleach heavy", 64, 90, false},     {"full scale, base", 120, 17, false},
      {"full scale, base", 120, 17, true}, {"defaults", 301, 257, true},
      {"defaults", 40, 30, true}};
  const ThreadCount two(2);
  for (pixelrows::Isa isa : pixelrows::RunnableIsas()) {
    const pixelrows::ScopedIsa use(isa);
    for (const Arriving& c : cases) {
      const std::string what = std::string(pixelrows::IsaName(isa)) + ", " + c.settings + ", " +
                               std::to_string(c.w) + "x" + std::to_string(c.h);
      const Bitmap picture = MixedPage(c.w, c.h, 11);
      const Parameters settings = Settings(c.settings);
      const Bitmap source = c.keptPart ? KeptPart(picture, settings[Slider::Scale]) : picture;
      const bool fullScale = settings[Slider::Scale] == 100;
      const int32_t pw = c.keptPart && !fullScale ? c.w : 0, ph = c.keptPart ? c.h : 0;

      SnapshotHost wholeHost(settings);
      Bitmap whole;
      {
        const ThreadCount one(1);
        if (c.keptPart) {
          CleanKeptPart(wholeHost, Bitmap(source), pw, ph, whole);
        } else {
          CleanBitmap(wholeHost, source, whole);
        }
      }

      SnapshotHost host(settings);
      Bitmap page = Bitmap::Uninitialized(source.Width(), source.Height());
      RowFlow arrived(source.Height());
      RowFlow cleaned(whole.Height());
      {
        Follower follower(page, cleaned);
        {
          const Feeder feeder(source, page, arrived, 5);
          CleanArriving(host, page, pw, ph, arrived, cleaned);
        }
        EXPECT_TRUE(SameBitmap(whole, follower.Join())) << what << ": rows the follower saw";
      }
      EXPECT_TRUE(SameBitmap(whole, page)) << what;
      EXPECT_EQ(wholeHost.progress, host.progress) << what;
      EXPECT_EQ(wholeHost.processMessagesCalls, host.processMessagesCalls) << what;
    }
  }
}

// The cleaning really follows the producer: with every row but the last arrived, the
// first cleaned rows are published already (at full scale and for a kept part).
TEST(CleaningChain, CleanedRowsComeBeforeThePageIsComplete) {
  const Watchdog watchdog(std::chrono::seconds(60));
  const ThreadCount two(2);
  for (const char* settings : {"full scale, base", "defaults"}) {
    const Parameters p = Settings(settings);
    const bool fullScale = p[Slider::Scale] == 100;
    const Bitmap picture = MixedPage(80, 600, 4);
    const Bitmap source = fullScale ? picture : KeptPart(picture, p[Slider::Scale]);
    SnapshotHost host(p);
    Bitmap page = Bitmap::Uninitialized(source.Width(), source.Height());
    RowFlow arrived(source.Height()), cleaned(source.Height());
    bool cleanedEarly = false;
    std::thread producer([&] {
      const int32_t last = source.Height() - 1;
      for (int32_t y = 0; y < last; ++y) {
        std::memcpy(page.ScanLine(y), source.ScanLine(y), source.Stride());
      }
      arrived.Publish(last);
      // Waits (a while at most) for cleaned rows before giving the last row.
      for (int k = 0; k < 5000 && cleaned.Ready() <= 0; ++k) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      cleanedEarly = cleaned.Ready() > 0;
      std::memcpy(page.ScanLine(last), source.ScanLine(last), source.Stride());
      arrived.Finish();
    });
    CleanArriving(host, page, fullScale ? 0 : picture.Width(), fullScale ? 0 : picture.Height(),
                  arrived, cleaned);
    producer.join();
    EXPECT_TRUE(cleanedEarly) << settings;
  }
}

struct Stop {};

// A host whose values are fixed but whose message pumping stops the run at a given call.
class StoppingHost : public SnapshotHost {
 public:
  StoppingHost(Parameters p, int stopAt) : SnapshotHost(std::move(p)), stopAt_(stopAt) {}
  bool ParametersFixed() override { return true; }
  void ProcessMessages() override {
    if (++processMessagesCalls == stopAt_) throw Stop{};
  }

 private:
  int stopAt_;
};

// A stop between stages, a producer that gives up half-way: the failure comes back to the
// caller, cleaned is aborted (a waiting follower stops) and no thread is left running or
// waiting.
TEST(CleaningChain, FailuresEndEveryThread) {
  const Watchdog watchdog(std::chrono::seconds(60));
  const ThreadCount two(2);
  const Bitmap source = MixedPage(160, 140, 3);
  for (int stopAt = 1; stopAt <= 12; ++stopAt) {
    StoppingHost host(Settings("heavy"), stopAt);
    Bitmap page = Bitmap::Uninitialized(source.Width(), source.Height());
    RowFlow arrived(source.Height()), cleaned(source.Height());
    Follower follower(page, cleaned);
    {
      const Feeder feeder(source, page, arrived, static_cast<uint32_t>(stopAt));
      EXPECT_THROW(CleanArriving(host, page, 0, 0, arrived, cleaned), Stop) << "stop " << stopAt;
    }
    // A late stop may find the last stage done: the follower has every row then, but
    // the call failed, so a caller keeps nothing of the page.
    follower.Join();
    EXPECT_EQ(cleaned.Ready(), -1) << "stop " << stopAt;
  }
  for (int32_t abortAt : {0, 30, 139}) {
    SnapshotHost host(Settings("heavy"));
    Bitmap page = Bitmap::Uninitialized(source.Width(), source.Height());
    RowFlow arrived(source.Height()), cleaned(source.Height());
    Follower follower(page, cleaned);
    {
      const Feeder feeder(source, page, arrived, 9, abortAt);
      EXPECT_THROW(CleanArriving(host, page, 0, 0, arrived, cleaned), FlowAborted)
          << "abort at " << abortAt;
    }
    follower.Join();
    EXPECT_TRUE(follower.Aborted()) << "abort at " << abortAt;
  }
  // Flows that count other rows than the page's are refused before any stage starts.
  SnapshotHost host(Settings("heavy"));
  Bitmap page = source;
  RowFlow arrived(source.Height()), cleaned(source.Height() - 2);
  arrived.Finish();
  EXPECT_THROW(CleanArriving(host, page, 0, 0, arrived, cleaned), std::invalid_argument);
  EXPECT_EQ(cleaned.Ready(), -1);
  EXPECT_TRUE(SameBitmap(page, source));
}

// A stage that fails (here: a tail that throws part of the way down) cancels the stages
// after it, which stop waiting, and the one before it, which stops publishing; the error
// is the stage's own.
TEST(RowStage, AFailingStageCancelsTheChain) {
  const Watchdog watchdog(std::chrono::seconds(60));
  Bitmap page = MixedPage(90, 300, 1);
  RowFlow first(page.Height()), second(page.Height()), third(page.Height());
  std::exception_ptr failure;
  std::atomic<int> aborted{0};
  int32_t passedOn = -2;  // the rows the broken stage had passed on when it failed
  const auto guarded = [&](auto work) {
    return std::thread([&, work] {
      try {
        work();
      } catch (const FlowAborted&) {
        ++aborted;
      } catch (...) {
        failure = std::current_exception();
        passedOn = second.Ready();
        first.Abort();
        second.Abort();
        third.Abort();
      }
    });
  };
  std::thread a = guarded([&] {
    RowStage stage(page, nullptr, &first);
    RemoveNoise(page, 5, 200, stage);
  });
  std::thread b = guarded([&] {
    RowStage stage(page, &first, &second);
    for (int32_t y = 1; y <= page.Height(); ++y) {
      stage.Need(y);
      if (y == 100) throw std::runtime_error("row 99 is broken");
      stage.Done(y);
    }
  });
  std::thread c = guarded([&] {
    RowStage stage(page, &second, &third);
    ComplementBlack(page, 6, 130, stage);
  });
  a.join();
  b.join();
  c.join();
  ASSERT_TRUE(failure);
  EXPECT_THROW(std::rethrow_exception(failure), std::runtime_error);
  EXPECT_GE(aborted.load(), 1);  // the stage after, at least, was waiting
  // Rows before the broken one may have gone on, in whole batches; nothing past it did.
  EXPECT_GE(passedOn, 0);
  EXPECT_LE(passedOn, 99);
  EXPECT_EQ(second.Ready(), -1);
}

}  // namespace
}  // namespace velmora
