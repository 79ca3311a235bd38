// A JobHost over a plain Parameters value: for the command-line tool and the tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "jobs/JobHost.h"

namespace velmora {

class SnapshotHost : public JobHost {
 public:
  explicit SnapshotHost(Parameters params) : params(std::move(params)) {}

  Parameters params;
  std::vector<std::string> log;   // every appended line, in order
  std::vector<int32_t> progress;  // every position set, in order
  int32_t progressMax = 100;
  int processMessagesCalls = 0;
  bool controlsEnabled = true;
  // Called on each ProcessMessages (tests use it to change values between stages).
  std::function<void(SnapshotHost&)> onProcessMessages;
  // Called on each appended log line (the command-line tool prints them).
  std::function<void(const std::string&)> onLog;

  int32_t SliderPosition(Slider s) override { return params[s]; }
  bool SwitchChecked(Switch s) override { return params[s]; }
  void SetProgressMax(int32_t max) override { progressMax = max; }
  void SetProgressPosition(int32_t position) override { progress.push_back(position); }
  bool ParametersFixed() override { return !onProcessMessages; }
  GeometryOptions PageGeometry() override { return params.geometry; }
  void ProcessMessages() override {
    ++processMessagesCalls;
    if (onProcessMessages) onProcessMessages(*this);
  }
  bool FormatChecked(OutputFormat f) override { return params[f]; }
  PackKind Pack() override { return params.pack; }
  std::string InputFolder() override { return params.inputFolder; }
  std::string OutputFolder() override { return params.outputFolder; }
  void AppendLog(const std::string& line) override {
    log.push_back(line);
    if (onLog) onLog(line);
  }
  void SetControlsEnabled(bool enabled) override { controlsEnabled = enabled; }
  uint32_t TickCount() override { return MonotonicTickCount(); }
  ResolutionRule InputResolution() override { return params.inputResolution; }
};

}  // namespace velmora
