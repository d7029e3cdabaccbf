// Opening a 30 MB input script through the main window's File > Open (reading, decoding,
// the progress dialog, the editor and its highlighter) against the baseline of a bare
// plain text edit given the same text, in the same run. Offscreen; one round of each
// first that is not counted (the first large allocations of a process cost more), then
// the two alternate, medians of 3 (or the count given as the first argument).
#include "mainwindow/varnokgui.h"

#include "editor/codeeditor.h"
#include "editor/highlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

#include "benchsupport.h"

#include <algorithm>
#include <cstdio>
#include <vector>

int main(int argc, char **argv)
{
    // A private settings store, so that the user's settings play no part.
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(varnokgui);
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? qMax(1, args.at(1).toInt()) : 3;

    const QString text = makeScript(800000);
    const QString path = config.filePath("in.large");
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) != text.toUtf8().size()) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }

    std::vector<double> bare, opened, highlighted;
    for (int round = -1; round < rounds; ++round) {
        const bool counted = round >= 0;
        {
            QPlainTextEdit plain;
            plain.resize(1000, 800);
            plain.show();
            if (!QTest::qWaitForWindowExposed(&plain)) return 1;
            QElapsedTimer t;
            t.start();
            plain.document()->setPlainText(text);
            QCoreApplication::processEvents();
            if (counted) bare.push_back(double(t.nsecsElapsed()) / 1e6);
        }
        {
            VarnokGui gui;
            gui.resize(1000, 800);
            gui.show();
            if (!QTest::qWaitForWindowExposed(&gui)) return 1;
            QElapsedTimer t;
            t.start();
            gui.openFile(path);
            QCoreApplication::processEvents();
            const double shown = double(t.nsecsElapsed()) / 1e6;
            if (gui.editor->document()->characterCount() < text.size()) {
                std::fprintf(stderr, "the file did not open\n");
                return 1;
            }
            while (gui.highlighter->isPending()) QCoreApplication::processEvents();
            if (counted) {
                opened.push_back(shown);
                highlighted.push_back(double(t.nsecsElapsed()) / 1e6);
            }
            gui.editor->document()->setModified(false);
        }
    }
    const double b = median(bare), o = median(opened), h = median(highlighted);
    std::printf("30 MB script (800000 lines), medians of %d:\n", rounds);
    std::printf("  baseline bare plain text edit, setPlainText: %8.0f ms\n", b);
    std::printf("  File > Open, text shown:                     %8.0f ms\n", o);
    std::printf("  File > Open, highlighting done:              %8.0f ms\n", h);
    std::printf("text shown / bare setPlainText (goal <= 1.1): %.2f\n", o / b);
    std::printf("highlighting done / bare setPlainText (goal <= 2.0): %.2f\n", h / b);
    return 0;
}
