#include "plotdata/plotlineformats.h"

#include <QStringList>

namespace plotparse {

namespace {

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
            if (parseNumber(field.data(), field.data() + field.size(), v))
                row.push_back(v);
            else
                numeric = false;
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

bool CsvReader::line(QByteArrayView raw)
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

PlotData CsvReader::result(QString *error)
{
    return finish(error, !data.columns.empty() && !data.columns.front().empty(),
                  QStringLiteral("no CSV data found"));
}

bool WhitespaceReader::line(QByteArrayView raw)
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
        data.setColumnNames(std::size_t(words.size()) == width ? words
                                                               : genericColumnNames(int(width)));
    }
    keep(row);
    return true;
}

PlotData WhitespaceReader::result(QString *error)
{
    return finish(error, width != 0, QStringLiteral("no whitespace-separated data found"));
}

bool YamlReader::line(QByteArrayView raw)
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

PlotData YamlReader::result(QString *error)
{
    if (width != 0)
        data.names =
            keyCount >= 0 && std::size_t(keyCount) == width ? keys : genericColumnNames(int(width));
    return finish(error, width != 0, QStringLiteral("no YAML data found"));
}

} // namespace plotparse
