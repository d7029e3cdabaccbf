// The JSON data reader: an error text or a consistent table.
#include "plotfuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const PlotData d = parsePlotJson(bytes, &error);
    checkTable(d, error);
    if (!bytes.startsWith(byteOrderMark())) FUZZ_ASSERT(sameTable(d, parsePlotJson(byteOrderMark() + bytes, nullptr)));
    return 0;
}
