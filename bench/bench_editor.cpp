// Opening and highlighting a generated 100,000-line input script in the editor, then 200
// single keystrokes in its middle, against a plain text edit without highlighter.
#include "editor/codeeditor.h"
#include "editor/editortext.h"
#include "editor/inputscanner.h"
#include "editor/highlighter.h"
#include "editor/varnoksyntax.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include "benchsupport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Counts the lines the highlighter formats and the time it spends on them.
class CountingHighlighter : public Highlighter
{
public:
    using Highlighter::Highlighter;
    long blocks = 0;
    qint64 nanoseconds = 0;

protected:
    void highlightBlock(const QString &text) override
    {
        QElapsedTimer t;
        t.start();
        Highlighter::highlightBlock(text);
        nanoseconds += t.nsecsElapsed();
        ++blocks;
    }
};

struct Result
{
    qint64 openMs = 0;
    double worstKeyMs = 0;
    int worstKey = 0;           // which keystroke was the slowest
    double p95KeyMs = 0;
    double medianKeyMs = 0;
    long maxBlocksPerKey = 0;   // lines highlighted by one keystroke
    double highlightUsPerKey = 0;
};

// Times loading the text as the main window does until the last line has its formats
// (when there is a highlighter), then 200 keystrokes at the end of a middle line, each
// until its repaint has happened.
Result measure(QPlainTextEdit &edit, const QString &text, CountingHighlighter *hl)
{
    Result r;
    QElapsedTimer timer;
    timer.start();
    edit.document()->setPlainText(text);
    if (hl) {
        QTextDocument *doc = edit.document();
        while (doc->lastBlock().previous().layout()->formats().isEmpty())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    QCoreApplication::processEvents();
    r.openMs = timer.elapsed();

    QTextCursor c(edit.document()->findBlockByNumber(edit.document()->blockCount() / 2 + 5));
    c.movePosition(QTextCursor::EndOfBlock);
    edit.setTextCursor(c);
    edit.centerCursor();
    QCoreApplication::processEvents();
    std::vector<double> times;
    qint64 highlightNs = 0;
    for (int i = 0; i < 200; ++i) {
        const long blocksBefore = hl ? hl->blocks : 0;
        const qint64 nsBefore = hl ? hl->nanoseconds : 0;
        QElapsedTimer key;
        key.start();
        QTest::keyClick(&edit, Qt::Key_A);
        QCoreApplication::processEvents();
        times.push_back(key.nsecsElapsed() / 1e6);
        if (times.back() > r.worstKeyMs) {
            r.worstKeyMs = times.back();
            r.worstKey = i + 1;
        }
        if (hl) {
            r.maxBlocksPerKey = std::max(r.maxBlocksPerKey, hl->blocks - blocksBefore);
            highlightNs += hl->nanoseconds - nsBefore;
        }
    }
    std::sort(times.begin(), times.end());
    r.p95KeyMs = times[times.size() * 95 / 100];
    r.medianKeyMs = times[times.size() / 2];
    r.highlightUsPerKey = highlightNs / 1e3 / times.size();
    return r;
}

void print(const char *what, const Result &r)
{
    std::printf("%-34s open %5lld ms, keystroke worst %6.2f ms (#%d), p95 %5.2f ms, median %5.2f ms",
                what, static_cast<long long>(r.openMs), r.worstKeyMs, r.worstKey, r.p95KeyMs,
                r.medianKeyMs);
    if (r.maxBlocksPerKey)
        std::printf(", lines highlighted per keystroke at most %ld (%.1f us)", r.maxBlocksPerKey,
                    r.highlightUsPerKey);
    std::printf("\n");
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(varnokgui);
    const QString text = makeScript(100000);

    VarnokSyntax syntax;
    syntax.loadCommandSpecs(QStringLiteral(":/command_specs.table"));
    QStringList commands;
    for (const CommandSpec &s : syntax.specs)
        commands << s.name;
    syntax.setStyles(StyleCat::Command, commands);
    syntax.setStyles(StyleCat::Pair, {"lj/cut", "morse", "hybrid"});
    syntax.setStyles(StyleCat::Fix, {"nve"});
    syntax.setStyles(StyleCat::Compute, {"temp"});
    syntax.setStyles(StyleCat::Dump, {"image"});
    syntax.setStyles(StyleCat::Region, {"block"});
    syntax.setStyles(StyleCat::Color, {"red"});

    // The editor as the main window sets it up: completion lists, highlighter, cursor
    // position passed on at every move.
    CodeEditor editor;
    editor.syntax = &syntax;
    editor.setCommandList(syntax.completionList(StyleCat::Command, false));
    editor.setPairList(syntax.completionList(StyleCat::Pair, true));
    editor.resize(1000, 800);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor)) return 1;
    CountingHighlighter highlighter(&syntax, editor.document());
    QObject::connect(&editor, &QPlainTextEdit::cursorPositionChanged, &highlighter, [&] {
        const QTextCursor c = editor.textCursor();
        highlighter.setCursorPos(c.blockNumber(), c.positionInBlock());
    });
    const Result ed = measure(editor, text, &highlighter);

    // Baselines: the toolkit's plain text edit, bare and with the same formats.
    QPlainTextEdit plain;
    plain.resize(1000, 800);
    plain.show();
    if (!QTest::qWaitForWindowExposed(&plain)) return 1;
    const Result base = measure(plain, text, nullptr);
    plain.document()->clear();
    CountingHighlighter plainHighlighter(&syntax, plain.document());
    const Result formatted = measure(plain, text, &plainHighlighter);

    // A 30 MB script as the main window opens it: the first screen highlighted before
    // the text shows, the rest from the event loop; against highlighting it all first.
    const QString large = makeScript(800000);
    auto openLarge = [&](bool lazy, qint64 &allMs) {
        CodeEditor e;
        e.syntax = &syntax;
        e.resize(1000, 800);
        e.show();
        if (!QTest::qWaitForWindowExposed(&e)) return qint64(-1);
        Highlighter hl(&syntax, e.document());
        QElapsedTimer t;
        t.start();
        if (lazy) hl.deferBeyond(200, 800000);
        e.document()->setPlainText(large);
        QCoreApplication::processEvents();
        const qint64 shown = t.elapsed();
        while (hl.isPending()) QCoreApplication::processEvents();
        allMs = t.elapsed();
        return shown;
    };
    qint64 lazyAll = 0, eagerAll = 0;
    const qint64 lazyShown = openLarge(true, lazyAll);
    const qint64 eagerShown = openLarge(false, eagerAll);
    std::printf("30 MB script (800000 lines): shown after %lld ms with the rest highlighted from the "
                "event loop (all done after %lld ms); baseline highlighting all first: %lld ms (%.1fx)\n",
                static_cast<long long>(lazyShown), static_cast<long long>(lazyAll),
                static_cast<long long>(eagerShown), lazyShown > 0 ? double(eagerShown) / lazyShown : 0.0);

    // The completion lists a load rebuilds: one pass that tokenizes only lines that may
    // define an ID, against tokenizing every line once per kind of ID.
    {
        QElapsedTimer t;
        t.start();
        const auto ids = scanDefinedIds(large, QStringList{"group", "fix", "compute", "variable"});
        const qint64 onePass = t.elapsed();
        t.restart();
        qsizetype found = 0;
        for (const char *command : {"group", "fix", "compute", "variable"}) {
            InputScanner scanner;
            scanner.scan(large);
            for (const auto &cmd : scanner.commands)
                if (cmd.words.size() > 1 && cmd.words.at(0).text == QLatin1String(command)) ++found;
        }
        const qint64 everyLine = t.elapsed();
        std::printf("IDs of the 30 MB script (%lld kinds): one pass %lld ms; baseline tokenizing every "
                    "line per kind: %lld ms (%.1fx)\n",
                    static_cast<long long>(ids.size()), static_cast<long long>(onePass),
                    static_cast<long long>(everyLine), onePass > 0 ? double(everyLine) / onePass : 0.0);
    }

    std::printf("100000-line script; \"open\" for the editor is the time to the first full "
                "highlight\n");
    print("editor with highlighter:", ed);
    print("baseline plain text edit:", base);
    print("baseline plain edit, same formats:", formatted);
    // The slowest keystroke is usually the one that wraps the typed line onto a second
    // screen line; the plain edit with the same formats shows the same step.
    std::printf("goal: worst keystroke under 16 ms (%s)\n", ed.worstKeyMs < 16 ? "met" : "missed");
    return 0;
}
