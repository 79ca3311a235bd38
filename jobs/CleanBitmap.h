// The cleaning pipeline: scaling, white-out or bleach, base level, gray cut, black
// complement, noise removal, tone curve and the optional extra passes.
#pragma once

#include <cstdint>
#include <vector>

#include "jobs/JobHost.h"
#include "kernel/Bitmap.h"
#include "kernel/RowFlow.h"

namespace velmora {

// Cleans source into result. Each parameter is read from host when its stage starts;
// progress runs 0, 1, ..., 12, 0 with Max 12; pending messages run between stages.
// source is never changed; result changes only when the run completes.
void CleanBitmap(PipelineHost& host, const Bitmap& source, Bitmap& result);

// The same result, but the page is handed over: at full scale the stages work in its own
// memory instead of a copy, and at other scales it is freed as soon as the scaling has read
// it. source is left in an unspecified state; it must not be result.
void CleanBitmap(PipelineHost& host, Bitmap&& source, Bitmap& result);

// The same result from part of a page pictureWidth x pictureHeight pixels: the rows and the
// columns that KeptSamples marks for the scale the host gives, kept alone and in order (a
// decoder's kept part). A side of 0 means that every row (column) was kept. The part is
// handed over like the page above; when it keeps both rows and columns it is the scaled
// page itself.
void CleanKeptPart(PipelineHost& host, Bitmap&& part, int32_t pictureWidth, int32_t pictureHeight,
                   Bitmap& result);

// Cleans page in place while its rows arrive: rows 0 ... n - 1 of page are decoded once
// arrived publishes n (arrived counts page's rows). pictureWidth and pictureHeight are as
// CleanKeptPart's; both 0 for a whole page. Publishes on cleaned (counting the cleaned page's rows)
// the rows of the result that are final, so that an encoder may follow; page has its final size
// before the first row is published. Returns when the whole page is clean, with the same bytes and
// the same calls to host (all on the calling thread) as CleanKeptPart or CleanBitmap.
//
// A page that is all there is cleaned one stage after another (CleanBitmap, CleanKeptPart):
// measured on two cores, the chain of stages on threads cost 1.6-1.9 x the processor time
// and gave no wall time back; it pays only where a producer keeps the other core busy.
//
// The stages follow the rows as they arrive when the host's parameters are fixed, more than
// one thread may be used and page is already the scaled page (a kept part of rows and
// columns, or a page at full scale with even sides); otherwise this waits for every row
// and cleans the page as those calls do. The
// producer must not touch page (the object or its rows) after publishing its last row.
// On any failure cleaned is aborted, every thread of the cleaning has ended and the
// failure is rethrown (FlowAborted when arrived was aborted); page is then unspecified,
// and the rows published before may even be all of them: only a return says the page is
// clean.
// A stage waiting for rows ends only when arrived moves on or is aborted, so a producer
// must always do one or the other.
void CleanArriving(PipelineHost& host, Bitmap& page, int32_t pictureWidth, int32_t pictureHeight,
                   const RowFlow& arrived, RowFlow& cleaned);

// A side of the scaled page: round(side * (percent / 100)) in 80-bit arithmetic, ties to
// even, with the lowest bit cleared (mask 00FFFFFE).
int32_t ScaledSide(int32_t side, int32_t percent);

// The source rows that the scaling stage reads from a page of the given height at percent:
// one flag per row.
std::vector<bool> SampledRows(int32_t height, int32_t percent);

// SampledRows(side, percent) when the scaling reads one of them for each row of the scaled
// page, in order, so that those rows alone can stand in for the page (CleanKeptPart);
// empty otherwise (no rows, a scale above 100 %, or samples past the last row). The
// scaling samples columns as it samples rows, so for a width these are the columns.
std::vector<bool> KeptSamples(int32_t side, int32_t percent);

}  // namespace velmora
