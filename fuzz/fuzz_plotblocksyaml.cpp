// The YAML block-file reader: an error text or blocks that each hold a consistent
// table with at least one row, whose first column counts 1, 2, 3, ...
#include "plotfuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const PlotBlockData d = parseAveBlocksYamlBytes(bytes, &error);
    checkBlocks(d, error);
    checkBlocksIgnoreMark(bytes, d, [](const QByteArray &b) { return parseAveBlocksYamlBytes(b, nullptr); });
    for (const PlotDataBlock &b : d.blocks)
        for (std::size_t i = 0; i < b.data.columns.front().size(); ++i)
            FUZZ_ASSERT(b.data.columns.front()[i] == double(i + 1));
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    runLargeShapes(LLVMFuzzerTestOneInput, largeShapes("keywords: [a]\ndata:\n  1000:\n", ", ", "  - [", "]"));
    return 0;
}
