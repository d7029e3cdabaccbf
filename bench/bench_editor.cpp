// Opening and highlighting a generated 100,000-line input script in the editor, then 200
// single keystrokes in its middle, against a plain text edit without highlighter.
#include "editor/codeeditor.h"
#include "editor/highlighter.h"
#include "editor/varnoksyntax.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextBlock>
#include <QTextLayout>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

QString makeScript(int lines)
{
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
        "dump d%1 all image 100 img%1.png type type axes yes 0.8 0.02 bond atom 0.5 red",
        "print \"\"\"temperature ${t%1}",
        "   done\"\"\"",
        "thermo_style custom step temp c_c%1 f_f%1",
        "run 1000",
    };
    QString text;
    for (int i = 0; i < lines; ++i) {
        const QString &line = block.at(i % block.size());
        text += (line.contains(QLatin1String("%1")) ? line.arg(i / block.size()) : line)
                + QLatin1Char('\n');
    }
    return text;
}

struct Result
{
    qint64 openMs = 0;
    double worstKeyMs = 0;
    double medianKeyMs = 0;
};

// Times setting the text until the last line has its formats (when `highlighted`), then
// 200 keystrokes at the end of a middle line, each until its repaint has happened.
Result measure(QPlainTextEdit &edit, const QString &text, bool highlighted)
{
    Result r;
    QElapsedTimer timer;
    timer.start();
    edit.setPlainText(text);
    if (highlighted) {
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
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer key;
        key.start();
        QTest::keyClick(&edit, Qt::Key_A);
        QCoreApplication::processEvents();
        times.push_back(key.nsecsElapsed() / 1e6);
    }
    std::sort(times.begin(), times.end());
    r.worstKeyMs = times.back();
    r.medianKeyMs = times[times.size() / 2];
    return r;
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

    CodeEditor editor;
    editor.syntax = &syntax;
    editor.resize(1000, 800);
    editor.show();
    if (!QTest::qWaitForWindowExposed(&editor)) return 1;
    Highlighter highlighter(&syntax, editor.document());
    QObject::connect(&editor, &QPlainTextEdit::cursorPositionChanged, &highlighter, [&] {
        const QTextCursor c = editor.textCursor();
        highlighter.setCursorPos(c.blockNumber(), c.positionInBlock());
    });
    const Result ed = measure(editor, text, true);

    QPlainTextEdit plain;
    plain.resize(1000, 800);
    plain.show();
    if (!QTest::qWaitForWindowExposed(&plain)) return 1;
    const Result base = measure(plain, text, false);

    std::printf("editor with highlighter, 100000 lines: first full highlight %lld ms, "
                "keystroke worst %.2f ms, median %.2f ms\n",
                static_cast<long long>(ed.openMs), ed.worstKeyMs, ed.medianKeyMs);
    std::printf("baseline plain text edit:              open %lld ms, "
                "keystroke worst %.2f ms, median %.2f ms\n",
                static_cast<long long>(base.openMs), base.worstKeyMs, base.medianKeyMs);
    return 0;
}
