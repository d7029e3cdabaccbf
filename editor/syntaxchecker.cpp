/*
 * Finds likely mistakes in an input script without running it, in two passes over the scanner's
 * logical commands. collectFacts first gathers what the whole script defines and where: the first
 * definition line of each variable and group, the compute and fix IDs, the files the script
 * writes, and the first lines of commands that limit later checks. CommandChecks then tests each
 * command against those facts and the syntax tables. It reports unknown commands and styles, too
 * few arguments, groups and variables used before they are defined, references to undefined names,
 * missing input files, and non-numeric numeric arguments. Scanner diagnostics are added last, and
 * a stable sort by line keeps the issues of each line in the order they were found.
 */
#include "editor/syntaxchecker.h"
#include "editor/tokenizer.h"
#include "editor/varnoksyntax.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <algorithm>
#include <climits>

namespace {

// One argument that must parse as a number. arg is the word index, with the command name at 0.
// integer asks for a whole number rather than a decimal, and acceptsVarRef lets a "v_" reference
// stand in for the number.
struct NumCheck
{
    const char *command;
    int arg;
    bool integer;
    bool acceptsVarRef;
};

// A command may have several rows here; checkNumbers tests every row whose command matches.
const NumCheck numchecks[] = {
    {"run", 1, true, false},       {"timestep", 1, false, false}, {"minimize", 1, false, false},
    {"minimize", 2, false, false}, {"minimize", 3, true, false},  {"minimize", 4, true, false},
    {"replicate", 1, true, false}, {"replicate", 2, true, false}, {"replicate", 3, true, false},
    {"thermo", 1, true, true},
};

struct FileArg
{
    const char *command;
    int arg;
};

// Commands whose word at arg names a file the script reads. checkFiles requires that file to exist
// unless the script writes the same name anywhere.
const FileArg filecmds[] = {{"include", 1},      {"read_data", 1}, {"read_restart", 1},
                            {"read_dump", 1},    {"rerun", 1},     {"molecule", 2}};

// Commands whose word at arg names a file the script writes. A command may appear more than once,
// as restart does with words 2 and 3, and each matching row is recorded.
const FileArg writecmds[] = {{"log", 1},           {"write_data", 1}, {"write_coeff", 1},
                             {"write_restart", 1}, {"restart", 2},    {"restart", 3},
                             {"dump", 5},          {"write_dump", 3}};

QString categoryWord(StyleCat c)
{
    // Indexed by the numeric value of StyleCat, so its order must follow the enum. Values outside
    // the table give an empty word.
    static const char *const words[] = {"command",  "fix",      "compute", "dump",
                                        "atom",     "pair",     "bond",    "angle",
                                        "dihedral", "improper", "kspace",  "region",
                                        "run",      "minimize", "variable", "units"};
    const int i = static_cast<int>(c);
    return (i >= 0 && i < int(std::size(words))) ? QString::fromLatin1(words[i]) : QString();
}

using Command = InputScanner::LogicalCommand;
using Word = InputScanner::Word;

const QString &wordText(const Command &cmd, int i)
{
    // Static, so a reference to it can be returned for an index past the last word.
    static const QString empty;
    return (i >= 0 && i < cmd.words.size()) ? cmd.words.at(i).text : empty;
}

// A word containing '$' is only known once substituted, so it gives no fixed ID and counts as
// absent.
QString idWord(const Command &cmd, int i)
{
    const QString &w = wordText(cmd, i);
    return w.contains(QLatin1Char('$')) ? QString() : w;
}

bool isPlain(const Word &w)
{
    // True only for a word whose text is fixed as written: non-empty, unquoted and without any
    // variable substitution.
    return !w.text.isEmpty() && !w.quoted && !w.hasVarRef && !w.text.contains(QLatin1Char('$'));
}

// Name after a two-character prefix, up to the first character that cannot be part of it.
QString refName(const QString &word)
{
    // The name starts after the prefix. For example, "c_msd[2]" gives "msd" and "v_x/2" gives "x".
    // A bare "v_" gives an empty name, which callers skip.
    int end = 2;
    while (end < word.size()
           && (word.at(end).isLetter() || word.at(end).isDigit() || word.at(end) == QLatin1Char('_')))
        ++end;
    return word.mid(2, end - 2);
}

// Fixes that keep their own temperature, pressure or energy compute: "<fix ID>_temp" etc.
bool isFixCompute(const QString &computeId, const QSet<QString> &fixIds)
{
    // The first suffix that matches decides the result. For example, "nvt1_temp" is accepted when
    // fix "nvt1" exists.
    for (const char *suffix : {"_temp", "_press", "_pe"}) {
        const QLatin1String s(suffix);
        if (computeId.endsWith(s))
            return fixIds.contains(computeId.left(computeId.size() - s.size()));
    }
    return false;
}

struct Facts
{
    QHash<QString, int> varDefs;
    QHash<QString, int> groupDefs;
    // Every name defined anywhere, for the reference checks that ignore order.
    QSet<QString> varNames;
    QSet<QString> computeIds;
    QSet<QString> fixIds;
    QSet<QString> writtenFiles;
    bool hasInclude = false;
    bool hasFlowControl = false;
    bool hasIf = false;
    bool hasPython = false;
    // First line of include, shell or geturl. File checks run up to and including that line, so
    // the include's own file is still checked. INT_MAX means no such command was seen.
    int fileCheckLimit = INT_MAX;
    // Group-order and reference checks apply only to lines before the first read_restart, and
    // unknown-name checks only to lines before the first plugin.
    int firstReadRestart = INT_MAX;
    int firstPlugin = INT_MAX;
};

void collectFacts(const QList<Command> &commands, Facts &f)
{
    for (const Command &cmd : commands) {
        const QString &name = wordText(cmd, 0);
        if (name.isEmpty())
            continue;
        const int line = cmd.firstLine;
        if (name == QLatin1String("include")) {
            f.hasInclude = true;
            f.fileCheckLimit = std::min(f.fileCheckLimit, line);
        } else if (name == QLatin1String("jump") || name == QLatin1String("label")
                   || name == QLatin1String("next")) {
            f.hasFlowControl = true;
        } else if (name == QLatin1String("if")) {
            f.hasIf = true;
        } else if (name == QLatin1String("python")) {
            f.hasPython = true;
        } else if (name == QLatin1String("shell") || name == QLatin1String("geturl")) {
            f.fileCheckLimit = std::min(f.fileCheckLimit, line);
        } else if (name == QLatin1String("read_restart")) {
            f.firstReadRestart = std::min(f.firstReadRestart, line);
        } else if (name == QLatin1String("plugin")) {
            f.firstPlugin = std::min(f.firstPlugin, line);
        }

        // Both "variable" and "kim query" define a variable named by the word after them; an ID
        // built from '$' is ignored.
        auto defineVariable = [&](const QString &id) {
            if (id.isEmpty())
                return;
            if (!f.varDefs.contains(id))
                f.varDefs.insert(id, line);
            f.varNames.insert(id);
        };
        if (name == QLatin1String("variable")) {
            defineVariable(idWord(cmd, 1));
        } else if (name == QLatin1String("kim") && wordText(cmd, 1) == QLatin1String("query")) {
            defineVariable(idWord(cmd, 2));
        } else if (name == QLatin1String("group")) {
            const QString id = idWord(cmd, 1);
            if (!id.isEmpty() && !f.groupDefs.contains(id))
                f.groupDefs.insert(id, line);
        } else if (name == QLatin1String("fix")) {
            const QString id = idWord(cmd, 1);
            if (!id.isEmpty())
                f.fixIds.insert(id);
        } else if (name == QLatin1String("compute")) {
            const QString id = idWord(cmd, 1);
            if (!id.isEmpty())
                f.computeIds.insert(id);
        }

        // Written file names containing '$' are skipped because their text is not final; the
        // others exempt reads of exactly the same text from the existence check.
        for (const FileArg &w : writecmds) {
            if (name != QLatin1String(w.command) || w.arg >= cmd.words.size())
                continue;
            const QString &file = wordText(cmd, w.arg);
            if (!file.isEmpty() && !file.contains(QLatin1Char('$')))
                f.writtenFiles.insert(file);
        }
    }
}

// The checks of one command, given what the whole script tells (facts).
class CommandChecks
{
public:
    // strictOrder is off whenever the script uses include, jump, label, next, if or python, and it
    // gates the variable-use, group-order and reference checks. commandsKnown is off when the
    // syntax lists no commands, which turns off the unknown-name checks.
    CommandChecks(const VarnokSyntax &syntax, const Facts &facts, const QString &baseDir,
                  QList<LintIssue> &issues)
        : syntax(syntax), f(facts), base(baseDir), issues(issues),
          strictOrder(!f.hasInclude && !f.hasFlowControl && !f.hasIf && !f.hasPython),
          commandsKnown(!syntax.knownNames[static_cast<int>(StyleCat::Command)].isEmpty())
    {}

    void check(const Command &cmd)
    {
        if (cmd.words.isEmpty()) return;
        const Word &head = cmd.words.constFirst();
        const QString &name = head.text;
        // A command whose name is quoted or substituted is not checked at all.
        if (name.isEmpty() || head.quoted || head.hasVarRef || name.contains(QLatin1Char('$')))
            return;
        const int line = cmd.firstLine;
        const bool checkUnknown = commandsKnown && line < f.firstPlugin;
        const bool beforeRestart = line < f.firstReadRestart;

        // An unknown command is an error only when the script has no jump, label or next;
        // otherwise it is a warning. Either way, the command's other checks are skipped.
        if (checkUnknown && !syntax.knownStyle(StyleCat::Command, name)) {
            issue(line, !f.hasFlowControl, QStringLiteral("unknown command \"%1\"").arg(name));
            return;
        }
        checkArguments(cmd, name, checkUnknown, beforeRestart);
        if (strictOrder) checkVariableUses(cmd);
        const bool isVariable = name == QLatin1String("variable");
        if ((isVariable || name == QLatin1String("thermo_style")) && strictOrder && beforeRestart)
            checkReferences(cmd, isVariable ? 3 : 2);
        if (line <= f.fileCheckLimit) checkFiles(cmd, name);
        checkNumbers(cmd, name);
    }

private:
    void issue(int line, bool error, const QString &message)
    {
        // Severity 1 marks an error and 0 a warning, which is how countErrors and formatIssues
        // read it.
        issues.append({line, quint8(error ? 1 : 0), message});
    }

    // Argument count, styles and group IDs, as the command's entry in the syntax has them.
    void checkArguments(const Command &cmd, const QString &name, bool checkUnknown,
                        bool beforeRestart)
    {
        const int line = cmd.firstLine;
        // Commands without a spec get no argument checks here.
        const int row = syntax.specIndex.value(name, -1);
        const CommandSpec *spec = syntax.spec(row);
        if (!spec) return;
        // While any word holds a variable reference, the word count is not final and the minimum
        // is not enforced. The count includes the command name, so with minArgs 2 a command of two
        // words is reported.
        const bool anyVarRef = std::any_of(cmd.words.begin(), cmd.words.end(),
                                           [](const Word &w) { return w.hasVarRef; });
        if (!anyVarRef && cmd.words.size() <= spec->minArgs)
            issue(line, true,
                  QStringLiteral("\"%1\" requires at least %2 arguments")
                      .arg(name, QString::number(spec->minArgs)));
        for (int i = 1; i < cmd.words.size(); ++i) {
            const Word &w = cmd.words.at(i);
            if (!isPlain(w)) continue;
            const ArgSpec a = syntax.argSpec(row, i);
            if (a.role == ArgRole::Style && checkUnknown && !syntax.knownStyle(a.style, w.text)) {
                issue(w.line, true,
                      QStringLiteral("unknown %1 style \"%2\"").arg(categoryWord(a.style), w.text));
            } else if (a.role == ArgRole::Group && strictOrder && beforeRestart
                       && w.text != QLatin1String("all")) {
                const auto def = f.groupDefs.constFind(w.text);
                if (def == f.groupDefs.constEnd() || def.value() >= line)
                    issue(w.line, false,
                          QStringLiteral("group ID \"%1\" is not defined before this command")
                              .arg(w.text));
            }
        }
    }

    // Variables referenced ("$x", "${name}") before the line that defines them.
    void checkVariableUses(const Command &cmd)
    {
        for (const Word &w : cmd.words) {
            if (w.quoted || !w.hasVarRef) continue;
            // "$(...)" references are skipped, as are a lone '$' and "${}". For example, "${abc}"
            // (length 6) and the unclosed "${abc" (length 5) both give the name "abc", and "$x"
            // gives "x". A definition on the same line as the use counts as too late.
            for (const Token &ref : findVarRefs(w.text)) {
                if (ref.length < 2) continue;
                const QChar second = w.text.at(ref.start + 1);
                if (second == QLatin1Char('(')) continue;
                QString var;
                if (second == QLatin1Char('{')) {
                    if (ref.length < 4) continue;
                    // An unclosed brace runs to the end of the word: keep its last
                    // character in the name.
                    const bool closed = w.text.at(ref.start + ref.length - 1) == QLatin1Char('}');
                    var = w.text.mid(ref.start + 2, ref.length - (closed ? 3 : 2));
                } else {
                    var = QString(second);
                }
                const auto def = f.varDefs.constFind(var);
                if (def == f.varDefs.constEnd() || def.value() >= cmd.firstLine)
                    issue(w.line, true,
                          QStringLiteral("variable \"%1\" is used before it is defined").arg(var));
            }
        }
    }

    // v_, c_ and f_ references, from word `first` on, to names the script defines nowhere.
    void checkReferences(const Command &cmd, int first)
    {
        // Word first skips the leading words: for variable, the name and the word after it; for
        // thermo_style, the word after the command. "C_" and "F_" are accepted in upper case, but
        // "v_" only in lower case.
        for (int i = first; i < cmd.words.size(); ++i) {
            const Word &w = cmd.words.at(i);
            if (!isPlain(w)) continue;
            const QString &t = w.text;
            const QString ref = refName(t);
            if (ref.isEmpty()) continue;
            const char *kind = nullptr;
            if (t.startsWith(QLatin1String("v_"))) {
                if (!f.varNames.contains(ref)) kind = "variable";
            } else if (t.startsWith(QLatin1String("c_")) || t.startsWith(QLatin1String("C_"))) {
                if (!f.computeIds.contains(ref) && !isFixCompute(ref, f.fixIds)) kind = "compute";
            } else if (t.startsWith(QLatin1String("f_")) || t.startsWith(QLatin1String("F_"))) {
                if (!f.fixIds.contains(ref)) kind = "fix";
            }
            if (kind)
                issue(w.line, false,
                      QStringLiteral("reference to %1 \"%2\" which is defined nowhere in this file")
                          .arg(QLatin1String(kind), ref));
        }
    }

    // Files read that neither exist nor are written earlier by the script.
    void checkFiles(const Command &cmd, const QString &name)
    {
        // Names holding '$' or a variable reference, wildcards '*' or '%', and names the script
        // writes are skipped. Relative names are resolved against base, and a name containing a
        // NUL character is reported as not found.
        for (const FileArg &fa : filecmds) {
            if (name != QLatin1String(fa.command) || fa.arg >= cmd.words.size()) continue;
            const Word &w = cmd.words.at(fa.arg);
            const QString &file = w.text;
            if (file.isEmpty() || file.contains(QLatin1Char('$')) || w.hasVarRef
                || file.contains(QLatin1Char('*')) || file.contains(QLatin1Char('%'))
                || f.writtenFiles.contains(file))
                continue;
            if (file.contains(QChar(0)) || !QFileInfo::exists(base.filePath(file)))
                issue(w.line, true, QStringLiteral("file \"%1\" not found").arg(file));
        }
    }

    void checkNumbers(const Command &cmd, const QString &name)
    {
        for (const NumCheck &nc : numchecks) {
            if (name != QLatin1String(nc.command) || nc.arg >= cmd.words.size())
                continue;
            const Word &w = cmd.words.at(nc.arg);
            if (!isPlain(w))
                continue;
            // Only the thermo row accepts a "v_" reference in place of the number.
            if (nc.acceptsVarRef && w.text.startsWith(QLatin1String("v_")))
                continue;
            bool ok = false;
            // Integers are parsed in base 10, so "run 1e6" or "run 2.0" is reported, while decimal
            // arguments accept "1e6". The message reads "an integer number" or "a number".
            if (nc.integer)
                w.text.toLongLong(&ok, 10);
            else
                w.text.toDouble(&ok);
            if (!ok)
                issue(w.line, true, QStringLiteral("argument %1 of \"%2\" must be a%3 number (\"%4\")")
                                        .arg(QString::number(nc.arg), name,
                                             nc.integer ? QStringLiteral("n integer") : QString(),
                                             w.text));
        }
    }

    const VarnokSyntax &syntax;
    const Facts &f;
    const QDir base;
    QList<LintIssue> &issues;
    const bool strictOrder;
    const bool commandsKnown;
};

// What the scanner itself found wrong: quotes and a dangling continuation.
void addScannerIssues(const QList<InputScanner::Diagnostic> &diagnostics, QList<LintIssue> &issues)
{
    for (const InputScanner::Diagnostic &d : diagnostics) {
        switch (d.kind) {
        // Unbalanced quotes and an open triple quote are errors; any other diagnostic kind is
        // reported as the trailing-continuation warning.
        case InputScanner::UnbalancedQuotes:
            issues.append({d.line, 1, QStringLiteral("unbalanced quotes on this line")});
            break;
        case InputScanner::OpenTripleQuote:
            issues.append({d.line, 1, QStringLiteral("triple-quoted string is never closed")});
            break;
        default:
            issues.append(
                {d.line, 0, QStringLiteral("the last line ends with a line continuation '&'")});
            break;
        }
    }
}

} // namespace

QList<LintIssue> SyntaxChecker::check(const QString &text, const QList<QString> &presetNames,
                                      const QString &baseDir) const
{
    QList<LintIssue> issues;
    // Without syntax tables, nothing is checked and the list is empty.
    if (!syntax) return issues;

    InputScanner scanner;
    scanner.scan(text);

    Facts f;
    for (const QString &name : presetNames) {
        f.varDefs.insert(name, 0);
        f.varNames.insert(name);
    }
    // These three compute IDs count as defined without a definition in the script; collectFacts
    // adds the script's own IDs to them.
    f.computeIds = {QStringLiteral("thermo_temp"), QStringLiteral("thermo_press"),
                    QStringLiteral("thermo_pe")};
    collectFacts(scanner.commands, f);

    // The facts must be complete before any command is checked, because the checks compare against
    // definitions anywhere in the script.
    CommandChecks checks(*syntax, f, baseDir, issues);
    for (const Command &cmd : scanner.commands) checks.check(cmd);
    addScannerIssues(scanner.diagnostics, issues);

    // The stable sort keeps each line's command issues ahead of its scanner issues, in the order
    // they were found.
    std::stable_sort(issues.begin(), issues.end(),
                     [](const LintIssue &a, const LintIssue &b) { return a.line < b.line; });
    return issues;
}

int SyntaxChecker::countErrors(const QList<LintIssue> &issues)
{
    return int(std::count_if(issues.begin(), issues.end(),
                             [](const LintIssue &i) { return i.severity == 1; }));
}

QString SyntaxChecker::formatIssues(const QList<LintIssue> &issues, int limit)
{
    // For example, five issues with limit 3 give three lines and then "... and 2 more". A limit of
    // 0 gives only that last line, and a negative limit lists every issue with no tail line.
    QString out;
    qsizetype written = 0;
    for (const LintIssue &i : issues) {
        if (limit >= 0 && written >= limit)
            break;
        out += QStringLiteral("line %1: [%2] %3\n")
                   .arg(QString::number(i.line),
                        i.severity == 1 ? QStringLiteral("ERROR") : QStringLiteral("warning"),
                        i.message);
        ++written;
    }
    if (written < issues.size())
        out += QStringLiteral("... and %1 more\n").arg(issues.size() - written);
    return out;
}
