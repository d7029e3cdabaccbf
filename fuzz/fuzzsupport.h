// Shared by the fuzz targets: an invariant check that stops the fuzzer with the
// failed condition, the resources of the front-end library and a private folder.
#pragma once

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#define FUZZ_ASSERT(cond)                                                                          \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            std::fprintf(stderr, "invariant failed: %s (line %d)\n", #cond, __LINE__);             \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

// The resources live in the static library; their initialiser must be named once.
inline void initResources()
{
    Q_INIT_RESOURCE(varnokgui);
}

// Once per process: files the inputs name land in a fresh folder under /tmp named
// after the target, and screen output is dropped.
inline void enterPrivateFolder(const char *target)
{
    static const bool done = [target] {
        std::string folder = std::string("/tmp/") + target + ".XXXXXX";
        if (!mkdtemp(folder.data()) || chdir(folder.c_str()) != 0) std::abort();
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
        return true;
    }();
    (void)done;
}
