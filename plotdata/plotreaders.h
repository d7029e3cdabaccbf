// Readers of data files into column tables: CSV, whitespace columns with '#' comment
// headers, YAML in the layout of the engine's thermodynamic output (list rows or
// key-value rows) and JSON (an array of rows or an object of columns). Headless.
//
// The readers are lenient: lines and rows that do not fit are skipped silently; they
// fail (empty table, *error set when error is not null) only when nothing usable is
// left. On success *error is left as it was. Numbers are read as QString::toDouble
// reads them ('.' decimal point, inf and nan in any case), but on the file's bytes.
#pragma once

#include "plotdata/plotdata.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <atomic>
#include <cstring>
#include <functional>
#include <vector>

// Limits of a data file read into memory: the whole file, and one line of the
// line-based formats (a file that looks like JSON is exempt from the line limit).
struct PlotReadLimits {
    qint64 fileBytes = qint64(512) << 20;
    qint64 lineBytes = qint64(64) << 20;
};

// The widest table a reader accepts: a wider one is refused with tooWideText(path)
// (the path left out by the readers of bytes, which have none), and no reader splits
// more than one field beyond it on any line.
constexpr int maxPlotColumns = 5000;
QString tooWideText(const QString &path = QString());

// Reads a user's data file: refuses what is not a regular file, and what reports a
// size above the limit before reading it; stops with a message as soon as the file
// (one that grows while read) or one line passes its limit, without reading on. A
// missing file gives "cannot open file: <path>". False with *error set on failure.
// A reader given `cancel` looks at it before every piece it reads and stops, false
// with cancelledText(path), once it is set (from another thread).
bool readPlotFile(const QString &path, QByteArray *bytes, QString *error,
                  const PlotReadLimits &limits = PlotReadLimits(),
                  const std::atomic_bool *cancel = nullptr);
QString cancelledText(const QString &path); // "reading was cancelled: <path>"

// Reads a user's data file as readPlotFile does, line by line: each line (ended by
// "\n", "\r\n" or a lone "\r", untrimmed, a leading byte-order mark dropped) goes to `line` as soon
// as it is whole, and the file is never held whole. Reading stops early, successfully, when `line`
// returns false.
bool streamPlotLines(const QString &path, const std::function<bool(QByteArrayView)> &line,
                     QString *error, const PlotReadLimits &limits = PlotReadLimits(),
                     const std::atomic_bool *cancel = nullptr);

// Reads a data file and picks the reader by suffix (csv, json, yaml, yml, in any
// case) or, for other suffixes, by content: a YAML keywords line or key-value row,
// else JSON when the text starts with '[' or '{', else whitespace columns. One
// leading UTF-8 byte-order mark is skipped, here and by every byte reader. The line
// readers take the file line by line (JSON is parsed whole), so that memory holds
// the table and not the file as well. Cancelled as readPlotFile is.
PlotData loadPlotData(const QString &path, QString *error,
                      const std::atomic_bool *cancel = nullptr);
// The same choice and reading on the bytes of a file already read; the path only
// gives the suffix.
PlotData decodePlotData(const QString &path, const QByteArray &bytes, QString *error);

PlotData parsePlotCsv(const QString &text, QString *error);
PlotData parsePlotWhitespace(const QString &text, QString *error);
PlotData parsePlotYaml(const QString &text, QString *error);
PlotData parsePlotJson(const QByteArray &bytes, QString *error);

// The same readers on UTF-8 bytes, without decoding the whole text. They skip one
// leading byte-order mark, as decoding the text would have.
PlotData parsePlotCsvBytes(QByteArrayView text, QString *error);
PlotData parsePlotWhitespaceBytes(QByteArrayView text, QString *error);
PlotData parsePlotYamlBytes(QByteArrayView text, QString *error);

// Trims; removes one pair of matching '"' or '\'' around what remains; trims again.
QString unquote(QString s);
// The text between the first '[' and the last ']'; empty when there is no such pair.
QString bracketContents(const QString &s);
// True when some line of the text (ended as the readers end lines), trimmed, starts
// with the prefix.
bool anyLineStartsWith(const QString &text, QLatin1String prefix);
// "\s+", built once.
const QRegularExpression &whitespaceRe();
// Splits at runs of white space and parses every field. False at the first field
// that is not a number (values then hold the fields before it); otherwise true when
// at least one value was read.
bool numericFields(QStringView line, std::vector<double> &values);

// Building blocks shared with the block-file readers.
namespace plotparse {
// The bytes after one leading UTF-8 byte-order mark, if there is one.
QByteArrayView withoutByteOrderMark(QByteArrayView text);
// One field, already trimmed, as QString::toDouble accepts it.
bool parseNumber(const char *begin, const char *end, double &value);
// numericFields on one line of UTF-8 bytes. Stops after maxPlotColumns + 1 values,
// so that a row too wide to read costs no more than that.
bool numericFields(QByteArrayView line, std::vector<double> &values);
// Trims ASCII white space.
QByteArrayView trimmed(QByteArrayView line);
// The line trimmed as QString::trimmed would trim it, with every Unicode white-space
// character inside replaced by one blank, so that byte-wise splitting and trimming
// agree with the text rules. Uses buffer only for lines that hold non-ASCII bytes.
QByteArrayView normalizedLine(QByteArrayView line, QByteArray &buffer);
// Length in bytes of the UTF-8 white-space character (as QChar::isSpace) at p, 0 if none.
int spaceLength(const char *p, const char *end);
// Finds the ends of lines in one range of bytes: "\n", "\r\n" and a lone "\r" (classic
// line ends) each end a line. The next "\n" is kept between calls, so that a text of
// lone carriage returns is scanned once, not once per line.
class LineEnds
{
public:
    // The end of the line that starts at p: its '\r' or '\n', or end when it has none.
    const char *find(const char *p, const char *end)
    {
        if (!lf || lf < p) {
            const void *nl = std::memchr(p, '\n', std::size_t(end - p));
            lf = nl ? static_cast<const char *>(nl) : end;
        }
        const void *cr = std::memchr(p, '\r', std::size_t(lf - p));
        return cr ? static_cast<const char *>(cr) : lf;
    }
    // The start of the line after a line end found by find(); "\r\n" is one end.
    static const char *next(const char *stop, const char *end)
    {
        return *stop == '\r' && end - stop > 1 && stop[1] == '\n' ? stop + 2 : stop + 1;
    }

private:
    const char *lf = nullptr; // the next '\n' at or after the last p, or end
};

// Calls f(line) for every line of the text, ended as LineEnds ends it, untrimmed.
template <class F> void forEachLine(QByteArrayView text, F &&f)
{
    const char *p = text.data();
    const char *end = p + text.size();
    LineEnds ends;
    while (p < end) {
        const char *stop = ends.find(p, end);
        f(QByteArrayView(p, stop - p));
        if (stop == end) break;
        p = LineEnds::next(stop, end);
    }
    // "a\n" holds the lines "a" and ""; the empty last line never matters to a reader.
}

// What the choice of a reader looks at, line by line up to the first keywords line.
struct Sniff {
    bool keywords = false;  // a line starts with "keywords:" (trimmed)
    bool yamlTable = false; // ... or a YAML key-value row comes first
    char first = 0;         // the first character that is not white space, 0 if none
    QByteArray buffer;
    // False once no later line can change the choice.
    bool line(QByteArrayView raw);
    bool looksLikeJson() const { return first == '[' || first == '{'; }
};
Sniff sniffBytes(QByteArrayView text);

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
} // namespace plotparse
