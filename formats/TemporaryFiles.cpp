#include "formats/TemporaryFiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <tuple>
#include <utility>

#include "formats/SafeWrite.h"

namespace velmora {

namespace temporary_files {

namespace {

constexpr char kPrefix[] = ".velmora-";
constexpr char kSuffix[] = ".tmp";

// Start time of a process in clock ticks since the machine started (field 22 of
// /proc/<pid>/stat), or 0 when it cannot be read. With the process id it tells a process
// apart from a later one that got the same id.
uint64_t StartTimeOf(const std::string& pid) {
  std::ifstream in("/proc/" + pid + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), {});
  // The command name in parentheses may hold blanks and parentheses of its own.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return 0;
  const char* p = stat.c_str() + close + 1;
  for (int field = 3; field < 22; ++field) {
    p = std::strchr(p + 1, ' ');
    if (p == nullptr) return 0;
  }
  return std::strtoull(p + 1, nullptr, 10);
}

// The machine and process namespace this process runs in, as 32 bits: process ids and
// start times are only comparable within it. The host name tells machines sharing a
// folder apart; the namespace tells containers on one machine apart. Both stay the same
// across a restart of the machine, so files left by a power loss are recognised as ours.
uint32_t MachineTag() {
  char host[256] = {};
  ::gethostname(host, sizeof host - 1);
  char ns[64] = {};
  const ssize_t n = ::readlink("/proc/self/ns/pid", ns, sizeof ns - 1);
  const std::string text = std::string(host) + '\n' + (n > 0 ? std::string(ns, n) : "");
  uint32_t hash = 2166136261u;  // FNV-1a
  for (unsigned char c : text) hash = (hash ^ c) * 16777619u;
  return hash;
}

struct Owner {
  uint32_t machine = 0;
  long pid = 0;
  uint64_t start = 0;
};

// This process as an owner, worked out again in a child made by fork.
Owner Self() {
  thread_local Owner self;
  const long pid = ::getpid();
  if (self.pid != pid) self = {MachineTag(), pid, StartTimeOf("self")};
  return self;
}

std::string NameOf(const Owner& owner, uint32_t counter) {
  char name[96];
  std::snprintf(name, sizeof name, "%s%08" PRIx32 "-%ld-%" PRIu64 "-%" PRIx32 "%s", kPrefix,
                owner.machine, owner.pid, owner.start, counter, kSuffix);
  return name;
}

// The owner a name of the writer's pattern encodes; false for any other name.
bool ParseName(const std::string& name, Owner& owner) {
  if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix)) return false;
  unsigned long long start = 0;
  unsigned counter = 0;
  unsigned machine = 0;
  long pid = 0;
  if (std::sscanf(name.c_str() + std::strlen(kPrefix), "%8x-%ld-%llu-%x", &machine, &pid, &start,
                  &counter) != 4) {
    return false;
  }
  owner = {machine, pid, start};
  return NameOf(owner, counter) == name;  // exactly the pattern, nothing more
}

// True unless the owner is known to have ended: the process id is not in use, or it is in
// use by a process that started at another time. When it cannot be told (no /proc, a
// process of another user hidden from this one), the owner counts as running.
bool StillRunning(const Owner& owner) {
  if (owner.pid <= 0) return true;
  if (::kill(static_cast<pid_t>(owner.pid), 0) != 0 && errno == ESRCH) return false;
  if (owner.start == 0) return true;
  const uint64_t start = StartTimeOf(std::to_string(owner.pid));
  return start == 0 || start == owner.start;
}

size_t RemoveStale(int dirFd) {
  const int listFd = ::openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listFd < 0) return 0;
  DIR* dir = ::fdopendir(listFd);
  if (dir == nullptr) {
    ::close(listFd);
    return 0;
  }
  size_t removed = 0;
  while (const dirent* entry = ::readdir(dir)) {
    Owner owner;
    if (!ParseName(entry->d_name, owner)) continue;
    if (owner.machine != Self().machine || StillRunning(owner)) continue;
    struct stat st {};
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
      continue;
    }
    if (::unlinkat(dirFd, entry->d_name, 0) == 0) ++removed;
  }
  ::closedir(dir);
  return removed;
}

// Names a signal handler may remove: a fixed table, so that the handler needs no lock and
// no allocation. A slot is claimed, filled, then published by storing its folder.
struct Slot {
  std::atomic<bool> claimed{false};
  std::atomic<int> dirFd{-1};
  char name[96] = {};
};
std::array<Slot, 64> slots;

}  // namespace

std::string NewName() {
  static std::atomic<uint32_t> counter{0};
  return NameOf(Self(), counter++);
}

void RemoveStaleOnce(int dirFd, const std::string& folder) {
  struct stat st {};
  if (::fstat(dirFd, &st) != 0) return;
  // The folder's text too: a folder removed and made again may get the same inode.
  static std::mutex mutex;
  static std::set<std::tuple<dev_t, ino_t, std::string>> done;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!done.insert({st.st_dev, st.st_ino, folder}).second) return;
  }
  RemoveStale(dirFd);
}

InFlight::InFlight(int dirFd, const std::string& name) {
  if (name.size() >= sizeof(Slot::name)) return;
  for (size_t i = 0; i < slots.size(); ++i) {
    bool expected = false;
    if (!slots[i].claimed.compare_exchange_strong(expected, true)) continue;
    std::memcpy(slots[i].name, name.c_str(), name.size() + 1);
    slots[i].dirFd.store(dirFd, std::memory_order_release);
    slot_ = static_cast<int>(i);
    return;
  }
}

InFlight::~InFlight() {
  if (slot_ < 0) return;
  slots[slot_].dirFd.store(-1, std::memory_order_release);
  slots[slot_].claimed.store(false, std::memory_order_release);
}

}  // namespace temporary_files

size_t RemoveStaleTemporaries(const std::string& folder) {
  const int dirFd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0) return 0;
  const size_t removed = temporary_files::RemoveStale(dirFd);
  ::close(dirFd);
  return removed;
}

void RemoveTemporariesInFlight() noexcept {
  for (temporary_files::Slot& slot : temporary_files::slots) {
    const int dirFd = slot.dirFd.load(std::memory_order_acquire);
    if (dirFd >= 0) ::unlinkat(dirFd, slot.name, 0);
  }
}

}  // namespace velmora
