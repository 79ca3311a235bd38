// The cleaning pipeline: scaling, white-out or bleach, base level, gray cut, black
// complement, noise removal, tone curve and the optional extra passes.
#pragma once

#include <cstdint>
#include <vector>

#include "jobs/JobHost.h"
#include "kernel/Bitmap.h"

namespace velmora {

// Cleans source into result. Each parameter is read from host when its stage starts;
// progress runs 0, 1, ..., 12, 0 with Max 12; pending messages run between stages.
// source is never changed; result changes only when the run completes.
void CleanBitmap(PipelineHost& host, const Bitmap& source, Bitmap& result);

// The same result, but the page is handed over: at full scale the stages work in its own
// memory instead of a copy, and at other scales it is freed as soon as the scaling has read
// it. source is left in an unspecified state; it must not be result.
void CleanBitmap(PipelineHost& host, Bitmap&& source, Bitmap& result);

// The same result from the rows of a page pictureHeight rows high that KeptRows marks for
// the scale the host gives, kept alone, top to bottom (a decoder's kept rows). The rows are
// handed over like the page above.
void CleanKeptRows(PipelineHost& host, Bitmap&& rows, int32_t pictureHeight, Bitmap& result);

// A side of the scaled page: round(side * (percent / 100)) in 80-bit arithmetic, ties to
// even, with the lowest bit cleared (mask 00FFFFFE).
int32_t ScaledSide(int32_t side, int32_t percent);

// The source rows that the scaling stage reads from a page of the given height at percent:
// one flag per row.
std::vector<bool> SampledRows(int32_t height, int32_t percent);

// SampledRows when the scaling reads one of them for each row of the scaled page, in order,
// so that those rows alone can stand in for the page (CleanKeptRows); empty otherwise (no
// rows, a scale above 100 %, or samples past the last row).
std::vector<bool> KeptRows(int32_t height, int32_t percent);

}  // namespace velmora
