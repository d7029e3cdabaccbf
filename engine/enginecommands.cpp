#include "engine/enginecommands.h"

#include <QRegularExpression>

namespace {

const QString TRIPLE = QStringLiteral("\"\"\"");

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString quoteForEngine(const QString &text)
{
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'))) return {};
    if (!text.contains(QLatin1Char('\''))) return QLatin1Char('\'') + text + QLatin1Char('\'');
    // A closing triple quote is found at the first three quotes after the opening, so
    // the text may neither hold three quotes nor end in one.
    if (!text.contains(TRIPLE) && !text.endsWith(QLatin1Char('"'))) return TRIPLE + text + TRIPLE;
    // Double quotes allow variable substitution, so a "$" cannot go inside them.
    if (!text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('$')))
        return QLatin1Char('"') + text + QLatin1Char('"');
    return {};
}

QString engineValueWords(const QString &value)
{
    QStringList words;
    const int n = value.size();
    int i = 0;
    while (i < n) {
        while (i < n && isBlank(value[i])) ++i;
        if (i >= n) break;
        // A word that begins with '#' begins a comment in the script line the value came
        // from: the engine reads none of the rest, so none of it becomes a value.
        if (value[i] == QLatin1Char('#')) break;
        // A word the user quoted as the engine would read it is kept as typed.
        if (value.mid(i, 3) == TRIPLE) {
            const int end = value.indexOf(TRIPLE, i + 3);
            if (end >= 0) {
                words << value.mid(i, end + 3 - i);
                i = end + 3;
                continue;
            }
        } else if (value[i] == QLatin1Char('\'') || value[i] == QLatin1Char('"')) {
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
            if (word.isEmpty()) return {};
        }
        words << word;
    }
    return words.join(QLatin1Char(' '));
}

bool isPresetEntry(const VariableEntry &entry)
{
    static const QRegularExpression plainName(QStringLiteral("^\\w+$"));
    return plainName.match(entry.name).hasMatch() && !entry.value.trimmed().isEmpty();
}

QStringList presetVariableNames(const QList<VariableEntry> &variables)
{
    QStringList names{QStringLiteral("gui_run")};
    for (const VariableEntry &entry : variables)
        if (isPresetEntry(entry) && !engineValueWords(entry.value).isEmpty()) names << entry.name;
    return names;
}

QStringList presetVariableCommands(int runCounter, const QList<VariableEntry> &variables,
                                   QStringList *skipped)
{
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
    if (!options.isEmpty()) command += QLatin1Char(' ') + options;
    return command;
}

QString proxyCommand(const QString &proxy)
{
    const QString quoted = quoteForEngine(QStringLiteral("https_proxy=") + proxy);
    return quoted.isEmpty() ? QString() : QStringLiteral("shell putenv ") + quoted;
}

QString snapshotSetupText(const QString &buffer)
{
    static const QRegularExpression runLine(QStringLiteral("^\\s*(run|minimize)\\s+"),
                                            QRegularExpression::MultilineOption);
    QString text = buffer;
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    const QRegularExpressionMatch match = runLine.match(text);
    if (!match.hasMatch()) return {};
    // The pattern may start on an earlier empty line ("\s" spans line ends); the
    // command's own line is where its first word is.
    const int word = match.capturedStart(1);
    const int lineStart = text.lastIndexOf(QLatin1Char('\n'), word) + 1;
    QString head = text.left(lineStart);
    if (head.endsWith(QLatin1Char('\n'))) head.chop(1);
    return head + QStringLiteral("\nrun 0 pre yes post no");
}
