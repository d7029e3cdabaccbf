// Readers of data files into column tables: CSV, whitespace columns with '#' comment
// headers, YAML in the layout of the engine's thermodynamic output (list rows or
// key-value rows) and JSON (an array of rows or an object of columns), and the choice
// among them. Headless. The limits live in plotlimits.h, reading a file in
// plotfile.h, the formats in plotlineformats.h and plotjson.h.
//
// The readers are lenient: lines and rows that do not fit are skipped silently; they
// fail (empty table, *error set when error is not null) only when nothing usable is
// left. On success *error is left as it was. Numbers are read as QString::toDouble
// reads them ('.' decimal point, inf and nan in any case), but on the file's bytes.
#pragma once

#include "plotdata/plotdata.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <atomic>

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

namespace plotparse {
// What the choice of a reader looks at, line by line up to the first keywords line.
// Shared with the block-file readers.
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
} // namespace plotparse
