// The whitespace block-file reader: an error text or blocks that each hold a
// consistent table with at least one row; looksLikeAveBlocks never accepts a text
// the reader finds no blocks in.
#include "plotfuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error;
    const PlotBlockData d = parseAveBlocksBytes(bytes, &error);
    checkBlocks(d, error);
    checkBlocksIgnoreMark(bytes, d, [](const QByteArray &b) { return parseAveBlocksBytes(b, nullptr); });
    if (d.blocks.empty()) FUZZ_ASSERT(!looksLikeAveBlocks(QString::fromUtf8(bytes)));
    if (!d.blocks.empty() && d.kind != AveFileKind::AveCorrelateLong)
        for (const PlotDataBlock &b : d.blocks)
            FUZZ_ASSERT(b.data.columns.front().front() == 1.0); // rows are numbered
    return 0;
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    runLargeShapes(LLVMFuzzerTestOneInput, largeShapes("# Time-averaged data for fix avg\n1000 3\n", " ", "", ""));
    return 0;
}
