/*
 * Turns user values and file paths into engine command text with a quoting the engine accepts, and
 * builds the preset-variable, delete, extend, restart and data commands from it. It also reads
 * thermo values through raw pointers by a type code, checks whether charts still match the thermo
 * columns, and assembles small texts: run status, lint box, snapshot setup, viewer temp file and
 * viewer loader script. The quoting helpers return an empty string when no quoting fits, and the
 * command builders here then return empty or skip the entry.
 */
#include "mainwindow/runsupport.h"

#include "editor/syntaxchecker.h"

#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryFile>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

const QString TRIPLE = QStringLiteral("\"\"\"");

// Only space and tab split words; other whitespace stays inside a word.
bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString quoteForEngine(const QString &text)
{
    // A line break cannot be quoted at all. After that, the first form that fits wins: single
    // quotes when there is no single quote, e.g. "it's" becomes a triple-quoted word.
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) return {};
    if (!text.contains(QLatin1Char('\''))) return QLatin1Char('\'') + text + QLatin1Char('\'');
    // A closing triple quote is found at the first three quotes after the opening, so
    // the text may neither hold three quotes nor end in one.
    if (!text.contains(TRIPLE) && !text.endsWith(QLatin1Char('"'))) return TRIPLE + text + TRIPLE;
    // Double quotes allow variable substitution, so a "$" cannot go inside them.
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('$')))
        return QLatin1Char('"') + text + QLatin1Char('"');
    // E.g. it's "x" ends in a quote and holds a double quote, so no form fits.
    return {};
}

QString engineValueWords(const QString &value)
{
    QStringList words;
    const int n = value.size();
    int i = 0;
    // Example: a 'b c' x#y gives a, 'b c' kept as typed, and 'x#y'. An opening quote without a
    // closing one falls through to a plain word, which is then quoted because it holds a quote.
    while (i < n) {
        while (i < n && isBlank(value[i])) ++i;
        if (i >= n) break;
        // A word the user quoted as the engine would read it is kept as typed.
        if (value.mid(i, 3) == TRIPLE) {
            // The closing triple is searched from after the opening three, so six quotes in a row
            // make one empty quoted word.
            const int end = value.indexOf(TRIPLE, i + 3);
            if (end >= 0) {
                words << value.mid(i, end + 3 - i);
                i = end + 3;
                continue;
            }
        } else if (value[i] == QLatin1Char('\'') || value[i] == QLatin1Char('"')) {
            // The closing quote must be the same character as the opening one.
            const int end = value.indexOf(value[i], i + 1);
            if (end >= 0) {
                words << value.mid(i, end + 1 - i);
                i = end + 1;
                continue;
            }
        }
        int j = i;
        while (j < n && !isBlank(value[j])) ++j;
        QString word = value.mid(i, j - i);
        i = j;
        if (word.contains(QLatin1Char('\'')) || word.contains(QLatin1Char('"'))
            || word.contains(QLatin1Char('#'))) {
            word = quoteForEngine(word);
            // One word that cannot be quoted empties the whole result.
            if (word.isEmpty()) return {};
        }
        words << word;
    }
    return words.join(QLatin1Char(' '));
}

bool isPresetEntry(const VariableEntry &entry)
{
    // The name must be letters, digits or underscores only, and the value must hold more than
    // whitespace.
    static const QRegularExpression plainName(QStringLiteral("^\\w+$"));
    return plainName.match(entry.name).hasMatch() && !entry.value.trimmed().isEmpty();
}

QStringList presetVariableNames(const QList<VariableEntry> &variables)
{
    // The same filter as presetVariableCommands, so the names line up with the commands it builds;
    // gui_run always comes first.
    QStringList names{QStringLiteral("gui_run")};
    for (const VariableEntry &entry : variables)
        if (isPresetEntry(entry) && !engineValueWords(entry.value).isEmpty()) names << entry.name;
    return names;
}

QStringList presetVariableCommands(int runCounter, const QList<VariableEntry> &variables,
                                   QStringList *skipped)
{
    // skipped may be null; when given, it collects the names whose values cannot be quoted.
    QStringList commands{QStringLiteral("variable gui_run index %1").arg(runCounter)};
    for (const VariableEntry &entry : variables) {
        if (!isPresetEntry(entry)) continue;
        const QString words = engineValueWords(entry.value);
        if (words.isEmpty()) {
            if (skipped) *skipped << entry.name;
            continue;
        }
        commands << QStringLiteral("variable %1 index %2").arg(entry.name, words);
    }
    return commands;
}

QStringList deleteVariableCommands(const QStringList &namesInIndexOrder)
{
    QStringList commands;
    // The list is walked from its end, so the last name is deleted first; empty names are passed
    // over.
    for (auto it = namesInIndexOrder.crbegin(); it != namesInIndexOrder.crend(); ++it)
        if (!it->isEmpty()) commands << QStringLiteral("variable %1 delete").arg(*it);
    return commands;
}

QString extendRunCommands(int steps)
{
    return QStringLiteral("timer timeout off\nrun %1 start 0\n").arg(steps);
}

QString extendRunSeparator(int steps)
{
    return QStringLiteral("\n========== Extending run by %1 steps ==========\n\n").arg(steps);
}

QString writeRestartCommand(const QString &path)
{
    const QString quoted = quoteForEngine(path);
    // An unquotable path gives no command.
    return quoted.isEmpty() ? QString() : QStringLiteral("write_restart ") + quoted;
}

QString readRestartCommand(const QString &path)
{
    const QString quoted = quoteForEngine(path);
    return quoted.isEmpty() ? QString() : QStringLiteral("read_restart ") + quoted;
}

QString writeDataCommand(const QString &path, const QString &options)
{
    const QString quoted = quoteForEngine(path);
    if (quoted.isEmpty()) return {};
    QString command = QStringLiteral("write_data ") + quoted;
    // Options follow after one space exactly as given, without quoting.
    if (!options.isEmpty()) command += QLatin1Char(' ') + options;
    return command;
}

QString runStatusText(bool dryRun, int accelerator, int nthreads)
{
    if (dryRun) return QStringLiteral("Checking input with a dry run ...");
    // Accelerator codes 2 to 5 count as threaded here.
    if (accelerator >= 2 && accelerator <= 5 && nthreads >= 2)
        return QStringLiteral("Running VARNOK with %1 thread(s)...").arg(nthreads);
    return QStringLiteral("Running VARNOK ...");
}

int runProgress(double cpu, double cpuremain)
{
    const double fraction = cpu / (cpuremain + cpu + 1e-10) * 1000.0;
    if (!std::isfinite(fraction)) return 0;
    return qBound(0, int(fraction), 1000);
}

QString cpuUseText(int use)
{
    return QStringLiteral("%1%CPU").arg(use, 4);
}

int cpuUseState(int use, int nthreads)
{
    const int t = nthreads;
    if (25 * t > use) return 0;
    if (50 * t > use) return 1;
    if (use > 100 * t + 50 || use < 100 * t - 50) return 2;
    if (use > 100 * t + 20 || use < 100 * t - 20) return 3;
    return 4;
}

QString cpuStateStyle(int state)
{
    switch (state) {
    case 0: return QStringLiteral("QLabel {background-color: black; color: white;}");
    case 1: return QStringLiteral("QLabel {background-color: darkblue; color: white;}");
    case 2: return QStringLiteral("QLabel {background-color: firebrick; color: white;}");
    case 3: return QStringLiteral("QLabel {background-color: gold; color: black;}");
    default: return QStringLiteral("QLabel {background-color: forestgreen; color: white;}");
    }
}

QString variablesViewText(const QStringList &variableInfos)
{
    if (variableInfos.isEmpty()) return QStringLiteral("\n  (none)  ");
    return QLatin1Char('\n') + variableInfos.join(QString());
}

bool isEngineError(const QString &message)
{
    // An empty message or one holding the invalid-handle text is not treated as an engine error.
    return !message.isEmpty() && !message.contains(QStringLiteral("Invalid VARNOK handle"));
}

QString preformattedHtml(const QString &message)
{
    // Escaped before wrapping, so the message shows as typed.
    return QStringLiteral("<p><pre>%1</pre></p>").arg(message.toHtmlEscaped());
}

BufferAdvice bufferUsageAdvice(double use, int thermoEvery, int updfreq)
{
    BufferAdvice advice;
    // NaN fails this test too; the update proposal is 1 ms under 10 ms, otherwise a fifth.
    if (!(use > 0.333)) return advice;
    const int n = updfreq < 10 ? 1 : updfreq / 5;
    if (updfreq == n) return advice;
    advice.show = true;
    advice.percent = int(use * 100);
    advice.thermoEvery = thermoEvery;
    advice.thermoTo = 5 * int(std::lround(thermoEvery * use));
    advice.updfreq = updfreq;
    advice.updTo = n;
    return advice;
}

// Type code 0 reads a 32-bit integer, 2 a double and 4 a 64-bit integer; a null type counts as 0,
// and null data or any other code gives 0. memcpy reads the value whatever the pointer's
// alignment.
double thermoValue(const void *data, const int *type)
{
    if (!data) return 0.0;
    switch (type ? *type : 0) {
    case 0: {
        std::int32_t v;
        std::memcpy(&v, data, sizeof v);
        return double(v);
    }
    case 2: {
        double v;
        std::memcpy(&v, data, sizeof v);
        return v;
    }
    case 4: {
        std::int64_t v;
        std::memcpy(&v, data, sizeof v);
        return double(v);
    }
    default:
        return 0.0;
    }
}

// The step is read as a 64-bit integer; a null pointer gives 0.
qint64 thermoStep(const void *step)
{
    if (!step) return 0;
    std::int64_t v;
    std::memcpy(&v, step, sizeof v);
    return qint64(v);
}

bool chartsFitThermo(const QStringList &chartNames, qint64 lastChartStep, qint64 step,
                     const QStringList &keywords)
{
    // Charts ending after this step do not fit. Then each keyword other than Step must equal the
    // chart at the same position: keywords Step Temp Press fit charts Temp Press, but not Temp
    // alone or Press Temp.
    if (lastChartStep > step) return false;
    int j = 0;
    int matches = 0;
    for (const QString &keyword : keywords) {
        if (keyword == QLatin1String("Step")) continue;
        if (j < chartNames.size() && chartNames[j] == keyword) ++matches;
        else return false;
        ++j;
    }
    // Equal counts also reject extra charts after the last keyword.
    return matches == chartNames.size();
}

QString lintDialogText(const QList<LintIssue> &issues, bool askToRun)
{
    const int errors = SyntaxChecker::countErrors(issues);
    QString text = QStringLiteral("<p>The input check found %1 possible problem(s) (%2 error(s), "
                                  "%3 warning(s)):</p><pre>%4</pre>")
                       .arg(issues.size())
                       .arg(errors)
                       .arg(issues.size() - errors)
                       .arg(SyntaxChecker::formatIssues(issues, 8).toHtmlEscaped());
    if (askToRun) text += QStringLiteral("<p>Do you want to run the input anyway?</p>");
    return text;
}

int firstErrorLine(const QList<LintIssue> &issues)
{
    for (const LintIssue &issue : issues)
        if (issue.severity == 1) return issue.line;
    return 0;
}

bool isLargeRestartFile(qint64 size)
{
    // Strictly larger: a file of exactly the limit is not large.
    return size > LARGE_RESTART_BYTES;
}

double restartInspectGigabytes(qint64 size)
{
    // The size divided by 2^27; e.g. 268435456 bytes give 2.0.
    return std::ldexp(double(size), -27);
}

QString snapshotSetupText(const QString &buffer)
{
    static const QRegularExpression runLine(QStringLiteral("^\\s*(run|minimize)\\s+"),
                                            QRegularExpression::MultilineOption);
    QString text = buffer;
    // Paragraph separators become newlines so the multiline anchor and the line search below see
    // line ends.
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QRegularExpressionMatch match = runLine.match(text);
    // A buffer without a run or minimize command gives no setup text.
    if (!match.hasMatch()) return {};
    // The pattern may start on an earlier empty line ("\s" spans line ends); the
    // command's own line is where its first word is.
    const int word = match.capturedStart(1);
    // Everything before the command's line is kept; e.g. "units real\nrun 100" gives "units real"
    // followed by the zero-step run line. A command on the first line leaves only the new run line
    // after a newline.
    const int lineStart = text.lastIndexOf(QLatin1Char('\n'), word) + 1;
    QString head = text.left(lineStart);
    if (head.endsWith(QLatin1Char('\n'))) head.chop(1);
    return head + QStringLiteral("\nrun 0 pre yes post no");
}

QString reserveViewerDataFile(const QString &tempDir, const QString &currentFile)
{
    QString stem = QFileInfo(currentFile).fileName();
    // The name goes into engine commands and Tcl braces: keep it to plain characters.
    stem.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    // An empty file name, e.g. from a path ending in a slash, falls back to the fixed stem.
    if (stem.isEmpty()) stem = QStringLiteral("varnok-gui");
    // QTemporaryFile replaces the X's with unique characters and creates the file; with
    // auto-removal off, the empty file outlives this object, so the name stays reserved. A failed
    // open gives an empty name.
    QTemporaryFile file(tempDir + QLatin1Char('/') + stem + QStringLiteral("-XXXXXX.data"));
    file.setAutoRemove(false);
    if (!file.open()) return {};
    return file.fileName();
}

QByteArray vmdLoaderScript(const QByteArray &dataPath, const QByteArray &loaderPath)
{
    // The loader reads the data file with topotools, writes psf and dcd files next to it, reloads
    // them as a new molecule, then deletes the data file, the loader and both written files. The
    // paths go inside Tcl braces as given.
    const QByteArray &d = dataPath;
    QByteArray s;
    s += "package require topotools\n";
    s += "topo readvarnokdata {" + d + "}\ntopo guessatom varnok data\n";
    s += "animate write psf {" + d + ".psf}\nanimate write dcd {" + d + ".dcd}\nmol delete top\nmol new {" + d
         + ".psf} type psf waitfor all\nmol addfile {" + d + ".dcd} type dcd waitfor all\nfile delete {" + d
         + "} {" + loaderPath + "} {" + d + ".dcd} {" + d + ".psf}\n";
    return s;
}
