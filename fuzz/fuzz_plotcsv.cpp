// The csv data reader: an error text or a consistent table, the same from bytes and
// from text; a field is a number exactly when QString::toDouble accepts it.
#include "plotfuzz.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    return fuzzLineReader(
        data, size, [](const QByteArray &b, QString *e) { return parsePlotCsvBytes(b, e); },
        [](const QString &t, QString *e) { return parsePlotCsv(t, e); });
}

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    runLargeShapes(LLVMFuzzerTestOneInput, largeShapes("", ",", "", ""));
    return 0;
}
