// Shared by the fuzz targets: an invariant check that stops the fuzzer with the
// failed condition, and the resources of the front-end library.
#pragma once

#include <QtGlobal>

#include <cstdio>
#include <cstdlib>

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
