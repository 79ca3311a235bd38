// Work split into consecutive parts that run on several threads at once, for operations
// whose parts do not depend on each other (every pixel or every row on its own), so that
// the result is the same whatever the split.
#pragma once

#include <cstddef>
#include <functional>

namespace velmora::strips {

// Threads an operation may use at once: 1 to 64. Starts at the processor count, or at the
// number in the environment variable VELMORA_THREADS; a program that runs several jobs side
// by side lowers it.
void SetThreads(int threads);
// The starting value: the processor count or VELMORA_THREADS.
int StartingThreads();
int Threads();

// Calls work(first, last) for consecutive parts [first, last) that together cover
// [0, count), each of at least minPart items (but one part when count is small), on up to
// Threads() threads, and returns when every part is done. The calling thread does one part.
void Run(size_t count, size_t minPart, const std::function<void(size_t, size_t)>& work);

}  // namespace velmora::strips
