// File jobs and their sources: one file, a folder, dropped files, a chosen file and the
// sample. Errors propagate as exceptions after the inputs are enabled again.
#pragma once

#include <string>
#include <vector>

#include <memory>
#include <mutex>

#include "formats/PageSource.h"
#include "formats/SafeWrite.h"
#include "jobs/JobHost.h"

namespace velmora {

// The input at path as pages: an archive's page entries, or a page file's pages. Null for a
// name no format reads. Throws ImageError naming the file.
std::unique_ptr<PageSource> OpenInputFile(const std::string& path);

// Decodes page index of source (under decodeLock when given), runs the page stages that host
// has on, cleans the page (or the pages a cut spread gives) and writes it under namePath's
// name.
void CleanOnePage(JobHost& host, PageSource& source, int index, const std::string& namePath,
                  const std::string& outputFolder, FileWriter& writer,
                  std::mutex* decodeLock = nullptr);

// The name of the pack made of a folder: the folder's own name ("pages" for the root).
std::string FolderPackName(const std::string& folder);

// Cleans one input file into outputFolder: log the path, decode, clean, encode, log
// "Finished (1,234ms)". The inputs are disabled meanwhile and enabled again however the
// job ends. The pages of an input that has several (an archive, a multi-page file) are
// written under numbered names; with a pack chosen every input becomes one pack named after
// it (issue12.cbz gives issue12.cbz or issue12.pdf).
void ProcessFile(JobHost& host, const std::string& inputPath, const std::string& outputFolder,
                 FileWriter& writer = DefaultFileWriter());

// Every page file of the input folder, in the file system's order, then "Finished". With a
// pack chosen, the folder's page files in reading order go into one pack named after the
// folder instead.
void ProcessFolder(JobHost& host, FileWriter& writer = DefaultFileWriter());

// Each dropped path in order; no "Finished" line. With a pack chosen, each archive becomes
// its own pack, and the dropped page files together one pack named after the file when
// there is one, after their folder when there are several.
void ProcessDroppedFiles(JobHost& host, const std::vector<std::string>& paths,
                         FileWriter& writer = DefaultFileWriter());

// A file chosen in the open dialog: the job, or "File not found" when it does not exist.
void ProcessChosenFile(JobHost& host, const std::string& path,
                       FileWriter& writer = DefaultFileWriter());

// Timing line for elapsed milliseconds: "Finished (1,234ms)".
std::string TimingLine(uint32_t elapsedMs);

}  // namespace velmora
