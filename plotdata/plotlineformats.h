// The line-based table formats: CSV, whitespace columns with '#' comment headers, and
// YAML in the layout of the engine's thermodynamic output (list rows or key-value
// rows). Each reader takes the lines of a text one by one (false: nothing more to
// read) and then gives its table; expectedBytes sizes the columns ahead of the rows.
// Lines and rows that do not fit are skipped silently. Headless.
#pragma once

#include "plotdata/plottablereader.h"

#include <QStringList>

namespace plotparse {

// A "- {key: value, ...}" line, trimmed.
bool isYamlKeyValueLine(QByteArrayView t);
// Keys of a keywords line: its bracket contents split at ',', unquoted, empty ones
// left out; none for a line with more names than a table may have columns.
QStringList keywordList(const QString &line);

// The first line names the columns when it is not numeric; the rows are the lines
// with as many numeric fields as the first.
class CsvReader : TableReader
{
public:
    using TableReader::TableReader;
    bool line(QByteArrayView raw);
    PlotData result(QString *error);
};

// The comment just before the first numeric line names the columns when it has as
// many words.
class WhitespaceReader : TableReader
{
public:
    using TableReader::TableReader;
    bool line(QByteArrayView raw);
    PlotData result(QString *error);

private:
    QString latestComment;
};

// The keywords line names the columns; rows are "- [...]" lists or key-value rows.
class YamlReader : TableReader
{
public:
    using TableReader::TableReader;
    bool line(QByteArrayView raw);
    PlotData result(QString *error);

private:
    QStringList keys;
    int keyCount = -1;
};

} // namespace plotparse
