// How the system schedules a thread that follows another thread down a page.
#pragma once

namespace velmora {

// Makes the calling thread a follower: a cleaning stage or an encoder that takes the rows
// another thread (the decoder) publishes. Woken for new rows, a follower waits until the
// thread running on that processor reaches the end of its turn instead of taking the
// processor from it at once, so the decoder, which every stage after it waits for, is not
// interrupted at each batch of rows; a follower on an idle processor runs at once. Its share
// of the processor is unchanged. Only a thread of the normal kind changes: one in the idle
// or a real-time class stays there. Returns false where the system has no such kind of
// thread, refused, or the thread is not of the normal kind; the thread then runs as before.
bool BecomeFollower();

}  // namespace velmora
