#include "jobs/CleaningChain.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <vector>

#include "jobs/CleaningConstants.h"
#include "kernel/EfectImage.h"
#include "kernel/FollowerThread.h"
#include "kernel/RowOps.h"
#include "kernel/RowStage.h"
#include "kernel/Strips.h"

namespace velmora {

namespace {

using namespace cleaning;

// One stage: a window filter (or none: point operations alone) with the point operations
// that follow it, and the progress positions its end stands for.
struct Stage {
  enum class Filter { None, ComplementBlack, RemoveNoise } filter = Filter::None;
  int32_t window = 0;
  int32_t threshold = 0;
  RowOps tail;
  std::vector<int32_t> positions;  // each followed by pending messages
};

// Appends the stage of a window filter (at its fixed threshold), whose end stands for
// progress position.
void AddFilterStage(std::vector<Stage>& stages, Stage::Filter filter, int32_t window,
                    int32_t position) {
  Stage& stage = stages.emplace_back();
  stage.filter = filter;
  stage.window = window;
  stage.threshold = filter == Stage::Filter::ComplementBlack ? kBlackThreshold : kNoiseThreshold;
  stage.positions = {position};
}

std::vector<Stage> PlanStages(PipelineHost& host) {
  std::vector<Stage> stages;
  stages.emplace_back();  // the point operations before the first window filter
  const bool bleach = host.SwitchChecked(Switch::Bleach);
  const int32_t black = host.SliderPosition(Slider::Black);
  if (!bleach) {
    stages.back().tail.AddWhiteOut();
    stages.back().tail.AddAdjustBase(host.SliderPosition(Slider::Base));
    stages.back().tail.AddGrayScaleCut(kGrayCut);
    stages.back().positions = {2, 3, 4};
    AddFilterStage(stages, Stage::Filter::ComplementBlack, black, 5);
    AddFilterStage(stages, Stage::Filter::RemoveNoise, host.SliderPosition(Slider::Noise), 6);
  } else {
    stages.back().tail.AddBleach(host.SliderPosition(Slider::BleachRG),
                                 host.SliderPosition(Slider::BleachB));
    stages.back().tail.AddGrayScale();
    stages.back().tail.AddAdjustBase(host.SliderPosition(Slider::Base));
    stages.back().positions = {3};
  }
  // The tone curve follows whatever stage comes before it.
  stages.back().tail.AddApplyGamma(kAllChannels, kToneExponent);
  stages.back().positions.push_back(7);

  if (host.SwitchChecked(Switch::ExtraBlack)) {
    for (int32_t d = 1; d <= 3; ++d) {
      const int32_t window = black - d;
      if (window < kSmallestExtraWindow) continue;
      AddFilterStage(stages, Stage::Filter::ComplementBlack, window, 7 + d);
    }
  }
  if (host.SwitchChecked(Switch::Renoise)) {
    AddFilterStage(stages, Stage::Filter::RemoveNoise, host.SliderPosition(Slider::Noise2), 11);
  }
  return stages;
}

void RunStage(const Stage& stage, Bitmap& page, const RowFlow& in, RowFlow& out) {
  RowStage flow(page, &in, &out, stage.tail.Empty() ? nullptr : &stage.tail);
  switch (stage.filter) {
    case Stage::Filter::None:
      flow.Finish();
      break;
    case Stage::Filter::ComplementBlack:
      ComplementBlack(page, stage.window, stage.threshold, flow);
      break;
    case Stage::Filter::RemoveNoise:
      RemoveNoise(page, stage.window, stage.threshold, flow);
      break;
  }
}

// What the stages' threads report back.
struct Outcome {
  std::exception_ptr error;  // the stage's own failure
  bool aborted = false;      // stopped because the chain was cancelled
};

}  // namespace

bool CleaningChainApplies(PipelineHost& host) {
  return host.ParametersFixed() && strips::Threads() >= 2;
}

void RunCleaningChain(PipelineHost& host, Bitmap& page, const RowFlow& arrived, RowFlow& cleaned) {
  std::vector<Stage> stages;
  try {
    if (arrived.Rows() != page.Height() || cleaned.Rows() != page.Height()) {
      throw std::invalid_argument("the flows of a cleaning chain must count the page's rows");
    }
    stages = PlanStages(host);
  } catch (...) {
    cleaned.Abort();
    throw;
  }
  const size_t count = stages.size();
  // flows[k] is stage k's output; the last stage publishes straight to cleaned.
  std::deque<RowFlow> flows;
  for (size_t k = 0; k + 1 < count; ++k) flows.emplace_back(page.Height());
  const auto outputOf = [&](size_t k) -> RowFlow& { return k + 1 < count ? flows[k] : cleaned; };
  const auto inputOf = [&](size_t k) -> const RowFlow& { return k == 0 ? arrived : flows[k - 1]; };
  // How many stages have ended, for the calling thread: it sleeps on this rather than on
  // the stages' flows, which would wake it at every batch of rows.
  RowFlow ended(static_cast<int32_t>(count));
  const auto abortAll = [&] {
    for (RowFlow& flow : flows) flow.Abort();
    cleaned.Abort();
    ended.Abort();
  };

  std::vector<Outcome> outcomes(count);
  const auto runStage = [&](size_t k) {
    try {
      RunStage(stages[k], page, inputOf(k), outputOf(k));
      // This stage took the last row of the one before: stages 0 ... k are done.
      ended.Publish(static_cast<int32_t>(k) + 1);
    } catch (const FlowAborted&) {
      outcomes[k].aborted = true;
      abortAll();
    } catch (...) {
      outcomes[k].error = std::current_exception();
      abortAll();
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(count);
  const auto joinAll = [&] {
    for (std::thread& t : threads) t.join();
  };

  std::exception_ptr failure;  // of the calling thread: no thread, the host's calls
  bool aborted = false;
  try {
    // The stages that get no thread (the system has none to give) run here in turn, each
    // once the stages before it have ended: none of those waits for a stage after it.
    size_t onThreads = 0;
    for (; onThreads < count; ++onThreads) {
      try {
        // Every stage follows the one before it, the first the page's producer.
        threads.emplace_back([&runStage, onThreads] {
          BecomeFollower();
          runStage(onThreads);
        });
      } catch (const std::system_error&) {
        break;
      }
    }
    for (size_t k = 0; k < count; ++k) {
      if (k >= onThreads) runStage(k);
      ended.WaitFor(static_cast<int32_t>(k) + 1);
      for (int32_t position : stages[k].positions) {
        host.SetProgressPosition(position);
        host.ProcessMessages();
      }
    }
  } catch (const FlowAborted&) {
    // A stage failed or a flow was aborted from outside: the stages tell which.
    aborted = true;
    abortAll();
  } catch (...) {
    failure = std::current_exception();
    abortAll();
  }
  joinAll();
  if (failure) std::rethrow_exception(failure);
  for (const Outcome& outcome : outcomes) {
    if (outcome.error) std::rethrow_exception(outcome.error);
  }
  // cleaned aborted by its follower (an encoder that failed) ends the cleaning as a failure
  // too, as when the calling thread waited on it.
  if (aborted || cleaned.Ready() < 0 ||
      std::any_of(outcomes.begin(), outcomes.end(),
                  [](const Outcome& outcome) { return outcome.aborted; })) {
    throw FlowAborted();
  }
}

}  // namespace velmora
