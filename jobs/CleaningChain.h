// The cleaning stages after the scaling run as a chain of stages on threads of their own,
// each following the one before down the page (kernel/RowStage.h): the same bytes as one
// stage after another, on several cores, and able to start before the page is complete.
#pragma once

#include <cstdint>

#include "jobs/JobHost.h"
#include "kernel/Bitmap.h"
#include "kernel/RowFlow.h"

namespace velmora {

// True when host's page may be cleaned by the chain: its parameters cannot change during
// the run (a window's job reads its sliders as each stage starts) and an operation may use
// more than one thread.
bool CleaningChainApplies(PipelineHost& host);

// Cleans the scaled page in place, as the stages after the scaling of CleanBitmap would:
// rows 0 ... n - 1 of page are there once arrived publishes n; rows of the result are
// published on cleaned as they become final. Reads every parameter from host first. The
// host's calls stay on the calling thread: progress positions 2 ... 11 and message
// pumping, in the same order as one stage after another, each once its stage is done.
//
// Stages that the system gives no thread run on the calling thread, one after another.
// Returns when the page is clean and every thread has ended. On any failure (a stage
// throws, ProcessMessages throws, arrived is aborted) every flow of the chain and cleaned
// are aborted, every thread is joined and the first failure is rethrown here (FlowAborted
// when arrived was aborted). page keeps its size throughout; a stage waiting on arrived
// ends only when arrived moves on or is aborted.
void RunCleaningChain(PipelineHost& host, Bitmap& page, const RowFlow& arrived, RowFlow& cleaned);

}  // namespace velmora
