/*
 * Text helpers of the editor that need no widget. The cursor-word helpers split on QChar::isSpace.
 * The reformatter re-spaces a line into columns, masking triple-quoted parts so their blanks
 * survive, while the comment helpers add or drop a leading '#'. scanDefinedIds feeds candidate
 * lines to an InputScanner and collects the second words of chosen commands, and
 * variableReferenceList turns names into completion forms. The help-index functions parse "page
 * command [style]" lines into maps, and findHelpPage picks a line's page, preferring the style's
 * page over the command's.
 */
#include "editor/editortext.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/settingdecls.h"
#include "editor/inputscanner.h"
#include "editor/tokenizer.h"
#include "editor/varnoksyntax.h"

#include <QFile>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cstdio>

// p is clamped to [0, n-1] and the scan starts at p itself. In "fix 1 all", p = 5 is a blank and
// returns 5, while p = 4 walks back to 3; an empty line gives -1.
int blankBeforeCursor(const QString &line, int p)
{
    const int n = int(line.size());
    if (n == 0) return -1;
    int i = std::min(n - 1, std::max(p, 0));
    while (i >= 0 && !line.at(i).isSpace())
        --i;
    return i;
}

// In "fix 1 all", p = 4 gives i = 3 and the range {4, 5}, the word "1". A cursor on a blank (p =
// 5) gives {6, 9}, the word after it. An empty line gives {0, 0}.
WordRange wordAtCursor(const QString &line, int p)
{
    const int n = int(line.size());
    const int i = blankBeforeCursor(line, p);
    int j = i + 1;
    while (j < n && !line.at(j).isSpace())
        ++j;
    return {i + 1, j};
}

ReformatWidths reformatWidthsFromSettings()
{
    const QSettings settings;
    ReformatWidths w;
    w.command = readSetting(settings, Decl::COMMAND);
    w.type = readSetting(settings, Decl::TYPE);
    w.id = readSetting(settings, Decl::ID);
    w.name = readSetting(settings, Decl::NAME);
    return w;
}

static void padTo(QString &text, qsizetype length)
{
    // Only ever appends blanks, so a text that is already longer is never cut.
    if (text.size() < length) text.append(QString(length - text.size(), QLatin1Char(' ')));
}

namespace {

// The blanks at which splitLine separates words.
bool isWordSeparator(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')
           || c == QLatin1Char('\f') || c == QLatin1Char('\r');
}

QString respaceLine(const QString &line, const ReformatWidths &widths)
{
    const QStringList words = splitLine(line);
    // A line with no words comes back empty, so a line of blanks loses its blanks. A comment line
    // keeps its spacing.
    if (words.isEmpty()) return QString();
    const QString &cmd = words.first();
    if (cmd.startsWith(QLatin1Char('#'))) return line;

    static const QSet<QString> typeCoeffs = {"bond_coeff", "angle_coeff", "dihedral_coeff",
                                             "improper_coeff", "mass"};
    // pair_coeff pads both type columns, fix, compute and dump pad the ID and the style name, and
    // the *_coeff commands and mass pad only their first type. Other commands pad nothing after
    // the command word.
    int field1 = 0, field2 = 0;
    if (cmd == QLatin1String("pair_coeff")) {
        field1 = field2 = widths.type;
    } else if (cmd == QLatin1String("fix") || cmd == QLatin1String("compute")
               || cmd == QLatin1String("dump")) {
        field1 = widths.id;
        field2 = widths.name;
    } else if (typeCoeffs.contains(cmd)) {
        field1 = widths.type;
    }

    QString result = cmd;
    // The command is padded to command - 1 characters and a blank follows, so with a width of 16
    // "fix" becomes 15 characters and its first argument starts at column 16. A command without
    // arguments gets no padding.
    if (words.size() > 1) padTo(result, widths.command - 1);
    for (int k = 1; k < words.size(); ++k) {
        result += QLatin1Char(' ');
        const qsizetype wordStart = result.size();
        result += words.at(k);
        const int field = k == 1 ? field1 : (k == 2 ? field2 : 0);
        // With an ID width of 8, "1" is padded to 8 characters before the next blank. A longer
        // word is kept whole and gets just the one blank after it.
        if (field > 0) padTo(result, wordStart + field);
    }
    return result;
}

} // namespace

QString reformatLineText(const QString &line, const ReformatWidths &widths, int prevState)
{
    // A line that begins inside a triple-quoted string is text of that string.
    if (prevState > 0 && (prevState & BlockState::TRIPLE_QUOTE)) return line;

    // Triple-quoted parts keep their text: while the line is re-spaced each of their
    // characters stands in as a private-use character (no blank, no quote), so that
    // such a part is one plain word; then the original characters are put back.
    // Re-spacing only moves blanks between words, so the characters that are not
    // blanks come out in their order.
    constexpr QChar MASK(0xE000);
    QString masked = line;
    bool anyTriple = false;
    for (const Token &t : tokenizeLine(line, prevState).tokens) {
        if (t.type != TokType::TripleString) continue;
        anyTriple = true;
        for (int i = t.start; i < t.start + t.length && i < masked.size(); ++i)
            masked[i] = MASK;
    }
    if (!anyTriple) return respaceLine(line, widths);

    const QString spaced = respaceLine(masked, widths);
    QString result;
    result.reserve(spaced.size());
    qsizetype k = 0;
    // The k-th non-blank of the re-spaced text is the k-th non-separator of masked, so it is taken
    // from the same index of the original line. Only if the line runs out is the masked character
    // kept.
    for (const QChar c : spaced) {
        if (isWordSeparator(c)) {
            result += c;
            continue;
        }
        while (k < masked.size() && isWordSeparator(masked.at(k)))
            ++k;
        result += k < line.size() ? line.at(k++) : c;
    }
    return result;
}

QString uncommentText(const QString &line)
{
    // Only leading white space may come before the '#': "  #x" gives "  x", and "a # b" is
    // returned unchanged.
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line.at(i);
        if (c == QLatin1Char('#')) return line.left(i) + line.mid(i + 1);
        if (!c.isSpace()) break;
    }
    return line;
}

QString commentSelectionText(const QString &selection)
{
    QString out;
    // A trailing '\n' leaves an empty last part, which also gets a '#': "a\n" becomes "#a\n#\n",
    // and "a\nb" becomes "#a\n#b\n".
    for (const QString &part : selection.split(QLatin1Char('\n')))
        out += QLatin1Char('#') + part + QLatin1Char('\n');
    return out;
}

QString uncommentSelectionText(const QString &selection)
{
    QString out;
    // Every part, the last one included, gets a '\n' appended, so "#a\n#b" becomes "a\nb\n".
    for (const QString &part : selection.split(QLatin1Char('\n')))
        out += uncommentText(part) + QLatin1Char('\n');
    return out;
}

namespace {
// A line without quotes or '&' ends whatever command it holds and leaves nothing open.
bool endsItsCommand(QStringView line)
{
    for (const QChar c : line)
        if (c == QLatin1Char('"') || c == QLatin1Char('\'') || c == QLatin1Char('&')) return false;
    return true;
}

// A prefix test, not a whole-word test: "fixed" passes for "fix". The extra lines only cost
// tokenizing, since collect later matches the first word exactly.
bool firstWordMayBe(QStringView line, const QStringList &commands)
{
    qsizetype i = 0;
    while (i < line.size() && line.at(i).isSpace()) ++i;
    const QStringView rest = line.mid(i);
    for (const QString &command : commands)
        if (rest.startsWith(command)) return true;
    return false;
}
} // namespace

QHash<QString, QStringList> scanDefinedIds(const QString &text, const QStringList &commands)
{
    QHash<QString, QStringList> ids;
    QHash<QString, QSet<QString>> seen;
    InputScanner scanner;
    auto collect = [&] {
        for (const auto &cmd : std::as_const(scanner.commands)) {
            // Only commands whose first word is exactly one of the listed ones count. An empty
            // second word, or one already seen for the same command, is skipped, so the first
            // definition sets the order.
            if (cmd.words.size() < 2 || !commands.contains(cmd.words.at(0).text)) continue;
            const QString &id = cmd.words.at(1).text;
            QSet<QString> &known = seen[cmd.words.at(0).text];
            if (id.isEmpty() || known.contains(id)) continue;
            known.insert(id);
            ids[cmd.words.at(0).text].append(id);
        }
        // Commands are cleared after each collect so that none is counted twice.
        scanner.commands.clear();
    };
    // Only lines that may define an ID are tokenized: in a large script most lines
    // are plain commands of other kinds.
    int lineNo = 0;
    for (qsizetype from = 0;;) {
        const qsizetype nl = text.indexOf(QLatin1Char('\n'), from);
        const QStringView line = QStringView(text).mid(from, (nl < 0 ? text.size() : nl) - from);
        ++lineNo;
        // A line is fed when the line above left something open, when it could open something
        // itself through a quote or '&', or when it may start a listed command. A skipped line
        // resets the state, since it closes whatever command it holds.
        if (BlockState::carriesOver(scanner.state) || !endsItsCommand(line) || firstWordMayBe(line, commands)) {
            scanner.feedLine(lineNo, line.toString());
            if (!scanner.commands.isEmpty()) collect();
        } else {
            scanner.state = 0;
        }
        if (nl < 0) break;
        from = nl + 1;
    }
    // finish hands over a command still pending at the end of the text, which the last collect
    // then picks up.
    scanner.finish(lineNo);
    collect();
    return ids;
}

QStringList scanDefinedIds(const QString &text, const QString &command)
{
    // A command that is never defined gives an empty list.
    return scanDefinedIds(text, QStringList{command}).value(command);
}

QStringList variableReferenceList(const QStringList &engineNames, const QStringList &scriptNames)
{
    // The gui_run forms always lead the list before sorting. The seen set keeps each form once
    // across engine and script names.
    QStringList list = {QStringLiteral("${gui_run}"), QStringLiteral("v_gui_run")};
    QSet<QString> seen(list.begin(), list.end());
    auto add = [&](const QString &form) {
        if (seen.contains(form)) return;
        seen.insert(form);
        list.append(form);
    };
    auto addName = [&](const QString &name) {
        if (name.isEmpty()) return;
        // "x" gives "$x", "${x}" and "v_x", while "temp" gives only "${temp}" and "v_temp".
        if (name.size() == 1) add(QLatin1Char('$') + name);
        add(QStringLiteral("${%1}").arg(name));
        add(QStringLiteral("v_") + name);
    };
    for (const QString &name : engineNames)
        addName(name);
    for (const QString &name : scriptNames)
        addName(name);
    // The whole list is sorted by code units, gui_run forms included, so every "$" form comes
    // before every "v_" form.
    std::sort(list.begin(), list.end());
    return list;
}

void parseHelpIndex(const QString &text, HelpIndex &index)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    if (text.isEmpty()) return;
    // Each line is "page command" or "page command style"; a later line overwrites an earlier one
    // with the same key. Blank lines inside the text also have fewer than two fields and are
    // reported.
    for (const QString &raw : text.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        const QStringList f = line.split(blanks, Qt::SkipEmptyParts);
        if (f.size() == 2) {
            index.command[f[1]] = f[0];
        } else if (f.size() < 2) {
            fprintf(stderr, "unhandled help item: %s\n", line.toLocal8Bit().constData());
        } else {
            // Lines of three or more fields with any other command are dropped silently. A
            // kspace_style line ignores its page and style and maps the command word to a fixed
            // page.
            const QString &cmd = f[1];
            if (cmd == QLatin1String("pair_style")) index.pair[f[2]] = f[0];
            else if (cmd == QLatin1String("bond_style")) index.bond[f[2]] = f[0];
            else if (cmd == QLatin1String("angle_style")) index.angle[f[2]] = f[0];
            else if (cmd == QLatin1String("dihedral_style")) index.dihedral[f[2]] = f[0];
            else if (cmd == QLatin1String("improper_style")) index.improper[f[2]] = f[0];
            else if (cmd == QLatin1String("fix")) index.fix[f[2]] = f[0];
            else if (cmd == QLatin1String("compute")) index.compute[f[2]] = f[0];
            else if (cmd == QLatin1String("kspace_style"))
                index.command[QStringLiteral("kspace_style")] = QStringLiteral("kspace_style.html");
        }
    }
}

bool loadHelpIndex(const QString &path, HelpIndex &index)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return false;
    QString text = QString::fromUtf8(file.readAll());
    // Dropping the final '\n' keeps split from yielding an empty last line that would be reported.
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    parseHelpIndex(text, index);
    return true;
}

void findHelpPage(const VarnokSyntax *syntax, const HelpIndex &index, int prevState,
                  const QString &line, QString &page, QString &name)
{
    // Both outputs are cleared first, so a line with no command word leaves both empty.
    page.clear();
    name.clear();
    const int state = std::max(prevState, 0);
    const LineTokens tokens = tokenizeLine(line, state);
    const QHash<int, QString> args = argumentTexts(tokens, line);

    QString command;
    int row = -1;
    if (state & BlockState::CARRY_MASK) {
        // The state holds row + 1, so a field of 0 gives row -1 and no spec. The command then
        // stays empty and the function returns with nothing found.
        row = BlockState::specField(state) - 1;
        const CommandSpec *spec = syntax ? syntax->spec(row) : nullptr;
        if (spec) command = spec->name;
        else row = -1;
    } else {
        command = args.value(0);
        if (syntax) row = syntax->specIndex.value(command, -1);
    }
    if (command.isEmpty()) return;

    const CommandSpec *spec = syntax ? syntax->spec(row) : nullptr;
    if (spec) {
        // Only the first argument with the Style role is tried; the loop stops there whether or
        // not its page is found. "fix 1 all nve" looks up "nve" in index.fix and, if it is there,
        // gives the name "fix nve".
        for (int pos = 1; pos <= spec->args.size(); ++pos) {
            const ArgSpec &a = spec->args.at(pos - 1);
            if (a.role != ArgRole::Style) continue;
            const QString style = args.value(pos);
            const QMap<QString, QString> *map = nullptr;
            switch (a.style) {
            case StyleCat::Fix: map = &index.fix; break;
            case StyleCat::Compute: map = &index.compute; break;
            case StyleCat::Pair: map = &index.pair; break;
            case StyleCat::Bond: map = &index.bond; break;
            case StyleCat::Angle: map = &index.angle; break;
            case StyleCat::Dihedral: map = &index.dihedral; break;
            case StyleCat::Improper: map = &index.improper; break;
            default: break;
            }
            if (!style.isEmpty() && map && map->contains(style)) {
                page = map->value(style);
                name = QStringLiteral("%1 %2").arg(command, style);
                return;
            }
            break;
        }
    }
    // Otherwise the command's own page is used; page stays empty when the index has no entry for
    // the command, while name is still set.
    name = command;
    page = index.command.value(command);
}
