#include "jobs/FileJob.h"

#include <filesystem>
#include <memory>
#include <new>
#include <system_error>

#include "formats/PageNames.h"
#include "geometry/PageGeometry.h"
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

namespace {

// Decodes page index of source, runs the page stages on it, cleans each page they give and
// writes it under namePath's name; the two pages of a cut spread are numbered like the
// pages of a multi-page file.
void CleanStagedPage(JobHost& host, PageSource& source, int index, const std::string& namePath,
                     const std::string& outputFolder, FileWriter& writer,
                     const GeometryOptions& geometry) {
  DecodedPage page = source.DecodePage(index);
  const PageInfo decodedInfo = page.info;
  GeometryResult staged = ApplyGeometry(std::move(page.bitmap), geometry);
  for (const std::string& line : GeometryLog(staged, geometry)) host.AppendLog(line);
  const int count = static_cast<int>(staged.pages.size());
  for (int i = 0; i < count; ++i) {
    Bitmap result;
    const Bitmap part = std::move(staged.pages[i].page);
    CleanBitmap(host, part, result);
    const PageInfo info =
        ScaledPageInfo(decodedInfo, part.Width(), part.Height(), result.Width(), result.Height());
    const std::string name = count == 1 ? namePath : NumberedPagePath(namePath, i + 1, count);
    EncodeImageFiles(host, result, info, name, outputFolder, writer);
  }
}

// Decodes page index of source, cleans it and writes it under namePath's name.
void CleanOnePage(JobHost& host, PageSource& source, int index, const std::string& namePath,
                  const std::string& outputFolder, FileWriter& writer) {
  // The page stages are read when the job starts; with all of them off the page takes
  // exactly the way it always did.
  const GeometryOptions geometry = host.PageGeometry();
  if (geometry.AnyOn()) {
    CleanStagedPage(host, source, index, namePath, outputFolder, writer, geometry);
    return;
  }
  Bitmap result;
  PageInfo info;
  {
    // When the scale cannot change before the scaling stage reads it, only the rows that
    // stage samples are decoded.
    RowsWanted rows;
    if (host.ParametersFixed()) {
      const int32_t percent = host.SliderPosition(Slider::Scale);
      rows = [percent](int32_t, int32_t height) { return SampledRows(height, percent); };
    }
    const DecodedPage page = source.DecodePage(index, rows);
    CleanBitmap(host, page.bitmap, result);
    info = ScaledPageInfo(host.InputResolution().Apply(page.info), page.bitmap.Width(),
                          page.bitmap.Height(), result.Width(), result.Height());
  }
  EncodeImageFiles(host, result, info, namePath, outputFolder, writer);
}

// Every page of a multi-page file under its numbered name. A page that fails is logged
// and the others are still cleaned; the job then fails naming every failed page.
void CleanEveryPage(JobHost& host, PageSource& source, const std::string& inputPath,
                    const std::string& outputFolder, FileWriter& writer) {
  const int count = source.PageCount();
  std::vector<std::string> failures;
  for (int i = 0; i < count; ++i) {
    const std::string namePath = NumberedPagePath(inputPath, i + 1, count);
    try {
      CleanOnePage(host, source, i, namePath, outputFolder, writer);
    } catch (const std::bad_alloc&) {
      failures.push_back("cannot clean " + inputPath + PageLabel(i, count) + ": out of memory");
      host.AppendLog(failures.back());
    } catch (const std::exception& e) {
      std::string message = e.what();
      if (message.find(inputPath) == std::string::npos) {
        message = "cannot clean " + inputPath + PageLabel(i, count) + ": " + message;
      }
      failures.push_back(message);
      host.AppendLog(message);
    }
  }
  if (failures.empty()) return;
  std::string summary = inputPath + ": " + std::to_string(failures.size()) + " of " +
                        std::to_string(count) + " pages failed, the others were written";
  for (const std::string& f : failures) summary += "; " + f;
  throw ImageError(summary);
}

}  // namespace

void ProcessFile(JobHost& host, const std::string& inputPath, const std::string& outputFolder,
                 FileWriter& writer) {
  host.SetControlsEnabled(false);
  EnableOnExit enable(host);
  host.ProcessMessages();

  const uint32_t start = host.TickCount();
  host.AppendLog(inputPath);
  const std::unique_ptr<PageSource> source = OpenPageFile(inputPath);
  if (!source) {
    // A name no format reads gives an empty page, which the pipeline cleans to an empty
    // result.
    Bitmap result;
    CleanBitmap(host, Bitmap(), result);
    EncodeImageFiles(host, result, inputPath, outputFolder, writer);
  } else if (source->PageCount() == 1) {
    CleanOnePage(host, *source, 0, inputPath, outputFolder, writer);
  } else {
    CleanEveryPage(host, *source, inputPath, outputFolder, writer);
  }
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
