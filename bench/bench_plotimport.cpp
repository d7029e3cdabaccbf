// Data import dialog: time until the column-selection dialog is ready for a
// 1,000,000-row file and for a 2,000-column table, each against reading the same file
// alone (loadPlotData) in the same run; and the computed column {a}*{b}+sin({c}) over
// 1,000,000 rows, in parallel chunks and sequentially, against the same formula as a
// plain C++ loop. Goals: dialog under 0.5 s; computed column within 1.5x the loop
// sequentially.
// Usage: bench_plotimport [rows] (default 1000000). Runs offscreen.
#include "plotdata/plotdatadialog.h"
#include "plotdata/plotimport.h"
#include "plotdata/plotreaders.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

// Best of a few runs, in seconds.
double best(int runs, const std::function<void()> &f)
{
    // Starting at 1e100 lets the first run always set t; with runs of 0 the 1e100 itself comes
    // back. Keeping the minimum drops runs slowed by other load.
    double t = 1e100;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        t = std::min(t, double(timer.nsecsElapsed()) * 1e-9);
    }
    return t;
}

bool writeTable(const QString &path, int rows, int columns, char separator)
{
    QRandomGenerator rng(20260902);
    QByteArray text;
    for (int c = 0; c < columns; ++c)
        text += (c ? QByteArray(1, separator) : QByteArray(separator == ',' ? "" : "# ")) + "c" + QByteArray::number(c);
    text += '\n';
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            if (c) text += separator;
            // Column 0 holds the row number, the others values in [-500, 500) with 8 significant
            // digits; the fixed seed makes every run write the same file.
            text += QByteArray::number(c == 0 ? double(r) : (rng.generateDouble() - 0.5) * 1000.0, 'g', 8);
        }
        text += '\n';
    }
    QFile f(path);
    // False when the file cannot be opened or fewer bytes were written than were built.
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

void dialogFigure(const char *what, const QString &path)
{
    // Reading alone is timed first, then the dialog, each the best of three, so the printed ratio
    // is the dialog's cost over a bare read.
    const double read = best(3, [&] {
        QString error;
        const PlotData d = loadPlotData(path, &error);
        if (d.columns.empty()) std::fprintf(stderr, "read failed: %s\n", qPrintable(error));
    });
    const double ready = best(3, [&] {
        QString error;
        // The unique_ptr deletes the dialog inside the timed lambda, so its teardown counts in the
        // figure; a failed dialog still yields a time.
        std::unique_ptr<PlotDataDialog> dialog(PlotDataDialog::fromFile(path, nullptr, &error));
        if (!dialog) std::fprintf(stderr, "dialog failed: %s\n", qPrintable(error));
    });
    std::printf("%-28s dialog ready %7.3f s   reading alone %7.3f s   ratio %.2f   (goal < 0.5 s)\n", what,
                ready, read, ready / read);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    Q_INIT_RESOURCE(varnokgui);
    QApplication app(argc, argv);
    // A count that does not parse makes toInt return 0, which is raised to 1 row.
    const int rows = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : 1000000;
    QTemporaryDir dir;

    const QString tall = dir.filePath("tall.dat");
    const QString wide = dir.filePath("wide.csv");
    if (!writeTable(tall, rows, 4, ' ') || !writeTable(wide, 200, 2000, ',')) {
        std::fprintf(stderr, "cannot write the tables\n");
        return 1;
    }
    // qPrintable's pointer stays valid for the whole call, as the temporary QByteArray lives to
    // the end of the full expression.
    dialogFigure(qPrintable(QString("%1 rows x 4 columns").arg(rows)), tall);
    dialogFigure("200 rows x 2000 columns", wide);

    QRandomGenerator rng(7);
    PlotData data;
    data.names = QStringList{"a", "b", "c"};
    data.columns.assign(3, std::vector<double>(std::size_t(rows)));
    for (auto &column : data.columns)
        for (double &v : column)
            v = rng.generateDouble() * 10.0;
    const auto &a = data.columns[0], &b = data.columns[1], &c = data.columns[2];
    // plain is sized before the timing, so the loop's time holds no allocation.
    std::vector<double> plain(static_cast<std::size_t>(rows));
    std::vector<double> parallel, sequential;
    const double loop = best(5, [&] {
        for (std::size_t i = 0; i < plain.size(); ++i)
            plain[i] = a[i] * b[i] + std::sin(c[i]);
    });
    const QString expression = QStringLiteral("{a}*{b}+sin({c})");
    const double par = best(5, [&] { evaluateColumn(data, expression, parallel, SumExecution::Parallel); });
    const double seq = best(5, [&] { evaluateColumn(data, expression, sequential, SumExecution::Sequential); });
    // Only the two evaluateColumn results are compared value by value; against the plain loop only
    // the length is checked.
    const bool same = parallel == sequential && parallel.size() == plain.size();
    std::printf("{a}*{b}+sin({c}) over %d rows: plain loop %.4f s   parallel %.4f s (%.2fx)   sequential %.4f s "
                "(%.2fx)   (goal < 1.5x sequential)%s\n",
                rows, loop, par, par / loop, seq, seq / loop, same ? "" : "   VALUES DIFFER");
    // A mismatch makes the exit status 1; slow timings alone never do.
    return same ? 0 : 1;
}
