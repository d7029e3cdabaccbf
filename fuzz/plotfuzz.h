// Shared by the data-reader fuzz targets: a reader gives either an error text or a
// table whose names and columns agree in count and whose columns are all as long.
#pragma once

#include "fuzzsupport.h"
#include "plotdata/plotblockdata.h"
#include "plotdata/plotreaders.h"

#include <cmath>
#include <cstdint>

inline void checkTable(const PlotData &d, const QString &error)
{
    if (d.columns.empty()) {
        FUZZ_ASSERT(d.names.isEmpty());
        FUZZ_ASSERT(!error.isEmpty());
        return;
    }
    FUZZ_ASSERT(error.isEmpty());
    FUZZ_ASSERT(d.names.size() == qsizetype(d.columns.size()));
    for (const auto &c : d.columns)
        FUZZ_ASSERT(c.size() == d.columns.front().size());
}

inline void checkBlocks(const PlotBlockData &d, const QString &error)
{
    if (d.blocks.empty()) {
        FUZZ_ASSERT(!error.isEmpty());
        FUZZ_ASSERT(d.fixId.isEmpty() && d.headerNames.isEmpty());
        return;
    }
    FUZZ_ASSERT(error.isEmpty());
    for (const PlotDataBlock &b : d.blocks) {
        checkTable(b.data, QString());
        FUZZ_ASSERT(!b.data.columns.empty() && !b.data.columns.front().empty()); // every block has a row
    }
}

// The byte readers and the text readers agree.
inline bool sameTable(const PlotData &a, const PlotData &b)
{
    if (a.names != b.names || a.columns.size() != b.columns.size()) return false;
    for (std::size_t c = 0; c < a.columns.size(); ++c) {
        if (a.columns[c].size() != b.columns[c].size()) return false;
        for (std::size_t r = 0; r < a.columns[c].size(); ++r) {
            const double x = a.columns[c][r], y = b.columns[c][r];
            if (!(x == y || (std::isnan(x) && std::isnan(y)))) return false;
        }
    }
    return true;
}

// One input for a line-based reader: an error text or a consistent table, the same
// from bytes and from text; a short field is a number exactly when QString::toDouble
// accepts it.
template <typename FromBytes, typename FromText>
int fuzzLineReader(const uint8_t *data, size_t size, FromBytes fromBytes, FromText fromText)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QString error, textError;
    const PlotData d = fromBytes(bytes, &error);
    checkTable(d, error);
    const QString text = QString::fromUtf8(bytes);
    FUZZ_ASSERT(sameTable(d, fromText(text, &textError)));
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
