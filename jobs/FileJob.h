// File jobs and their sources: one file, a folder, dropped files, a chosen file and the
// sample. Errors propagate as exceptions after the inputs are enabled again.
#pragma once

#include <string>
#include <vector>

#include "formats/SafeWrite.h"
#include "jobs/JobHost.h"

namespace velmora {

// Cleans one input file into outputFolder: log the path, decode, clean, encode, log
// "Finished (1,234ms)". The inputs are disabled meanwhile and enabled again however the
// job ends.
void ProcessFile(JobHost& host, const std::string& inputPath, const std::string& outputFolder,
                 FileWriter& writer = DefaultFileWriter());

// Every page file of the input folder, in the file system's order, then "Finished".
void ProcessFolder(JobHost& host, FileWriter& writer = DefaultFileWriter());

// Each dropped path in order; no "Finished" line.
void ProcessDroppedFiles(JobHost& host, const std::vector<std::string>& paths,
                         FileWriter& writer = DefaultFileWriter());

// A file chosen in the open dialog: the job, or "File not found" when it does not exist.
void ProcessChosenFile(JobHost& host, const std::string& path,
                       FileWriter& writer = DefaultFileWriter());

// Timing line for elapsed milliseconds: "Finished (1,234ms)".
std::string TimingLine(uint32_t elapsedMs);

}  // namespace velmora
