// The C library's allocator, set up for the output view's large text buffers. At its
// line cap the view's text document copies its whole kept text (tens of MB) into a
// fresh buffer every few appends. By default a buffer that large is mapped on its own
// and each of its pages faulted in anew at every copy, which costs more than the copy.
// Set up, large buffers come from the heap, whose freed room is kept for the next
// copy, and the room the heap grows into is marked for large pages where the system
// gives them on request (each fault then brings 2 MiB instead of 4 KiB).
#pragma once

// Call first in main, before other threads exist. Does nothing where the allocator is
// not the GNU C library's (the sanitizer build has its own), nor where the user set
// any of that library's malloc settings (a MALLOC_... variable or a glibc.malloc.
// tunable): the allocator then stays as the user set it. Returns whether it set up.
bool setUpAllocatorForLargeBuffers();
// Whether the set-up above can take effect in this build.
bool allocatorSetUpApplies();
// Gives back to the system the freed memory the heap keeps for reuse, once a run's
// output has stopped growing or was dropped, and marks the heap's room again where
// the set-up took effect.
void releaseFreedMemory();
