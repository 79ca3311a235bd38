// The writer's named temporary files: names that say which process owns them, the check
// whether that owner still runs, and the list of names a signal handler may remove.
#pragma once

#include <string>

namespace velmora::temporary_files {

// A new name ".velmora-<machine>-<pid>-<start>-<n>.tmp" owned by this process, unique
// within it.
std::string NewName();

// Removes the stale temporary files in folder, open as dirFd, the first time this process
// writes there; later calls for the same folder do nothing.
void RemoveStaleOnce(int dirFd, const std::string& folder);

// Keeps a temporary file's name, in the folder open as dirFd, in the list that
// RemoveTemporariesInFlight works through, for as long as it lives. With the list full,
// the name is simply not kept.
class InFlight {
 public:
  InFlight(int dirFd, const std::string& name);
  ~InFlight();
  InFlight(const InFlight&) = delete;
  InFlight& operator=(const InFlight&) = delete;

 private:
  int slot_ = -1;
};

}  // namespace velmora::temporary_files
