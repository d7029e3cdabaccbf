// Lines and fields of data files, on UTF-8 bytes and on decoded text: what every
// reader, the table readers and the block readers alike, splits its input with.
// Numbers are read as QString::toDouble reads them ('.' decimal point, inf and nan in
// any case), but on the file's bytes. Headless.
#pragma once

#include "plotdata/plotlimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QLatin1String>
#include <QRegularExpression>
#include <QString>
#include <QStringView>
#include <cstring>
#include <vector>

// Trims; removes one pair of matching '"' or '\'' around what remains; trims again.
QString unquote(QString s);
// The text between the first '[' and the last ']'; empty when there is no such pair.
QString bracketContents(const QString &s);
// "\s+", built once.
const QRegularExpression &whitespaceRe();
// Splits at runs of white space and parses every field. False at the first field
// that is not a number (values then hold the fields before it); otherwise true when
// at least one value was read.
bool numericFields(QStringView line, std::vector<double> &values);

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
// The first non-space character of the text (Unicode white space skipped), or 0.
char firstNonSpace(QByteArrayView text);
inline bool startsWith(QByteArrayView s, const char *prefix)
{
    return s.startsWith(QByteArrayView(prefix));
}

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

} // namespace plotparse
