#include "core/memorysetup.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VG_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VG_OWN_ALLOCATOR 1
#endif

#if defined(__GLIBC__) && !defined(VG_OWN_ALLOCATOR)
#define VG_TUNE_GLIBC 1
#endif

void setUpAllocatorForLargeBuffers()
{
#if defined(VG_TUNE_GLIBC)
    // Blocks below 32 MiB (the most the allocator takes) come from the heap instead of
    // a mapping of their own: the view's kept text stays below it.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    // A freed buffer at the heap's top stays mapped for the next copy...
    mallopt(M_TRIM_THRESHOLD, 256 << 20);
    // ...and the heap grows in steps that hold several buffers.
    mallopt(M_TOP_PAD, 64 << 20);
#endif
}

void releaseFreedMemory()
{
#if defined(VG_TUNE_GLIBC)
    malloc_trim(0);
#endif
}
