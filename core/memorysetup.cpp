#include "core/memorysetup.h"

// Any header of the C library first: it tells whether this is the GNU C library.
#include <cstdint>
#include <cstdlib>

#if defined(__GLIBC__)
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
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

#if defined(VG_TUNE_GLIBC)
namespace {
// Room for a few of the view's largest buffers (its kept text and what its document
// drops before it copies the rest).
constexpr std::size_t heapRoom = std::size_t(128) << 20;
constexpr std::uintptr_t largePage = std::uintptr_t(2) << 20;

// Grows the heap by its room without touching it (no memory is used until a buffer
// is written there) and marks the room for large pages.
void prepareHeapRoom()
{
    const std::uintptr_t from =
        (reinterpret_cast<std::uintptr_t>(sbrk(0)) + largePage - 1) & ~(largePage - 1);
    // Through a volatile pointer, which the compiler cannot drop with the free.
    void *volatile room = std::malloc(heapRoom);
    std::free(room);
    const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(sbrk(0)) & ~(largePage - 1);
    // Where the system gives large pages always or never, this changes nothing.
    if (to > from) madvise(reinterpret_cast<void *>(from), to - from, MADV_HUGEPAGE);
}

// Whether the user set any of the allocator's settings: mallopt would override them.
bool userSetAllocator()
{
    for (char **entry = environ; entry && *entry; ++entry) {
        if (std::strncmp(*entry, "MALLOC_", 7) == 0) return true;
        if (std::strncmp(*entry, "GLIBC_TUNABLES=", 15) == 0
            && std::strstr(*entry, "glibc.malloc.") != nullptr)
            return true;
    }
    return false;
}

bool setUp = false;
} // namespace
#endif

bool setUpAllocatorForLargeBuffers()
{
#if defined(VG_TUNE_GLIBC)
    if (userSetAllocator()) return false;
    // Every block comes from a heap, however large: a block mapped on its own would be
    // faulted in page by page at each use. (Threads' blocks larger than their heaps are
    // still mapped.)
    mallopt(M_MMAP_MAX, 0);
    // Freed room at the heap's top stays for the next buffer, up to twice the room; the
    // rest goes back to the system at once.
    mallopt(M_TRIM_THRESHOLD, int(2 * heapRoom));
    prepareHeapRoom();
    setUp = true;
    return true;
#else
    return false;
#endif
}

bool allocatorSetUpApplies()
{
#if defined(VG_TUNE_GLIBC)
    return true;
#else
    return false;
#endif
}

void releaseFreedMemory()
{
#if defined(VG_TUNE_GLIBC)
    malloc_trim(0);
    if (setUp) prepareHeapRoom();
#endif
}
