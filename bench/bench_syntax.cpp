// Tokenizing and checking a generated 100,000-line input script, against a plain
// split of the same text into lines and words.
#include "editor/syntaxchecker.h"
#include "editor/tokenizer.h"
#include "editor/varnoksyntax.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTextStream>

#include <algorithm>
#include <functional>

namespace {

// Repeats a 23-line block, replacing every "%1" (including those inside the quoted text) with the
// block number, for as many whole blocks as fit, then pads with "thermo 100" lines. For 100,000
// lines: 4,347 blocks give 99,981 lines, and 19 padding lines make up the rest.
QString makeScript(int lines)
{
    // A block of typical input: set-up, continuations, variables, comments, quoting.
    const QStringList block{
        "# block %1: set-up",
        "units metal",
        "variable t%1 index 300 400 500",
        "variable e%1 equal ${t%1}*0.5+v_t%1",
        "region r%1 block 0 ${t%1} 0 10 0 10 units box",
        "group g%1 region r%1",
        "pair_style hybrid lj/cut 2.5 &",
        "    morse 3.0",
        "pair_coeff * * lj/cut 1.0 1.0 # epsilon sigma",
        "fix f%1 g%1 nve",
        "compute c%1 all temp",
        "thermo_style custom step temp pe c_c%1 f_f%1 v_e%1",
        "velocity g%1 create ${t%1} 4928 dist gaussian",
        "print \"step %1 done at $(step) with 'quotes'\"",
        "variable s%1 string abc&",
        "def",
        "timestep 0.001",
        "thermo 100",
        "print \"\"\"",
        "free text of block %1",
        "\"\"\"",
        "run 1000",
        "",
    };
    QString text;
    QTextStream out(&text);
    int written = 0;
    // The condition admits a block only if all 23 of its lines still fit, so the triple-quoted
    // print and the "&" continuation are never cut in half.
    for (int b = 0; written + block.size() <= lines; ++b) {
        for (const QString &l : block)
            out << QString(l).replace(QLatin1String("%1"), QString::number(b)) << '\n';
        written += int(block.size());
    }
    // Whole blocks only, so that no string or continuation is left open at the end.
    for (; written < lines; ++written)
        out << "thermo 100\n";
    // QTextStream buffers, so it must be flushed before the string is touched. The chop then drops
    // the final newline, so splitting on '\n' yields exactly `lines` pieces, not one more.
    out.flush();
    text.chop(1);
    return text;
}

// Best of a few runs, in seconds.
double best(const std::function<void()> &work)
{
    // Keeps the fastest of three timed calls. The start value is larger than any real time, so the
    // first run always replaces it.
    double t = 1e30;
    for (int i = 0; i < 3; ++i) {
        QElapsedTimer timer;
        timer.start();
        work();
        t = std::min(t, timer.nsecsElapsed() * 1e-9);
    }
    return t;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The resource must be registered here, before the specs table is loaded from
    // ":/command_specs.table" below.
    Q_INIT_RESOURCE(varnokgui);
    const int lines = 100000;
    const QString text = makeScript(lines);

    VarnokSyntax syntax;
    syntax.loadCommandSpecs(QStringLiteral(":/command_specs.table"));
    QStringList commands;
    // Every command name from the loaded table is registered as a command style. The other
    // categories get only the styles the generated script uses.
    for (const CommandSpec &c : syntax.specs)
        commands << c.name;
    syntax.setStyles(StyleCat::Command, commands);
    syntax.setStyles(StyleCat::Fix, {"nve"});
    syntax.setStyles(StyleCat::Pair, {"hybrid", "lj/cut", "morse"});
    syntax.setStyles(StyleCat::Compute, {"temp"});
    syntax.setStyles(StyleCat::Region, {"block"});

    // Token and word counts are summed here and printed at the end, so the timed loops have a
    // visible result.
    qsizetype sink = 0;
    const double tSplit = best([&] {
        for (const QString &line : text.split(QLatin1Char('\n')))
            sink += line.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    });
    const double tTokenize = best([&] {
        // The tokenizer state is handed from each line to the next, so lines inside the
        // triple-quoted print or after a trailing "&" are tokenized in context. Each timed run
        // starts again from state 0.
        int state = 0;
        for (const QString &line : text.split(QLatin1Char('\n'))) {
            const LineTokens lt = tokenizeLine(line, state);
            sink += lt.tokens.size();
            state = lt.state;
        }
    });
    const SyntaxChecker checker(&syntax);
    QList<LintIssue> found;
    const double tCheck = best([&] {
        found = checker.check(text, {QStringLiteral("gui_run")}, QDir::currentPath());
    });
    const int issues = int(found.size());

    QTextStream(stdout) << "input: " << lines << " lines, " << text.size() << " characters\n"
                        << "baseline split into lines and words: " << qRound64(lines / tSplit)
                        << " lines/s (" << tSplit * 1e3 << " ms)\n"
                        << "tokenizeLine:                        " << qRound64(lines / tTokenize)
                        << " lines/s (" << tTokenize * 1e3 << " ms)\n"
                        << "SyntaxChecker::check:                " << qRound64(lines / tCheck)
                        << " lines/s (" << tCheck * 1e3 << " ms, " << issues << " issues; budget 1000 ms)\n"
                        << SyntaxChecker::formatIssues(found, 3) << "(" << sink << ")\n";
    // The exit status is 0 only when the best check of the whole script takes under one second,
    // the budget printed above.
    return tCheck < 1.0 ? 0 : 1;
}
