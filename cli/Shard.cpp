#include "cli/Shard.h"

#include <cctype>

namespace velmora::cli {

namespace {

uint64_t Fnv1a(const std::string& text) {
  uint64_t hash = 14695981039346656037ull;
  for (const char c : text) {
    hash ^= static_cast<uint8_t>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// Lamping and Veach's jump consistent hash: growing the count from n to n + 1 moves only
// a 1 / (n + 1) share of the keys, all of them into the new slice.
uint32_t JumpHash(uint64_t key, uint32_t count) {
  int64_t bucket = -1;
  int64_t next = 0;
  while (next < static_cast<int64_t>(count)) {
    bucket = next;
    key = key * 2862933555777941757ull + 1;
    next = static_cast<int64_t>(
        static_cast<double>(bucket + 1) *
        (static_cast<double>(int64_t{1} << 31) / static_cast<double>((key >> 33) + 1)));
  }
  return static_cast<uint32_t>(bucket);
}

std::optional<uint32_t> Number(const std::string& text) {
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t n = 0;
  for (const char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + static_cast<uint32_t>(c - '0');
  }
  return n;
}

}  // namespace

std::optional<Shard> ParseShard(const std::string& text) {
  const size_t slash = text.find('/');
  if (slash == std::string::npos) return std::nullopt;
  const std::optional<uint32_t> k = Number(text.substr(0, slash));
  const std::optional<uint32_t> n = Number(text.substr(slash + 1));
  if (!k || !n || *n == 0 || *k >= *n) return std::nullopt;
  return Shard{*k, *n};
}

uint32_t SliceOf(const std::string& path, uint32_t count) {
  return count <= 1 ? 0 : JumpHash(Fnv1a(path), count);
}

}  // namespace velmora::cli
