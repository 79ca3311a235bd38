// The writing end of a file job: the cleaned page once per checked output format, under
// the output naming rule.
#pragma once

#include <string>

#include "formats/PageFiles.h"
#include "formats/SafeWrite.h"
#include "jobs/JobHost.h"
#include "kernel/Bitmap.h"

namespace velmora {

// Writes one file per checked format, in the order Bitmap, Jpeg, PNG, GIF, reading the
// formats and the quality slider from host now. An empty result writes nothing and logs
// why. Each file is replaced only once its new content is complete.
void EncodeImageFiles(JobHost& host, const Bitmap& result, const std::string& inputPath,
                      const std::string& outputFolder, FileWriter& writer = DefaultFileWriter());

}  // namespace velmora
