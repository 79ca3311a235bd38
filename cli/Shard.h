// Slices of an input list for running one batch on many machines: each input belongs to
// exactly one of N slices, decided by its path alone, so every machine that is given the
// same list agrees, and adding inputs (or another slice) moves few of the others.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velmora::cli {

struct Shard {
  uint32_t index = 0;  // K, from 0 to count - 1
  uint32_t count = 1;  // N
};

// "K/N" with 0 <= K < N; empty when text is anything else.
std::optional<Shard> ParseShard(const std::string& text);

// The slice (0 to count - 1) that path belongs to: a jump consistent hash of the path's
// 64-bit FNV-1a hash, the same on every machine and in every version.
uint32_t SliceOf(const std::string& path, uint32_t count);

}  // namespace velmora::cli
