// The yaml data reader: an error text or a consistent table, the same from bytes and
// from text; a field is a number exactly when QString::toDouble accepts it.
#include "plotfuzz.h"

#include <QString>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error, textError;
    const PlotData d = parsePlotYamlBytes(bytes, &error);
    checkTable(d, error);
    const QString text = QString::fromUtf8(bytes);
    FUZZ_ASSERT(sameTable(d, parsePlotYaml(text, &textError)));
    FUZZ_ASSERT(error == textError);
    if (size < 64) {
        bool ok = false;
        const double expected = QString::fromLatin1(bytes).trimmed().toDouble(&ok);
        const QByteArray field = bytes.trimmed();
        double v = 0;
        if (QString::fromLatin1(field) == QString::fromLatin1(bytes).trimmed()) {
            FUZZ_ASSERT(plotparse::parseNumber(field.constData(), field.constData() + field.size(), v) == ok);
            FUZZ_ASSERT(!ok || v == expected || (std::isnan(v) && std::isnan(expected)));
        }
    }
    return 0;
}
