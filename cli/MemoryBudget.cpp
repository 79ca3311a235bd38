#include "cli/MemoryBudget.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "formats/ImageCodecs.h"
#include "formats/PageHeader.h"
#include "jobs/CleanBitmap.h"
#include "kernel/PageMemory.h"

namespace velmora::cli {

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// Codec working memory, row buffers and the like of one page.
constexpr uint64_t kPerPageOverhead = 4 * kMiB;

// Buffers of a megabyte or more take whole 2 MiB pages (see PageMemory).
uint64_t Buffer(uint64_t bytes) {
  constexpr uint64_t kHuge = 2 * kMiB;
  return bytes >= kMiB ? (bytes + kHuge - 1) / kHuge * kHuge : bytes;
}

// The encoded file and what the encoder holds besides it, for a cleaned page of `pixels`
// bytes (3 a pixel).
uint64_t EncoderBytes(OutputFormat format, uint64_t pixelBytes) {
  switch (format) {
    case OutputFormat::Gif:
      // Palette indices and the three channels of a quantised page, and the file.
      return Buffer(pixelBytes / 3) * 2 + Buffer(pixelBytes);
    default:
      // The file: at most about the pixels (BMP exactly, PNG and JPEG in the worst case).
      return Buffer(pixelBytes + pixelBytes / 64 + 65536);
  }
}

std::optional<uint64_t> ReadNumber(const std::string& path) {
  std::ifstream in(path);
  uint64_t value = 0;
  if (in >> value) return value;
  return std::nullopt;
}

// The control group's limit minus its use, when it has a limit (version 2, then 1).
std::optional<uint64_t> GroupMemoryLeft() {
  std::ifstream groups("/proc/self/cgroup");
  std::string line, v2Path, v1Path;
  while (std::getline(groups, line)) {
    if (line.rfind("0::", 0) == 0) v2Path = line.substr(3);
    const size_t memory = line.find(":memory:");
    if (memory != std::string::npos) v1Path = line.substr(memory + 8);
  }
  const std::pair<std::string, std::string> candidates[] = {
      {"/sys/fs/cgroup" + v2Path + "/memory.max", "/sys/fs/cgroup" + v2Path + "/memory.current"},
      {"/sys/fs/cgroup/memory.max", "/sys/fs/cgroup/memory.current"},
      {"/sys/fs/cgroup/memory" + v1Path + "/memory.limit_in_bytes",
       "/sys/fs/cgroup/memory" + v1Path + "/memory.usage_in_bytes"},
      {"/sys/fs/cgroup/memory/memory.limit_in_bytes",
       "/sys/fs/cgroup/memory/memory.usage_in_bytes"},
  };
  for (const auto& [limitFile, usageFile] : candidates) {
    const std::optional<uint64_t> limit = ReadNumber(limitFile);  // "max" reads as nothing
    const std::optional<uint64_t> usage = ReadNumber(usageFile);
    if (limit && usage && *limit < (uint64_t{1} << 60)) {
      return *limit > *usage ? *limit - *usage : 0;
    }
  }
  return std::nullopt;
}

}  // namespace

uint64_t PageMemoryNeed(const std::string& path, const Parameters& params) {
  const std::optional<PageHeader> header = ReadPageHeader(path);
  if (header) return PageMemoryNeed(header, header->fileBytes, params);
  std::error_code ec;
  const auto bytes = static_cast<uint64_t>(std::filesystem::file_size(path, ec));
  return PageMemoryNeed(std::nullopt, ec ? 0 : bytes, params);
}

uint64_t PageMemoryNeed(const std::optional<PageHeader>& header, uint64_t fileBytes,
                        const Parameters& params) {
  if (!header) {
    // A format whose header is not read here, or a file that will fail to decode: room
    // for a page several times the file's size.
    return Buffer(fileBytes) * 4 + kPerPageOverhead;
  }
  const uint64_t file = Buffer(header->fileBytes);
  const auto width = static_cast<uint64_t>(header->width);
  const auto height = static_cast<uint64_t>(header->height);
  // A decoder refuses a larger picture before it allocates it.
  if (width * height > kMaxPixels) return file + kPerPageOverhead;

  const uint64_t page = Buffer(width * height * 3);
  const int32_t percent = params[Slider::Scale];
  const auto side = [&](uint64_t s) {
    return static_cast<uint64_t>(std::max(ScaledSide(static_cast<int32_t>(s), percent), 0));
  };
  const uint64_t scaledBytes = side(width) * side(height) * 3;
  const uint64_t scaled = Buffer(scaledBytes);

  const uint64_t decoding = file + page + header->decoderBytes;
  // The page, the scaled page, the working page, a stage's copy of it and the result.
  const uint64_t cleaning = page + 4 * scaled;
  uint64_t encoding = 2 * scaled;
  for (const FormatSpec& f : kFormats) {
    if (params[f.id]) encoding += EncoderBytes(f.id, scaledBytes);
  }
  return std::max({decoding, cleaning, encoding}) + kPerPageOverhead;
}

uint64_t AvailableMemory() {
  uint64_t available = 0;
  std::ifstream meminfo("/proc/meminfo");
  std::string key;
  uint64_t kib = 0;
  std::string unit;
  while (meminfo >> key >> kib) {
    std::getline(meminfo, unit);
    if (key == "MemAvailable:") {
      available = kib * 1024;
      break;
    }
  }
  if (const std::optional<uint64_t> left = GroupMemoryLeft()) {
    available = available == 0 ? *left : std::min(available, *left);
  }
  return available;
}

MemoryBudget::MemoryBudget(uint64_t total) : total_(std::max<uint64_t>(total, 1)) {
  SetPageMemoryCacheLimit(static_cast<size_t>(total_));
}

MemoryBudget::~MemoryBudget() { SetPageMemoryCacheLimit(0); }

std::optional<uint64_t> MemoryBudget::Reserve(uint64_t need, const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t take = std::min(need, total_ - held_);
  while (used_ + take > total_) {
    if (stop()) return std::nullopt;
    freed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  if (stop()) return std::nullopt;
  used_ += take;
  // Buffers kept for reuse and the pages in progress together stay within the budget.
  SetPageMemoryCacheLimit(static_cast<size_t>(total_ - used_));
  return take;
}

std::optional<uint64_t> MemoryBudget::Hold(uint64_t bytes, const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  const uint64_t take = std::min(bytes, total_ / 2 - std::min(held_, total_ / 2));
  while (used_ + take > total_) {
    if (stop()) return std::nullopt;
    freed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  used_ += take;
  held_ += take;
  SetPageMemoryCacheLimit(static_cast<size_t>(total_ - used_));
  return take;
}

void MemoryBudget::Unhold(uint64_t amount) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    held_ -= std::min(amount, held_);
  }
  Release(amount);
}

void MemoryBudget::Release(uint64_t amount) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    used_ -= std::min(amount, used_);
    SetPageMemoryCacheLimit(static_cast<size_t>(total_ - used_));
  }
  freed_.notify_all();
}

}  // namespace velmora::cli
