#include "core/largepages.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(memory_sanitizer)
#define VG_OWN_ALLOCATOR 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VG_OWN_ALLOCATOR 1
#endif

namespace {
constexpr const char *tunablesVar = "GLIBC_TUNABLES";
constexpr const char *hugePagesTunable = "glibc.malloc.hugetlb";
// Set for the re-executed process only: "+" and the user's tunables, or "-" for none.
constexpr const char *userTunablesVar = "VARNOK_GUI_USER_TUNABLES";

void restoreUserTunables(const char *saved)
{
    if (saved[0] == '+')
        setenv(tunablesVar, saved + 1, 1);
    else
        unsetenv(tunablesVar);
    unsetenv(userTunablesVar);
}
} // namespace

bool largePagesOnRequest()
{
#if defined(VG_OWN_ALLOCATOR) || !defined(__GLIBC__)
    return false;
#else
    FILE *f = std::fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r");
    if (!f) return false;
    char line[128] = {};
    const bool read = std::fgets(line, sizeof line, f) != nullptr;
    std::fclose(f);
    return read && std::strstr(line, "[madvise]") != nullptr;
#endif
}

void requestLargePagesForLargeBlocks(char **argv)
{
    if (const char *saved = std::getenv(userTunablesVar)) {
        // The new process: its allocator read the tunables at start.
        const std::string copy = saved;
        restoreUserTunables(copy.c_str());
        return;
    }
    if (!argv || !argv[0] || !largePagesOnRequest()) return;
    const char *user = std::getenv(tunablesVar);
    if (user && std::strstr(user, hugePagesTunable)) return;

    const std::string saved = user ? std::string("+") + user : std::string("-");
    std::string tunables = user && *user ? std::string(user) + ":" : std::string();
    tunables += std::string(hugePagesTunable) + "=1";
    setenv(userTunablesVar, saved.c_str(), 1);
    setenv(tunablesVar, tunables.c_str(), 1);
    // The program's own path, not the link to it: the process is named after the file
    // it was started from, and the user finds it by that name.
    char self[4096];
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    if (length > 0) {
        self[length] = '\0';
        ::execv(self, argv);
    }
    ::execv("/proc/self/exe", argv);
    // Still here: the program goes on as it was started.
    restoreUserTunables(saved.c_str());
}
