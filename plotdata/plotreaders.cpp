#include "plotdata/plotreaders.h"

#include "core/userfile.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace plotparse {

namespace {
bool isAsciiSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool equalsNoCase3(const char *p, const char *word)
{
    for (int i = 0; i < 3; ++i)
        if ((p[i] | 0x20) != word[i]) return false;
    return true;
}
} // namespace

QByteArrayView withoutByteOrderMark(QByteArrayView text)
{
    return text.startsWith(QByteArrayView("\xEF\xBB\xBF")) ? text.sliced(3) : text;
}

bool parseNumber(const char *begin, const char *end, double &value)
{
    const char *p = begin;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    if (end - p == 3) {
        if (equalsNoCase3(p, "inf")) {
            value = negative ? -std::numeric_limits<double>::infinity()
                             : std::numeric_limits<double>::infinity();
            return true;
        }
        if (equalsNoCase3(p, "nan")) {
            // QString::toDouble takes no sign on nan.
            if (p != begin) return false;
            value = std::numeric_limits<double>::quiet_NaN();
            return true;
        }
    }
    if (p == end || !((*p >= '0' && *p <= '9') || *p == '.')) return false;
    double v = 0.0;
    const auto r = std::from_chars(p, end, v, std::chars_format::general);
    // Overflow and underflow are refused, as QString::toDouble refuses them.
    if (r.ec != std::errc() || r.ptr != end) return false;
    value = negative ? -v : v;
    return true;
}

QByteArrayView trimmed(QByteArrayView line)
{
    const char *b = line.data();
    const char *e = b + line.size();
    while (b < e && isAsciiSpace(*b)) ++b;
    while (e > b && isAsciiSpace(e[-1])) --e;
    return QByteArrayView(b, e - b);
}

int spaceLength(const char *p, const char *end)
{
    const auto u = [](char c) { return static_cast<unsigned char>(c); };
    const qsizetype n = end - p;
    if (n >= 2 && u(p[0]) == 0xC2 && (u(p[1]) == 0x85 || u(p[1]) == 0xA0)) return 2;
    if (n < 3) return 0;
    const unsigned a = u(p[0]), b = u(p[1]), c = u(p[2]);
    if (a == 0xE1 && b == 0x9A && c == 0x80) return 3;
    if (a == 0xE2 && b == 0x80 && (c <= 0x8A || c == 0xA8 || c == 0xA9 || c == 0xAF) && c >= 0x80)
        return 3;
    if (a == 0xE2 && b == 0x81 && c == 0x9F) return 3;
    if (a == 0xE3 && b == 0x80 && c == 0x80) return 3;
    return 0;
}

QByteArrayView normalizedLine(QByteArrayView line, QByteArray &buffer)
{
    const char *p = line.data();
    const char *end = p + line.size();
    const char *q = p;
    while (q < end && static_cast<unsigned char>(*q) < 0x80) ++q;
    if (q == end) return trimmed(line);
    buffer.clear();
    buffer.reserve(line.size());
    buffer.append(p, q - p);
    while (q < end) {
        const int len = spaceLength(q, end);
        if (len) {
            buffer.append(' ');
            q += len;
        } else {
            buffer.append(*q++);
        }
    }
    return trimmed(buffer);
}

bool numericFields(QByteArrayView line, std::vector<double> &values)
{
    values.clear();
    const char *p = line.data();
    const char *end = p + line.size();
    while (true) {
        while (p < end && isAsciiSpace(*p)) ++p;
        if (p == end) break;
        const char *start = p;
        while (p < end && !isAsciiSpace(*p)) ++p;
        double v;
        if (!parseNumber(start, p, v)) return false;
        values.push_back(v);
        if (values.size() > std::size_t(maxPlotColumns)) break;
    }
    return !values.empty();
}

} // namespace plotparse

using namespace plotparse;

namespace {

void fail(QString *error, const QString &text)
{
    if (error) *error = text;
}

// The first non-space character of the text (Unicode white space skipped), or 0.
char firstNonSpace(QByteArrayView text)
{
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        if (*p == ' ' || (*p >= '\t' && *p <= '\r')) {
            ++p;
            continue;
        }
        const int len = spaceLength(p, end);
        if (!len) return *p;
        p += len;
    }
    return 0;
}

// Fields of a line split at ',' and trimmed, parsed into row; false when one is not a
// number. With skipEmpty, empty fields are left out (YAML list rows). Stops after
// maxPlotColumns + 1 fields.
bool commaRow(QByteArrayView line, std::vector<double> &row, bool skipEmpty, qsizetype *fields)
{
    row.clear();
    const char *p = line.data();
    const char *end = p + line.size();
    qsizetype count = 0;
    bool numeric = true;
    while (true) {
        const void *comma = std::memchr(p, ',', std::size_t(end - p));
        const char *stop = comma ? static_cast<const char *>(comma) : end;
        const QByteArrayView field = trimmed(QByteArrayView(p, stop - p));
        ++count;
        if (!(skipEmpty && field.isEmpty()) && numeric) {
            double v;
            if (parseNumber(field.data(), field.data() + field.size(), v)) row.push_back(v);
            else numeric = false;
        }
        if (!comma || count > maxPlotColumns || row.size() > std::size_t(maxPlotColumns)) break;
        p = stop + 1;
    }
    if (fields) *fields = count;
    return numeric;
}

// The bytes between the first '[' and the last ']'; empty when there is no such pair.
QByteArrayView bracketBytes(QByteArrayView s)
{
    const qsizetype open = s.indexOf('[');
    const qsizetype close = s.lastIndexOf(']');
    if (open < 0 || close < 0 || close <= open) return QByteArrayView();
    return s.sliced(open + 1, close - open - 1);
}

bool startsWith(QByteArrayView s, const char *prefix)
{
    return s.startsWith(QByteArrayView(prefix));
}

bool isYamlKeyValueLine(QByteArrayView t)
{
    return startsWith(t, "- {") && t.endsWith('}') && t.contains(':');
}

// Keys of a keywords line: its bracket contents split at ',', unquoted, empty ones left out.
QStringList keywordList(const QString &line)
{
    QStringList keys;
    // More names than a table may have columns can name no table.
    if (line.count(QLatin1Char(',')) >= maxPlotColumns) return keys;
    for (const QString &entry : bracketContents(line).split(QLatin1Char(','))) {
        const QString key = unquote(entry);
        if (!key.isEmpty()) keys.append(key);
    }
    return keys;
}

// One key-value row such as "- {Step: 0, Temp: 1.5}". Its values are placed in the
// order of the known keys when the row's keys are those keys; a row with any other
// key set is dropped, so that a reordered row never lands in the wrong columns.
// Builds the keys from the row when none are known yet.
bool keyValueRow(const QString &line, QStringList &keys, int &keyCount, std::vector<double> &row)
{
    row.clear();
    QString inner = line.mid(1).trimmed();
    inner = inner.mid(1, inner.size() - 2).trimmed();
    const QStringList entries = inner.split(QLatin1Char(','));
    if (keys.isEmpty()) {
        for (const QString &entry : entries) {
            const qsizetype colon = entry.indexOf(QLatin1Char(':'));
            if (entry.trimmed().isEmpty() || colon < 0) {
                keys.clear();
                return false;
            }
            const QString key = entry.left(colon).trimmed();
            if (!key.isEmpty()) keys.append(key);
        }
        keyCount = int(keys.size());
    }
    if (keyCount < 1) return false;
    QStringList rowKeys;
    std::vector<double> values;
    for (const QString &entry : entries) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (entry.trimmed().isEmpty() || colon < 0) return false;
        bool ok = false;
        const double v = QStringView(entry).mid(colon + 1).trimmed().toDouble(&ok);
        if (!ok) return false;
        rowKeys.append(entry.left(colon).trimmed());
        values.push_back(v);
    }
    if (rowKeys.size() != keys.size()) return false;
    std::vector<bool> used(values.size(), false);
    for (const QString &key : keys) {
        qsizetype found = -1;
        for (qsizetype i = 0; i < rowKeys.size() && found < 0; ++i)
            if (!used[std::size_t(i)] && rowKeys[i] == key) found = i;
        if (found < 0) return false;
        used[std::size_t(found)] = true;
        row.push_back(values[std::size_t(found)]);
    }
    return !row.empty();
}

} // namespace

// ---- shared small functions

QString tooWideText(const QString &path)
{
    const QString text = QStringLiteral("the table has more than %1 columns, more than can be read")
                             .arg(maxPlotColumns);
    return path.isEmpty() ? text : text + QStringLiteral(": ") + path;
}

QString unquote(QString s)
{
    s = s.trimmed();
    if (s.size() >= 2 && s.front() == s.back() &&
        (s.front() == QLatin1Char('"') || s.front() == QLatin1Char('\'')))
        s = s.mid(1, s.size() - 2);
    return s.trimmed();
}

QString bracketContents(const QString &s)
{
    const qsizetype open = s.indexOf(QLatin1Char('['));
    const qsizetype close = s.lastIndexOf(QLatin1Char(']'));
    if (open < 0 || close < 0 || close <= open) return QString();
    return s.mid(open + 1, close - open - 1);
}

bool anyLineStartsWith(const QString &text, QLatin1String prefix)
{
    const QByteArray bytes = text.toUtf8();
    bool found = false;
    forEachLine(bytes, [&](QByteArrayView line) {
        found = found || QString::fromUtf8(line).trimmed().startsWith(prefix);
    });
    return found;
}

const QRegularExpression &whitespaceRe()
{
    static const QRegularExpression re(QStringLiteral("\\s+"));
    return re;
}

bool numericFields(QStringView line, std::vector<double> &values)
{
    values.clear();
    qsizetype i = 0;
    const qsizetype n = line.size();
    while (true) {
        while (i < n && line[i].isSpace()) ++i;
        if (i == n) break;
        const qsizetype start = i;
        while (i < n && !line[i].isSpace()) ++i;
        bool ok = false;
        const double v = line.mid(start, i - start).toDouble(&ok);
        if (!ok) return false;
        values.push_back(v);
    }
    return !values.empty();
}

// ---- reading a file

namespace {

QString mib(qint64 n)
{
    return QString::number(double(n) / (1 << 20), 'g', 4);
}

QString tooLargeText(const QString &path, const PlotReadLimits &limits)
{
    return QStringLiteral("file is larger than %1 MiB: %2").arg(mib(limits.fileBytes), path);
}

QString longLineText(const QString &path, const PlotReadLimits &limits)
{
    return QStringLiteral("a line is longer than %1 MiB: %2").arg(mib(limits.lineBytes), path);
}

// Opens a user's data file: what is not a regular file, or reports a size above the
// limit, is refused before a byte is read (a file that grows while read is stopped by
// the readers' own count). A missing file is one the readers cannot open; special
// files say what they are.
bool openPlotFile(const QString &path, QFile &file, const PlotReadLimits &limits, QString *error)
{
    const QString problem = userFileProblem(path);
    if (!problem.isEmpty() && QFileInfo::exists(path)) {
        fail(error, problem);
        return false;
    }
    file.setFileName(path);
    if (!problem.isEmpty() || !file.open(QIODevice::ReadOnly)) {
        fail(error, QStringLiteral("cannot open file: %1").arg(path));
        return false;
    }
    if (file.size() > limits.fileBytes) {
        fail(error, tooLargeText(path, limits));
        return false;
    }
    return true;
}

bool isJsonSuffix(const QString &path)
{
    return QFileInfo(path).suffix().toLower() == QLatin1String("json");
}

} // namespace

QString cancelledText(const QString &path)
{
    return QStringLiteral("reading was cancelled: %1").arg(path);
}

namespace {
bool cancelled(const QString &path, const std::atomic_bool *cancel, QString *error)
{
    if (!cancel || !cancel->load(std::memory_order_relaxed)) return false;
    fail(error, cancelledText(path));
    return true;
}
} // namespace

bool readPlotFile(const QString &path, QByteArray *bytes, QString *error,
                  const PlotReadLimits &limits, const std::atomic_bool *cancel)
{
    bytes->clear();
    QFile file;
    if (!openPlotFile(path, file, limits, error)) return false;
    const bool json = isJsonSuffix(path);
    // Reserve what the file reports (within the limit), so growing never doubles memory.
    bytes->reserve(qsizetype(qBound(qint64(0), file.size(), limits.fileBytes) + 1));
    bool lineCheck = !json;
    bool decided = json;
    qint64 lineLength = 0;
    const qint64 chunk = qint64(4) << 20;
    while (true) {
        const qint64 room = limits.fileBytes + 1 - bytes->size();
        if (room <= 0) break;
        if (cancelled(path, cancel, error)) {
            bytes->clear();
            bytes->squeeze();
            return false;
        }
        const qsizetype before = bytes->size();
        QByteArray part = file.read(qMin(chunk, room));
        if (part.isEmpty()) {
            if (file.error() != QFileDevice::NoError) {
                fail(error, QStringLiteral("cannot read file: %1 (%2)").arg(path, file.errorString()));
                bytes->clear();
                return false;
            }
            break;
        }
        bytes->append(part);
        part.clear();
        if (!decided) {
            // A text that starts like JSON may well be one long line.
            const char first = firstNonSpace(withoutByteOrderMark(*bytes));
            if (first) {
                decided = true;
                lineCheck = first != '[' && first != '{';
            }
        }
        if (lineCheck) {
            const char *p = bytes->constData() + before;
            const char *end = bytes->constData() + bytes->size();
            LineEnds ends;
            while (p < end) {
                const char *stop = ends.find(p, end);
                lineLength += stop - p;
                if (stop == end || lineLength > limits.lineBytes) break;
                lineLength = 0;
                // "\r\n" counts as two ends here: the empty line between is no longer.
                p = stop + 1;
            }
            if (lineLength > limits.lineBytes) {
                fail(error, longLineText(path, limits));
                bytes->clear();
                bytes->squeeze();
                return false;
            }
        }
    }
    if (bytes->size() > limits.fileBytes) {
        fail(error, tooLargeText(path, limits));
        bytes->clear();
        bytes->squeeze();
        return false;
    }
    return true;
}

bool streamPlotLines(const QString &path, const std::function<bool(QByteArrayView)> &line,
                     QString *error, const PlotReadLimits &limits, const std::atomic_bool *cancel)
{
    QFile file;
    if (!openPlotFile(path, file, limits, error)) return false;
    const qsizetype chunk = qsizetype(1) << 20;
    QByteArray buffer(chunk, Qt::Uninitialized);
    qsizetype kept = 0; // an unfinished line at the front of the buffer
    qint64 total = 0;
    bool start = true;
    bool lineCheck = true, decided = false;
    while (true) {
        if (cancelled(path, cancel, error)) return false;
        if (buffer.size() - kept < chunk / 2) buffer.resize(std::max(buffer.size() * 2, kept + chunk));
        const qint64 want = std::min<qint64>(buffer.size() - kept, limits.fileBytes + 1 - total);
        const qint64 n = file.read(buffer.data() + kept, want);
        if (n < 0) {
            fail(error, QStringLiteral("cannot read file: %1 (%2)").arg(path, file.errorString()));
            return false;
        }
        total += n;
        if (total > limits.fileBytes) {
            fail(error, tooLargeText(path, limits));
            return false;
        }
        const char *p = buffer.constData();
        const char *end = p + kept + n;
        if (start) {
            start = false;
            p = withoutByteOrderMark(QByteArrayView(p, end - p)).data();
        }
        if (!decided) {
            // A text that starts like JSON may well be one long line.
            const char first = firstNonSpace(QByteArrayView(p, end - p));
            if (first) {
                decided = true;
                lineCheck = first != '[' && first != '{';
            }
        }
        LineEnds ends;
        while (p < end) {
            const char *stop = ends.find(p, end);
            // A '\r' last in what was read may be the first half of "\r\n".
            if (stop == end || (stop + 1 == end && *stop == '\r' && n != 0)) break;
            if (lineCheck && stop - p > limits.lineBytes) {
                fail(error, longLineText(path, limits));
                return false;
            }
            if (!line(QByteArrayView(p, stop - p))) return true;
            p = LineEnds::next(stop, end);
        }
        kept = end - p;
        if (lineCheck && kept > limits.lineBytes) {
            fail(error, longLineText(path, limits));
            return false;
        }
        if (n == 0) {
            if (kept > 0) line(QByteArrayView(p, kept));
            return true;
        }
        std::memmove(buffer.data(), p, std::size_t(kept));
    }
}

// ---- choosing the reader

namespace {

enum class TableKind { Csv, Whitespace, Yaml, Json };

// The reader by suffix, else by content (the sniff may be empty for the suffixes).
TableKind tableKind(const QString &path, const Sniff &sniff)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv")) return TableKind::Csv;
    if (suffix == QLatin1String("json")) return TableKind::Json;
    if (suffix == QLatin1String("yaml") || suffix == QLatin1String("yml")) return TableKind::Yaml;
    if (sniff.yamlTable) return TableKind::Yaml;
    if (sniff.looksLikeJson()) return TableKind::Json;
    return TableKind::Whitespace;
}

bool needsSniff(const QString &path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    return suffix != QLatin1String("csv") && suffix != QLatin1String("json") && suffix != QLatin1String("yaml") &&
           suffix != QLatin1String("yml");
}

} // namespace

namespace plotparse {

bool Sniff::line(QByteArrayView raw)
{
    if (!first) first = firstNonSpace(raw);
    const QByteArrayView t = normalizedLine(raw, buffer);
    keywords = startsWith(t, "keywords:");
    if (!yamlTable) yamlTable = keywords || isYamlKeyValueLine(t);
    return !keywords;
}

Sniff sniffBytes(QByteArrayView text)
{
    Sniff s;
    bool more = true;
    forEachLine(text, [&](QByteArrayView raw) {
        if (more) more = s.line(raw);
    });
    return s;
}

} // namespace plotparse

// ---- the line readers

namespace plotparse {

void RowRoom::beforeAppend(PlotData &data)
{
    if (data.columns.empty()) return;
    const std::size_t rows = data.columns.front().size();
    if (rows < data.columns.front().capacity()) return;
    if (start < 0) start = done - last;
    const std::size_t width = data.columns.size();
    const qint64 remaining = std::max<qint64>(0, total - done);
    // A row of w numbers takes 2w bytes or more: never room for more than that, so a
    // wide first row over many short lines asks for little.
    const std::size_t most = 1 + std::size_t(remaining + 1) / (2 * width);
    std::size_t more = std::min<std::size_t>(1024, most);
    if (rows == 0 && lines > 0) {
        // Every line still to come may be a row: one step, sized by the whole file.
        const qint64 left = std::max<qint64>(0, lines - linesDone) + 1;
        more = std::min(most, std::size_t(double(left) * (1.0 + 1.0 / 64) + 64));
    } else if (rows >= 1024) {
        // The rows to come at the density of the rows so far, with a small margin.
        // Growing in one step matters: every step copies the columns and leaves
        // their old room behind in the heap.
        const double perRow = double(std::max<qint64>(1, done - last - start)) / double(rows);
        const double expected = double(remaining) / perRow;
        more = std::min(most, 1 + std::size_t(expected * (1.0 + 1.0 / 64) + 64));
    }
    // A file that grew past its size, or rows shorter than before: grow by a share.
    more = std::max(more, rows / 16 + 1);
    for (auto &column : data.columns)
        column.reserve(rows + more);
}

namespace {
// The line ends in one window of a text ("\r\n" is one): over windows spread evenly
// through a text, line ends per byte of window is line ends per byte of the text.
qint64 countLineEnds(QByteArrayView window)
{
    const char *p = window.data();
    const char *end = p + window.size();
    qint64 n = 0;
    for (; p < end; ++p) n += *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] != '\n'));
    return n;
}

constexpr int sampleWindows = 16;
constexpr qint64 sampleWindowBytes = qint64(64) << 10;

qint64 linesFromSample(qint64 size, qint64 bytes, qint64 ends)
{
    if (ends == 0 || bytes == 0) return 0;
    return qint64(double(size) * double(ends) / double(bytes)) + 1; // the last line may have no end
}

// The start of window i of the text: the windows sit at the middles of equal parts,
// so that neither end of the file weighs more than the rest.
qint64 windowStart(qint64 size, int i)
{
    const qint64 middle = qint64((double(i) + 0.5) * double(size) / sampleWindows);
    return std::clamp<qint64>(middle - sampleWindowBytes / 2, 0, size - sampleWindowBytes);
}
} // namespace

qint64 estimateLines(QByteArrayView text)
{
    if (text.size() <= sampleWindows * sampleWindowBytes)
        return linesFromSample(text.size(), text.size(), countLineEnds(text));
    qint64 ends = 0;
    for (int i = 0; i < sampleWindows; ++i)
        ends += countLineEnds(text.sliced(windowStart(text.size(), i), sampleWindowBytes));
    return linesFromSample(text.size(), sampleWindows * sampleWindowBytes, ends);
}

qint64 estimateFileLines(const QString &path)
{
    // Only regular files: opening a pipe would wait for a writer.
    if (!userFileProblem(path).isEmpty()) return 0;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return 0;
    const qint64 size = file.size();
    // Small files are sized well enough by their rows as they come.
    if (size <= sampleWindows * sampleWindowBytes) return 0;
    QByteArray window(sampleWindowBytes, Qt::Uninitialized);
    qint64 bytes = 0, ends = 0;
    for (int i = 0; i < sampleWindows; ++i) {
        if (!file.seek(windowStart(size, i))) return 0;
        const qint64 n = file.read(window.data(), sampleWindowBytes);
        if (n <= 0) return 0;
        bytes += n;
        ends += countLineEnds(QByteArrayView(window.constData(), n));
    }
    return linesFromSample(size, bytes, ends);
}

void RowRoom::trim(PlotData &data)
{
    // Only room well beyond the estimate's margin: shrinking copies every column,
    // which costs more than a few per cent of room.
    for (auto &column : data.columns)
        if (column.capacity() > column.size() + column.size() / 8 + 64) column.shrink_to_fit();
}

} // namespace plotparse

namespace {

// What the line readers share: the bytes seen so far size the columns, the first kept
// row fixes the width, and only rows of that width are kept.
class TableReader
{
protected:
    TableReader(qint64 expectedBytes, qint64 expectedLines, const QString &path)
        : room(expectedBytes, expectedLines), path(path)
    {}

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

// Each reader takes the lines of a text one by one (false: nothing more to read) and
// then gives its table. expectedBytes sizes the columns ahead of the rows.
class CsvReader : TableReader
{
public:
    CsvReader(qint64 expectedBytes, qint64 expectedLines, const QString &path)
        : TableReader(expectedBytes, expectedLines, path)
    {}

    bool line(QByteArrayView raw)
    {
        const QByteArrayView line = take(raw);
        if (line.isEmpty()) return true;
        qsizetype fields = 0;
        const bool numeric = commaRow(line, row, false, &fields);
        if (width == 0) {
            if (!fixWidth(std::size_t(fields))) return false;
            if (numeric) {
                data.setColumnNames(genericColumnNames(int(fields)));
            } else {
                QStringList names;
                for (const QString &f : QString::fromUtf8(raw).trimmed().split(QLatin1Char(',')))
                    names.append(f.trimmed());
                data.setColumnNames(names);
                return true;
            }
        }
        if (numeric && std::size_t(fields) == width) keep(row);
        return true;
    }

    PlotData result(QString *error)
    {
        return finish(error, !data.columns.empty() && !data.columns.front().empty(),
                      QStringLiteral("no CSV data found"));
    }
};

class WhitespaceReader : TableReader
{
public:
    WhitespaceReader(qint64 expectedBytes, qint64 expectedLines, const QString &path)
        : TableReader(expectedBytes, expectedLines, path)
    {}

    bool line(QByteArrayView raw)
    {
        const QByteArrayView line = take(raw);
        if (line.isEmpty()) return true;
        if (line.front() == '#') {
            // Only the comment before the first numeric line names the columns.
            if (width == 0) latestComment = QString::fromUtf8(raw).trimmed().mid(1).trimmed();
            return true;
        }
        if (!plotparse::numericFields(line, row)) return true;
        if (width == 0) {
            if (!fixWidth(row.size())) return false;
            const QStringList words = latestComment.split(whitespaceRe(), Qt::SkipEmptyParts);
            data.setColumnNames(std::size_t(words.size()) == width ? words : genericColumnNames(int(width)));
        }
        keep(row);
        return true;
    }

    PlotData result(QString *error)
    {
        return finish(error, width != 0, QStringLiteral("no whitespace-separated data found"));
    }

private:
    QString latestComment;
};

class YamlReader : TableReader
{
public:
    YamlReader(qint64 expectedBytes, qint64 expectedLines, const QString &path)
        : TableReader(expectedBytes, expectedLines, path)
    {}

    bool line(QByteArrayView raw)
    {
        const QByteArrayView line = take(raw);
        if (startsWith(line, "keywords:")) {
            keys = keywordList(QString::fromUtf8(raw).trimmed());
            keyCount = int(keys.size());
            return true;
        }
        if (!startsWith(line, "-")) return true;
        const QByteArrayView inner = bracketBytes(line);
        bool kept = false;
        if (!inner.isEmpty()) {
            kept = commaRow(inner, row, true, nullptr) && !row.empty();
        } else {
            const QByteArrayView rest = trimmed(line.sliced(1));
            if (!rest.startsWith('{') || !rest.endsWith('}')) return true;
            if (rest.count(',') >= maxPlotColumns) {
                // Too wide to read: refused when it would fix the width, else skipped.
                tooWide = width == 0;
                return !tooWide;
            }
            kept = keyValueRow(QString::fromUtf8(raw).trimmed(), keys, keyCount, row);
        }
        if (!kept) return true;
        if (width == 0) {
            if (!fixWidth(row.size())) return false;
            data.columns.assign(width, {});
        }
        // Only rows as wide as the first kept row survive: they go straight into columns.
        keep(row);
        return true;
    }

    PlotData result(QString *error)
    {
        if (width != 0)
            data.names = keyCount >= 0 && std::size_t(keyCount) == width ? keys : genericColumnNames(int(width));
        return finish(error, width != 0, QStringLiteral("no YAML data found"));
    }

private:
    QStringList keys;
    int keyCount = -1;
};

template <class Reader>
PlotData readText(QByteArrayView text, QString *error, const QString &path = QString())
{
    Reader reader(text.size(), estimateLines(text), path);
    bool more = true;
    forEachLine(text, [&](QByteArrayView raw) {
        if (more) more = reader.line(raw);
    });
    return reader.result(error);
}

template <class Reader>
PlotData streamFile(const QString &path, QString *error, const std::atomic_bool *cancel)
{
    Reader reader(QFileInfo(path).size(), estimateFileLines(path), path);
    if (!streamPlotLines(
            path, [&](QByteArrayView raw) { return reader.line(raw); }, error, PlotReadLimits(),
            cancel))
        return PlotData();
    return reader.result(error);
}

} // namespace

namespace {
PlotData parseJson(const QByteArray &file, QString *error, const QString &path);
} // namespace

PlotData loadPlotData(const QString &path, QString *error, const std::atomic_bool *cancel)
{
    Sniff sniff;
    if (needsSniff(path)) {
        // Most such files are whitespace columns: they are read while the lines are
        // sniffed, and read again only when a YAML line turns up.
        WhitespaceReader reader(QFileInfo(path).size(), estimateFileLines(path), path);
        bool more = true;
        const bool read = streamPlotLines(
            path,
            [&](QByteArrayView raw) {
                sniff.line(raw);
                if (sniff.yamlTable) return false;
                if (sniff.looksLikeJson()) more = false;
                if (more) more = reader.line(raw);
                return true;
            },
            error, PlotReadLimits(), cancel);
        if (!read) return PlotData();
        if (!sniff.yamlTable && !sniff.looksLikeJson()) return reader.result(error);
    }
    switch (tableKind(path, sniff)) {
    case TableKind::Csv: return streamFile<CsvReader>(path, error, cancel);
    case TableKind::Yaml: return streamFile<YamlReader>(path, error, cancel);
    case TableKind::Whitespace: return streamFile<WhitespaceReader>(path, error, cancel);
    case TableKind::Json: break;
    }
    // JSON is parsed whole.
    QByteArray bytes;
    if (!readPlotFile(path, &bytes, error, PlotReadLimits(), cancel)) return PlotData();
    return parseJson(bytes, error, path);
}

PlotData decodePlotData(const QString &path, const QByteArray &file, QString *error)
{
    // Sniffed and read after the byte-order mark.
    const QByteArrayView text = withoutByteOrderMark(file);
    const Sniff sniff = needsSniff(path) ? sniffBytes(text) : Sniff();
    switch (tableKind(path, sniff)) {
    case TableKind::Csv: return readText<CsvReader>(text, error, path);
    case TableKind::Yaml: return readText<YamlReader>(text, error, path);
    case TableKind::Whitespace: return readText<WhitespaceReader>(text, error, path);
    case TableKind::Json: break;
    }
    return parseJson(file, error, path);
}

// ---- the readers on text

PlotData parsePlotCsvBytes(QByteArrayView text, QString *error)
{
    return readText<CsvReader>(withoutByteOrderMark(text), error);
}

// The text was decoded already, which took a leading mark away.
PlotData parsePlotCsv(const QString &text, QString *error)
{
    return readText<CsvReader>(text.toUtf8(), error);
}

PlotData parsePlotWhitespaceBytes(QByteArrayView text, QString *error)
{
    return readText<WhitespaceReader>(withoutByteOrderMark(text), error);
}

PlotData parsePlotWhitespace(const QString &text, QString *error)
{
    return readText<WhitespaceReader>(text.toUtf8(), error);
}

PlotData parsePlotYamlBytes(QByteArrayView text, QString *error)
{
    return readText<YamlReader>(withoutByteOrderMark(text), error);
}

PlotData parsePlotYaml(const QString &text, QString *error)
{
    return readText<YamlReader>(text.toUtf8(), error);
}

// ---- JSON

namespace {
PlotData parseJson(const QByteArray &file, QString *error, const QString &path)
{
    const QByteArrayView text = withoutByteOrderMark(file);
    const QByteArray bytes = text.size() == file.size() ? file : text.toByteArray();
    QJsonParseError parseError;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        fail(error, parseError.errorString());
        return PlotData();
    }
    PlotData data;
    if (doc.isArray()) {
        const QJsonArray rows = doc.array();
        if (rows.isEmpty() || !rows.first().isArray()) {
            fail(error, QStringLiteral("unsupported JSON array shape"));
            return PlotData();
        }
        const qsizetype width = rows.first().toArray().size();
        if (width < 1) {
            fail(error, QStringLiteral("no JSON rows found"));
            return PlotData();
        }
        if (width > maxPlotColumns) {
            fail(error, tooWideText(path));
            return PlotData();
        }
        data.setColumnNames(genericColumnNames(int(width)));
        std::vector<double> values;
        for (const QJsonValue &element : rows) {
            if (!element.isArray()) continue;
            const QJsonArray r = element.toArray();
            if (r.size() != width) continue;
            values.clear();
            for (const QJsonValue &v : r)
                values.push_back(v.toDouble(0));
            data.appendRow(values);
        }
        return data;
    }
    if (doc.isObject()) {
        const QJsonObject object = doc.object();
        if (object.size() > maxPlotColumns) {
            fail(error, tooWideText(path));
            return PlotData();
        }
        qsizetype length = -1;
        for (auto it = object.begin(); it != object.end(); ++it) {
            if (!it.value().isArray()) {
                fail(error, QStringLiteral("JSON object values must be arrays"));
                return PlotData();
            }
            const qsizetype n = it.value().toArray().size();
            if (length >= 0 && n != length) {
                fail(error, QStringLiteral("JSON columns have unequal length"));
                return PlotData();
            }
            length = n;
        }
        if (length <= 0) {
            fail(error, QStringLiteral("no JSON data found"));
            return PlotData();
        }
        for (auto it = object.begin(); it != object.end(); ++it) {
            std::vector<double> column;
            column.reserve(std::size_t(length));
            for (const QJsonValue &v : it.value().toArray())
                column.push_back(v.toDouble(0));
            data.addColumn(it.key(), std::move(column));
        }
        return data;
    }
    fail(error, QStringLiteral("unsupported JSON document"));
    return PlotData();
}
} // namespace

PlotData parsePlotJson(const QByteArray &file, QString *error)
{
    return parseJson(file, error, QString());
}
