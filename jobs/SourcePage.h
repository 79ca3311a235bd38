// One page of a source taken through the page stages and the cleaning: the step every job
// shares, whether its pages are written as loose files or go into a pack.
#pragma once

#include <mutex>
#include <vector>

#include "formats/PageInfo.h"
#include "formats/PageSource.h"
#include "jobs/JobHost.h"
#include "kernel/Bitmap.h"

namespace velmora {

struct CleanedPage {
  Bitmap result;
  PageInfo info;  // what the page's files carry (its resolution at the cleaned size)
};

// The part of a picture that the scaling samples at percent, for a decoder to keep alone
// (see CleanKeptPart).
PartWanted ScaledPart(int32_t percent);

// Cleans a page decoded with every page stage off (whole, or the part ScaledPart marks)
// into out, handing its memory over to the cleaning.
void CleanDecodedPage(JobHost& host, DecodedPage&& page, CleanedPage& out);

// Decodes page index of source (holding decodeLock meanwhile when it is given, for a source
// that decodes one page at a time), runs the page stages host has on, logging what they did,
// and cleans each page they give. Returns the page, or the two pages of a cut spread in
// reading order. With every stage off the page is decoded and cleaned exactly as a single
// page file always was. Throws what decoding and cleaning throw.
std::vector<CleanedPage> CleanSourcePage(JobHost& host, PageSource& source, int index,
                                         std::mutex* decodeLock = nullptr);

}  // namespace velmora
