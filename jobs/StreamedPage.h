// One page file decoded, cleaned and encoded by three stages that follow each other down the
// page on different threads: the cleaning starts on the first rows decoded, and the first
// output format compresses the first rows cleaned, while the stages before are still at
// work further down. The files, the log and the errors are those of the stages run one
// after another.
#pragma once

#include <string>

#include "formats/PageSource.h"
#include "formats/SafeWrite.h"
#include "jobs/JobHost.h"

namespace velmora {

// Cleans page index of source and writes its files as CleanOnePage does (every page stage
// off), with the stages on threads, and returns true. Returns false having done nothing
// when the page cannot take this way: the host's parameters may change during the run, only
// one thread may be used, a page stage is on, or the source does not stream the page. A
// page cleaned in place (the kept part of a scaled page, or a page at full scale) is cleaned
// by CleanArriving while it arrives; any other page is decoded whole first and cleaned as
// always. The encoder follows the cleaning when the first format written is JPEG or PNG
// (whose rows are written in order); the other formats are encoded after the cleaning.
bool CleanOnePageStreamed(JobHost& host, PageSource& source, int index, const std::string& namePath,
                          const std::string& outputFolder, FileWriter& writer);

}  // namespace velmora
