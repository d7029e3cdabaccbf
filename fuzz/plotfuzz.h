// Shared by the data-reader fuzz targets: a reader gives either an error text or a
// table whose names and columns agree in count and whose columns are all as long.
#pragma once

#include "fuzzsupport.h"
#include "plotdata/plotblockdata.h"
#include "plotdata/plotfields.h"
#include "plotdata/plotreaders.h"

#include <cmath>
#include <cstdint>
#include <vector>

inline void checkTable(const PlotData &d, const QString &error)
{
    if (d.columns.empty()) {
        FUZZ_ASSERT(d.names.isEmpty());
        FUZZ_ASSERT(!error.isEmpty());
        return;
    }
    FUZZ_ASSERT(error.isEmpty());
    FUZZ_ASSERT(d.columns.size() <= std::size_t(maxPlotColumns));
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

inline QByteArray byteOrderMark()
{
    return QByteArrayLiteral("\xEF\xBB\xBF");
}

// Shapes too large for a seed file, for a format whose rows are the fields joined by
// sep between before and after, under a head: a wide first row over many short
// lines, and millions of fields on one line. Each target runs them once as it starts,
// so that the suite's short fixed-seed runs always reach them.
inline std::vector<QByteArray> largeShapes(const QByteArray &head, const QByteArray &sep, const QByteArray &before,
                                           const QByteArray &after)
{
    const auto row = [&](qsizetype fields) {
        QByteArray line = before;
        line.reserve(line.size() + fields * (sep.size() + 1) + after.size() + 1);
        for (qsizetype i = 0; i < fields; ++i) {
            if (i) line += sep;
            line += char('0' + i % 10);
        }
        return line + after + '\n';
    };
    return {head + row(maxPlotColumns - 1) + (before + "1" + after + '\n').repeated(200000),
            head + row(maxPlotColumns + 1) + (before + "1" + after + '\n').repeated(200000),
            head + row(2000000) + row(2)};
}

// Feeds the large shapes to a target's own entry point.
template <typename Entry> void runLargeShapes(Entry entry, const std::vector<QByteArray> &shapes)
{
    for (const QByteArray &s : shapes)
        entry(reinterpret_cast<const uint8_t *>(s.constData()), std::size_t(s.size()));
}

// One leading byte-order mark changes nothing a block reader finds.
template <typename Parse> void checkBlocksIgnoreMark(const QByteArray &bytes, const PlotBlockData &d, Parse parse)
{
    if (bytes.startsWith(byteOrderMark())) return;
    const PlotBlockData marked = parse(byteOrderMark() + bytes);
    FUZZ_ASSERT(marked.blocks.size() == d.blocks.size() && marked.fixId == d.fixId && marked.kind == d.kind &&
                marked.headerNames == d.headerNames);
    for (std::size_t i = 0; i < d.blocks.size(); ++i)
        FUZZ_ASSERT(sameTable(marked.blocks[i].data, d.blocks[i].data));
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
    // One leading byte-order mark changes nothing.
    if (!bytes.startsWith(byteOrderMark())) {
        QString markError;
        FUZZ_ASSERT(sameTable(d, fromBytes(byteOrderMark() + bytes, &markError)));
        FUZZ_ASSERT(error == markError);
    }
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
