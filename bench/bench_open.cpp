// Opening a 30 MB input script through the main window's File > Open (reading, decoding,
// the progress dialog, the editor and its highlighter) against the baseline of a bare
// plain text edit given the same text, in the same run. Offscreen, medians of 3.
#include "mainwindow/varnokgui.h"

#include "editor/codeeditor.h"
#include "editor/highlighter.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>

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
        text += (line.contains(QLatin1String("%1")) ? line.arg(i / block.size()) : line) + QLatin1Char('\n');
    }
    return text;
}

double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

} // namespace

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
    for (int round = 0; round < rounds; ++round) {
        {
            QPlainTextEdit plain;
            plain.resize(1000, 800);
            plain.show();
            if (!QTest::qWaitForWindowExposed(&plain)) return 1;
            QElapsedTimer t;
            t.start();
            plain.document()->setPlainText(text);
            QCoreApplication::processEvents();
            bare.push_back(double(t.nsecsElapsed()) / 1e6);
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
            opened.push_back(double(t.nsecsElapsed()) / 1e6);
            if (gui.editor->document()->characterCount() < text.size()) {
                std::fprintf(stderr, "the file did not open\n");
                return 1;
            }
            while (gui.highlighter->isPending()) QCoreApplication::processEvents();
            highlighted.push_back(double(t.nsecsElapsed()) / 1e6);
            gui.editor->document()->setModified(false);
        }
    }
    const double b = median(bare), o = median(opened), h = median(highlighted);
    std::printf("30 MB script (800000 lines), medians of %d:\n", rounds);
    std::printf("  baseline bare plain text edit, setPlainText: %8.0f ms\n", b);
    std::printf("  File > Open, text shown:                     %8.0f ms (%.2fx, goal <= 1.1x)\n", o, o / b);
    std::printf("  File > Open, highlighting done:              %8.0f ms (%.2fx, goal <= 2.0x)\n", h, h / b);
    return 0;
}
