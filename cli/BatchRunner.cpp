#include "cli/BatchRunner.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <filesystem>
#include <map>
#include <mutex>
#include <new>
#include <thread>

#include "jobs/FileJob.h"
#include "jobs/ImageFiles.h"
#include "jobs/SnapshotHost.h"
#include "kernel/Strips.h"
#include "util/DString.h"

namespace velmora::cli {

std::vector<std::string> ExpandInputs(const std::vector<std::string>& inputs) {
  namespace fs = std::filesystem;
  std::vector<std::string> files;
  for (const std::string& input : inputs) {
    std::error_code ec;
    if (!fs::is_directory(input, ec)) {
      files.push_back(input);
      continue;
    }
    for (fs::directory_iterator it(input, ec); !ec && it != fs::directory_iterator();
         it.increment(ec)) {
      const std::string name = it->path().filename().string();
      if (IsPageFile(name)) files.push_back(AddBackslash(input) + name);
    }
  }
  return files;
}

namespace {

class Reporter {
 public:
  Reporter(size_t total, bool showProgress, std::ostream& out, std::ostream& err)
      : total_(total), showProgress_(showProgress), out_(out), err_(err) {}

  void Done(const std::string& path, const std::vector<std::string>& log, const char* error) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++done_;
    if (showProgress_) err_ << "\r\033[K";
    if (error != nullptr) {
      err_ << "error: " << error << '\n';
    } else if (!showProgress_) {
      // The job's own lines, after the path it starts with.
      out_ << path;
      for (size_t i = 1; i < log.size(); ++i) out_ << ": " << log[i];
      out_ << '\n';
    } else {
      for (size_t i = 1; i + 1 < log.size(); ++i) err_ << log[i] << '\n';
    }
    if (showProgress_) DrawBar();
  }

  void Finish() {
    if (showProgress_) err_ << '\n';
    out_.flush();
    err_.flush();
  }

 private:
  void DrawBar() {
    constexpr size_t kWidth = 30;
    const size_t filled = total_ == 0 ? kWidth : done_ * kWidth / total_;
    err_ << '[' << std::string(filled, '#') << std::string(kWidth - filled, ' ') << "] " << done_
         << '/' << total_ << std::flush;
  }

  std::mutex mutex_;
  size_t total_;
  size_t done_ = 0;
  bool showProgress_;
  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

namespace {

// Files whose outputs share a name (a.jpg and a.png both give a.bmp) go to one worker, in
// input order, so that the last of them wins as it would one at a time.
std::vector<std::vector<size_t>> GroupByOutputName(const std::vector<std::string>& files) {
  std::vector<std::vector<size_t>> groups;
  std::map<std::string, size_t> groupOf;
  for (size_t i = 0; i < files.size(); ++i) {
    const std::string key = ChangeFileExt(ExtractFileName(files[i]), "");
    const auto [it, added] = groupOf.emplace(key, groups.size());
    if (added) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

// Errors of the codecs and the writer name the file; others (running out of memory on a
// huge page) would not say which of the batch's files failed.
std::string ErrorNamingTheFile(const std::string& path, const std::exception& e) {
  const std::string message =
      dynamic_cast<const std::bad_alloc*>(&e) != nullptr ? "out of memory" : e.what();
  if (message.find(path) != std::string::npos) return message;
  return "cannot clean " + path + ": " + message;
}

}  // namespace

BatchResult RunBatch(const std::vector<std::string>& files, const Parameters& params, unsigned jobs,
                     bool showProgress, std::ostream& out, std::ostream& err) {
  Reporter reporter(files.size(), showProgress, out, err);
  const std::vector<std::vector<size_t>> groups = GroupByOutputName(files);
  std::atomic<size_t> next{0};
  std::atomic<size_t> failed{0};

  auto worker = [&] {
    for (size_t g = next++; g < groups.size(); g = next++) {
      for (const size_t i : groups[g]) {
        SnapshotHost host(params);
        try {
          ProcessFile(host, files[i], params.outputFolder);
          reporter.Done(files[i], host.log, nullptr);
        } catch (const std::exception& e) {
          ++failed;
          reporter.Done(files[i], host.log, ErrorNamingTheFile(files[i], e).c_str());
        }
      }
    }
  };

  const unsigned threads = std::max(1u, std::min<unsigned>(jobs, groups.size()));
  // The cores the jobs leave free go to splitting each page's row operations.
  strips::SetThreads(std::max(1, strips::StartingThreads() / static_cast<int>(threads)));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) pool.emplace_back(worker);
  worker();
  for (std::thread& t : pool) t.join();
  reporter.Finish();
  return BatchResult{files.size() - failed, failed};
}

}  // namespace velmora::cli
