// What the cleaning pipeline and the file jobs need from the program around them. The
// window implements it over its controls; the command-line tool and the tests over a
// plain Parameters snapshot (SnapshotHost).
#pragma once

#include <cstdint>
#include <string>

#include "jobs/Controls.h"

namespace velmora {

// The pipeline's view of the window: parameter reads, progress and message pumping.
// Each read is made when the stage that needs it starts.
class PipelineHost {
 public:
  virtual ~PipelineHost() = default;
  virtual int32_t SliderPosition(Slider slider) = 0;
  virtual bool SwitchChecked(Switch sw) = 0;
  virtual void SetProgressMax(int32_t max) = 0;
  virtual void SetProgressPosition(int32_t position) = 0;
  // Let pending window messages run (a no-op without a window).
  virtual void ProcessMessages() = 0;
  // True when no value can change during a run (no window messages run in between), so
  // that a job may read a parameter ahead of its stage and prepare for it. Such a host may
  // be called from a thread the job starts (while the job's own thread decodes a page), one
  // call at a time.
  virtual bool ParametersFixed() { return false; }
  // The page stages a file job runs before the cleaning, read when the job starts.
  virtual GeometryOptions PageGeometry() { return {}; }
  // Told what the page stages did to page index of a job's file (0 for a file of one page)
  // once they have run on it, before its pages are cleaned. Pages of one file may be
  // cleaned on several threads, each with a host of its own.
  virtual void PageStaged(int /*index*/, const GeometryResult& /*result*/) {}
};

// The file jobs' view of the window: everything the pipeline needs plus folders, output
// formats, the log, the inputs' enabled state and the tick counter.
class JobHost : public PipelineHost {
 public:
  virtual bool FormatChecked(OutputFormat format) = 0;
  // Where the cleaned pages go: loose files or one pack per input.
  virtual PackKind Pack() { return PackKind::Loose; }
  virtual std::string InputFolder() = 0;   // Edit1
  virtual std::string OutputFolder() = 0;  // Edit2
  virtual void AppendLog(const std::string& line) = 0;
  virtual void SetControlsEnabled(bool enabled) = 0;
  // Milliseconds of a monotonic clock, as an unsigned 32-bit value that may wrap.
  virtual uint32_t TickCount() = 0;
  // Hide the preview window (folder and single-file jobs do so before they start).
  virtual void HidePreview() {}
  // Resolutions given for the inputs; none by default.
  virtual ResolutionRule InputResolution() { return {}; }
};

// Milliseconds of the monotonic clock, truncated to 32 bits.
uint32_t MonotonicTickCount();

}  // namespace velmora
