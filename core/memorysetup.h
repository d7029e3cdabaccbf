// The C library's allocator, set up for the output view's large text buffers. At its
// line cap the view's text document copies its whole kept text (tens of MB) into a
// fresh buffer every few appends; by default a buffer that large is mapped anew each
// time, and every one of its pages is then faulted in again. Set up, such buffers come
// from the heap, where the pages a freed one leaves are still mapped for the next.
#pragma once

// Call first in main, before other threads exist. Does nothing where the allocator is
// not the C library's (the sanitizer build has its own).
void setUpAllocatorForLargeBuffers();
// Gives back to the system what freed memory the heap keeps for reuse, once large
// buffers were let go (a run's output dropped or ended).
void releaseFreedMemory();
