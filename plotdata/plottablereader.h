// What the line-based table readers share: sizing the columns ahead of the rows,
// the common reader of rows into a table, and running a reader over a text or a
// file. Headless.
#pragma once

#include "plotdata/plotdata.h"
#include "plotdata/plotfields.h"
#include "plotdata/plotfile.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFileInfo>
#include <QString>
#include <atomic>
#include <vector>

namespace plotparse {

// The number of lines of a text or file, estimated from windows spread evenly through
// it rather than from its head, so that a table whose first rows are longer (or
// shorter) than the rest is sized by all of them. Small texts are counted whole; 0
// when nothing can be told (no line end seen, or a file that cannot be read).
qint64 estimateLines(QByteArrayView text);
qint64 estimateFileLines(const QString &path);

// Room in a table's columns for the rows still to come: at the first row, from the
// estimated line count when there is one, so that the columns are sized once;
// afterwards from the density of the rows so far and the bytes left of the expected
// size. Columns are not copied at every doubling, and never get room for more rows
// than the bytes can hold (a row of w numbers takes at least 2w bytes), however wide
// a first row is.
class RowRoom
{
public:
    explicit RowRoom(qint64 expectedBytes, qint64 expectedLines = 0)
        : total(expectedBytes), lines(expectedLines)
    {}
    // Every line read, before its row, if any, is appended.
    void advance(qsizetype lineBytes)
    {
        last = lineBytes + 1;
        done += last;
        ++linesDone;
    }
    // Room for one more row in every column.
    void beforeAppend(PlotData &data);
    // Gives back what a finished table holds beyond a few per cent.
    static void trim(PlotData &data);

private:
    qint64 total = 0, done = 0, last = 0, start = -1;
    qint64 lines = 0, linesDone = 0;
};

// What the line readers share: the bytes seen so far size the columns, the first kept
// row fixes the width, and only rows of that width are kept.
class TableReader
{
public:
    // expectedBytes and expectedLines size the columns ahead of the rows; the path is
    // named in the refusal of a table too wide.
    TableReader(qint64 expectedBytes, qint64 expectedLines, const QString &path)
        : room(expectedBytes, expectedLines), path(path)
    {}

protected:
    // The line without its end (and without a leading byte-order mark), counted.
    QByteArrayView take(QByteArrayView raw)
    {
        room.advance(raw.size());
        return normalizedLine(raw, buffer);
    }

    // Fixes the width at the first kept row; false, and the table refused, past the limit.
    bool fixWidth(std::size_t fields)
    {
        if (fields > std::size_t(maxPlotColumns)) {
            tooWide = true;
            return false;
        }
        width = fields;
        return true;
    }

    void keep(const std::vector<double> &values)
    {
        if (values.size() != width) return;
        room.beforeAppend(data);
        data.appendRow(values);
    }

    PlotData finish(QString *error, bool found, const QString &notFound)
    {
        if (tooWide) {
            fail(error, tooWideText(path));
            return PlotData();
        }
        if (!found) {
            fail(error, notFound);
            return PlotData();
        }
        RowRoom::trim(data);
        return std::move(data);
    }

    RowRoom room;
    QString path; // named in the refusal of a table too wide; empty for bytes alone
    PlotData data;
    std::size_t width = 0; // 0 until the first kept row
    bool tooWide = false;
    std::vector<double> row;

private:
    QByteArray buffer;
};

// Runs a reader (a TableReader with line() and result()) over the lines of a text.
template <class Reader>
PlotData readTable(QByteArrayView text, QString *error, const QString &path = QString())
{
    Reader reader(text.size(), estimateLines(text), path);
    bool more = true;
    forEachLine(text, [&](QByteArrayView raw) {
        if (more) more = reader.line(raw);
    });
    return reader.result(error);
}

// Runs a reader over the lines of a file, read line by line.
template <class Reader>
PlotData streamTable(const QString &path, QString *error, const std::atomic_bool *cancel)
{
    Reader reader(QFileInfo(path).size(), estimateFileLines(path), path);
    if (!streamPlotLines(
            path, [&](QByteArrayView raw) { return reader.line(raw); }, error, PlotReadLimits(),
            cancel))
        return PlotData();
    return reader.result(error);
}

} // namespace plotparse
