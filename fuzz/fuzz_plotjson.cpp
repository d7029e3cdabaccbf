// The JSON data reader: an error text or a consistent table.
#include "plotfuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QString error;
    checkTable(parsePlotJson(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)), &error), error);
    return 0;
}
