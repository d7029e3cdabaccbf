/*
 * Chooses among the CSV, whitespace, YAML and JSON table readers and runs the chosen one on a file
 * or on bytes. A Sniff is fed lines up to the first keywords line and records the first non-blank
 * character and whether a YAML line appeared. tableKind decides by the suffix first and looks at
 * the sniff only for other suffixes. For those other suffixes, loadPlotData reads whitespace
 * columns during the sniff itself, so the file is read a second time only when it turns out to be
 * YAML or JSON.
 */
#include "plotdata/plotreaders.h"

#include "plotdata/plotfile.h"
#include "plotdata/plotjson.h"
#include "plotdata/plotlineformats.h"

#include <QFileInfo>

using namespace plotparse;

// ---- choosing the reader

namespace {

enum class TableKind { Csv, Whitespace, Yaml, Json };

// The reader by suffix, else by content (the sniff may be empty for the suffixes).
TableKind tableKind(const QString &path, const Sniff &sniff)
{
    // Case is folded first, so "DATA.CSV" picks the CSV reader, and a suffix always outranks
    // content: a .csv file starting with '{' is still read as CSV.
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("csv")) return TableKind::Csv;
    if (suffix == QLatin1String("json")) return TableKind::Json;
    if (suffix == QLatin1String("yaml") || suffix == QLatin1String("yml")) return TableKind::Yaml;
    // A YAML line wins over a leading '[' or '{'; anything else, including a text with no
    // non-blank character, is read as whitespace columns.
    if (sniff.yamlTable) return TableKind::Yaml;
    if (sniff.looksLikeJson()) return TableKind::Json;
    return TableKind::Whitespace;
}

// Must name the same suffixes as tableKind, or a suffix handled there could be streamed through
// the whitespace reader in loadPlotData and returned from it.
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
    // Blank lines leave it 0, so it is taken from the first line that has a non-blank character.
    if (!first) first = firstNonSpace(raw);
    const QByteArrayView t = normalizedLine(raw, buffer);
    // Set from this line alone, so the return value turns false exactly on the keywords line.
    keywords = startsWith(t, "keywords:");
    if (!yamlTable) yamlTable = keywords || isYamlKeyValueLine(t);
    return !keywords;
}

Sniff sniffBytes(QByteArrayView text)
{
    Sniff s;
    bool more = true;
    forEachLine(text, [&](QByteArrayView raw) {
        // After the keywords line, the remaining lines are still visited but no longer sniffed.
        if (more) more = s.line(raw);
    });
    return s;
}

} // namespace plotparse

// ---- the entry points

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
                // Returning false stops the stream at the first YAML line; the YAML reader below
                // then reads the whole file again.
                if (sniff.yamlTable) return false;
                // After a leading '[' or '{' the whitespace reader gets no more lines, but
                // sniffing goes on so that a later YAML line is still seen.
                if (sniff.looksLikeJson()) more = false;
                if (more) more = reader.line(raw);
                return true;
            },
            error, PlotReadLimits(), cancel);
        if (!read) return PlotData();
        // Neither YAML nor JSON: the rows gathered during the sniff are the result, and the file
        // is not read again.
        if (!sniff.yamlTable && !sniff.looksLikeJson()) return reader.result(error);
    }
    switch (tableKind(path, sniff)) {
    case TableKind::Csv: return streamTable<CsvReader>(path, error, cancel);
    case TableKind::Yaml: return streamTable<YamlReader>(path, error, cancel);
    case TableKind::Whitespace: return streamTable<WhitespaceReader>(path, error, cancel);
    case TableKind::Json: break;
    }
    // JSON is parsed whole.
    QByteArray bytes;
    if (!readPlotFile(path, &bytes, error, PlotReadLimits(), cancel)) return PlotData();
    return readJsonTable(bytes, error, path);
}

PlotData decodePlotData(const QString &path, const QByteArray &file, QString *error)
{
    // Sniffed and read after the byte-order mark.
    const QByteArrayView text = withoutByteOrderMark(file);
    const Sniff sniff = needsSniff(path) ? sniffBytes(text) : Sniff();
    switch (tableKind(path, sniff)) {
    case TableKind::Csv: return readTable<CsvReader>(text, error, path);
    case TableKind::Yaml: return readTable<YamlReader>(text, error, path);
    case TableKind::Whitespace: return readTable<WhitespaceReader>(text, error, path);
    case TableKind::Json: break;
    }
    return readJsonTable(file, error, path);
}

// ---- the readers on text

PlotData parsePlotCsvBytes(QByteArrayView text, QString *error)
{
    return readTable<CsvReader>(withoutByteOrderMark(text), error);
}

// The text was decoded already, which took a leading mark away.
PlotData parsePlotCsv(const QString &text, QString *error)
{
    // The UTF-8 copy lives until readTable returns, which outlasts every view the reader takes of
    // it.
    return readTable<CsvReader>(text.toUtf8(), error);
}

PlotData parsePlotWhitespaceBytes(QByteArrayView text, QString *error)
{
    return readTable<WhitespaceReader>(withoutByteOrderMark(text), error);
}

PlotData parsePlotWhitespace(const QString &text, QString *error)
{
    return readTable<WhitespaceReader>(text.toUtf8(), error);
}

PlotData parsePlotYamlBytes(QByteArrayView text, QString *error)
{
    return readTable<YamlReader>(withoutByteOrderMark(text), error);
}

PlotData parsePlotYaml(const QString &text, QString *error)
{
    return readTable<YamlReader>(text.toUtf8(), error);
}

PlotData parsePlotJson(const QByteArray &file, QString *error)
{
    return readJsonTable(file, error, QString());
}
