// Runs the input check on arbitrary text and checks that every finding points at a
// line of the text, with a message, in line order.
#include "editor/inputscanner.h"
#include "editor/syntaxchecker.h"
#include "editor/varnoksyntax.h"

#include "fuzzsupport.h"

#include <QString>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

static const VarnokSyntax &syntax()
{
    // Built once, by the initializer of a static local, so the resources are loaded and the
    // command table is read a single time per process rather than for every input.
    static VarnokSyntax s = [] {
        initResources();
        VarnokSyntax v;
        v.loadCommandSpecs(QStringLiteral(":/command_specs.table"));
        QStringList commands;
        for (const CommandSpec &c : v.specs)
            commands << c.name;
        // Every command name read from the table is registered as a command style, beside a few
        // fixed fix and pair style names, so the checker meets both known and unknown names.
        v.setStyles(StyleCat::Command, commands);
        v.setStyles(StyleCat::Fix, {"nve", "langevin"});
        v.setStyles(StyleCat::Pair, {"lj/cut"});
        return v;
    }();
    return s;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const int lines = int(text.count(QLatin1Char('\n'))) + 1;

    InputScanner scanner;
    scanner.scan(text);
    // However the text ends, even inside an unfinished construct, the scanner's state must be back
    // at zero once the whole text is scanned.
    FUZZ_ASSERT(scanner.state == 0);
    int previousFirst = 0;
    for (const InputScanner::LogicalCommand &c : scanner.commands) {
        FUZZ_ASSERT(!c.words.isEmpty());
        // Commands come in order of their first line, and each starts within the text, whose line
        // count is one more than its number of line feeds.
        FUZZ_ASSERT(c.firstLine >= 1 && c.firstLine <= lines && c.firstLine >= previousFirst);
        previousFirst = c.firstLine;
        for (const InputScanner::Word &w : c.words)
            FUZZ_ASSERT(w.text.isEmpty() || (w.line >= c.firstLine && w.line <= lines));
    }
    for (const InputScanner::Diagnostic &d : scanner.diagnostics)
        FUZZ_ASSERT(d.kind <= InputScanner::TrailingContinuation && d.line >= 1 && d.line <= lines);

    // Relative file names are looked up in a folder that does not exist.
    const QList<LintIssue> issues = SyntaxChecker(&syntax()).check(
        text, {QStringLiteral("p")}, QStringLiteral("/nonexistent-vg-fuzz-dir"));
    int previous = 1;
    for (const LintIssue &i : issues) {
        FUZZ_ASSERT(i.line >= previous && i.line <= lines);
        FUZZ_ASSERT(i.severity <= 1 && !i.message.isEmpty());
        previous = i.line;
    }
    // countErrors counts some of the issues, so it can never exceed their number.
    FUZZ_ASSERT(SyntaxChecker::countErrors(issues) <= issues.size());
    return 0;
}
