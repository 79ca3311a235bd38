#include "jobs/FileJob.h"

#include <filesystem>
#include <system_error>

#include "jobs/CleanBitmap.h"
#include "jobs/ImageFiles.h"
#include "util/DString.h"

namespace velmora {

namespace {

// Enables the inputs again when a job ends, however it ends.
class EnableOnExit {
 public:
  explicit EnableOnExit(JobHost& host) : host_(host) {}
  ~EnableOnExit() { host_.SetControlsEnabled(true); }
  EnableOnExit(const EnableOnExit&) = delete;
  EnableOnExit& operator=(const EnableOnExit&) = delete;

 private:
  JobHost& host_;
};

// A dropped path is read into a buffer of 1024 characters.
constexpr size_t kDropPathLimit = 1023;

}  // namespace

std::string TimingLine(uint32_t elapsedMs) {
  return "Finished (" + FormatThousands(elapsedMs) + "ms)";
}

void ProcessFile(JobHost& host, const std::string& inputPath, const std::string& outputFolder,
                 FileWriter& writer) {
  host.SetControlsEnabled(false);
  EnableOnExit enable(host);
  host.ProcessMessages();

  const uint32_t start = host.TickCount();
  host.AppendLog(inputPath);
  Bitmap result;
  {
    // When the scale cannot change before the scaling stage reads it, only the rows that
    // stage samples are decoded.
    RowsWanted rows;
    if (host.ParametersFixed()) {
      const int32_t percent = host.SliderPosition(Slider::Scale);
      rows = [percent](int32_t, int32_t height) { return SampledRows(height, percent); };
    }
    const Bitmap page = DecodeImageFile(inputPath, rows);
    CleanBitmap(host, page, result);
  }
  EncodeImageFiles(host, result, inputPath, outputFolder, writer);
  result = Bitmap();
  const uint32_t elapsed = host.TickCount() - start;  // unsigned: survives a wrap
  host.AppendLog(TimingLine(elapsed));
}

void ProcessFolder(JobHost& host, FileWriter& writer) {
  namespace fs = std::filesystem;
  host.HidePreview();
  std::error_code ec;
  host.ProcessMessages();
  // Entries come one at a time in the file system's order, interleaved with the work;
  // a folder that cannot be read simply has no entries.
  fs::directory_iterator it(fs::path(AddBackslash(host.InputFolder())), ec);
  for (; !ec && it != fs::directory_iterator(); it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (IsPageFile(name)) {
      const std::string path = AddBackslash(host.InputFolder()) + name;
      host.AppendLog(path);
      ProcessFile(host, path, host.OutputFolder(), writer);
    }
    host.ProcessMessages();
  }
  host.AppendLog("Finished");
}

void ProcessDroppedFiles(JobHost& host, const std::vector<std::string>& paths, FileWriter& writer) {
  for (const std::string& path : paths) {
    ProcessFile(host, path.substr(0, kDropPathLimit), host.OutputFolder(), writer);
  }
}

void ProcessChosenFile(JobHost& host, const std::string& path, FileWriter& writer) {
  std::error_code ec;
  if (std::filesystem::is_regular_file(path, ec)) {
    ProcessFile(host, path, host.OutputFolder(), writer);
  } else {
    host.AppendLog("File not found");
  }
}

}  // namespace velmora
