// The Postprocess command of the chart window on the offscreen platform: the dialog as
// the user meets it, results drawn into the chart and opened as result windows, the
// messages through the message boxes, and long jobs off the GUI thread.
#include "charts/chartviewer.h"
#include "charts/chartwindow.h"
#include "charts/postprocessdialog.h"
#include "core/backgroundjob.h"

#include "testsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>
#include <atomic>
#include <cmath>
#include <functional>

// Subclass that adds only plotChoice, which returns the smoothCombo member so tests can read the
// selected index and item texts of the window's plot choice; the constructors are inherited
// unchanged.
class ChartWindowTest : public ChartWindow
{
public:
    using ChartWindow::ChartWindow;
    QComboBox *plotChoice() const { return smoothCombo; }
};

namespace {

using DialogSetup = std::function<void(QDialog *)>;

// Two 201-point charts against x = 0 .. 2: "Temp" (a damped wave) and "Press" (a line).
PlotData twoCharts(int points = 201, const QString &first = "Temp", const QString &second = "Press")
{
    std::vector<double> x, a, b;
    for (int i = 0; i < points; ++i) {
        // The x step is 0.01, so the default 201 points end exactly at x = 2; the dialog's default
        // range of 0 to 2 and the curve ends checked after the range fallback both come from this.
        const double t = i * 0.01;
        x.push_back(t);
        a.push_back(std::exp(-t) * std::cos(7 * t));
        b.push_back(3 * t - 1);
    }
    // Column order is x first, then the two charts: the tests load with index 0 as x and pick the
    // charts as indices 1 and 2.
    PlotData data;
    data.addColumn("time", x);
    data.addColumn(first, a);
    data.addColumn(second, b);
    return data;
}

// Picks the entry by its item data, the operation's int value, so the choice does not depend on
// item texts or positions. A failed QVERIFY here returns only from choose, so the calling lambda
// goes on with the previous operation still selected.
void choose(QDialog *dialog, PostProcessOp op)
{
    auto *combo = dialog->findChild<QComboBox *>("operation");
    QVERIFY(combo);
    const int index = combo->findData(int(op));
    QVERIFY(index >= 0);
    combo->setCurrentIndex(index);
}

// Looks a child up by objectName and type; a null result means no such child, which the second
// handler in equationOfState uses to tell its dialogs apart.
template<class W>
W *field(QDialog *dialog, const char *name)
{
    return dialog->findChild<W *>(QString::fromLatin1(name));
}

// Runs the Postprocess command; `setup` fills the dialog before it is accepted (or
// rejects it), later dialogs go to `others`. Message boxes are answered with Ok and
// recorded in `answer`.
void postProcess(ChartWindow &window, vgtest::AutoAnswer &answer, const DialogSetup &setup,
                 const DialogSetup &others = {})
{
    // The hook sees each widget shown during the command: progress dialogs get true, each
    // PostProcessDialog is handed to setup, other dialogs that are not message boxes go to others
    // when it is given, and everything else gets false.
    answer.setHook([&](QWidget *w) {
        if (qobject_cast<QProgressDialog *>(w)) return true;
        if (auto *d = qobject_cast<PostProcessDialog *>(w)) {
            setup(d);
            return false;
        }
        // The message box check is needed because QMessageBox derives from QDialog; without it the
        // others handler would also receive every message box.
        if (auto *d = qobject_cast<QDialog *>(w); d && !qobject_cast<QMessageBox *>(w) && others) others(d);
        return false;
    });
    window.postProcess();
    // The hook captures setup and others by reference, so it is cleared before they go out of
    // scope; a dialog shown later would otherwise call into dead lambdas.
    answer.setHook({});
}

// No null checks: callers must have loaded data so that a current chart with a shown column
// exists.
ChartColumn &shown(ChartWindow &w)
{
    return *w.currentChart()->shownColumn();
}

} // namespace

class TstPostProcessWindow : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dialogFollowsTheChart()
    {
        ChartWindow window("data.csv", nullptr);
        PlotData one = twoCharts();
        // Only column 1 is loaded as a chart; with no second chart the overlay entry is left out
        // of the list, as checked after the call.
        window.loadData(one, 0, {1}, {});
        vgtest::AutoAnswer answer(QMessageBox::Ok, false);
        // Filled inside the setup lambda and checked after postProcess returns, since the dialog
        // exists only during the call.
        QStringList items;
        postProcess(window, answer, [&](QDialog *d) {
            QCOMPARE(d->windowTitle(), QString("Postprocess Chart Data"));
            auto *combo = field<QComboBox>(d, "operation");
            for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
            // Custom function is the default, so the expression field shows and the integer
            // parameter spin box stays hidden.
            QCOMPARE(combo->currentText(), QString("Custom function"));
            QVERIFY(field<QLineEdit>(d, "expression")->isVisibleTo(d));
            QVERIFY(!field<QSpinBox>(d, "parameter")->isVisibleTo(d));
            QCOMPARE(field<QDoubleSpinBox>(d, "rangeFrom")->value(), 0.0);
            // The range defaults span the chart's x values, 0 to 2.
            QCOMPARE(field<QDoubleSpinBox>(d, "rangeTo")->value(), 2.0);
            QCOMPARE(field<QDoubleSpinBox>(d, "gridTo")->value(), 314.159265); // pi / 0.01
            // The degree is set anew each time the polynomial is chosen.
            choose(d, PostProcessOp::Polynomial);
            auto *spin = field<QSpinBox>(d, "parameter");
            QVERIFY(spin->isVisibleTo(d));
            QCOMPARE(spin->maximum(), 8);
            spin->setValue(6);
            // The 6 set above is lost: leaving for the custom fit and coming back puts the degree
            // back to its default of 3.
            choose(d, PostProcessOp::CustomFit);
            QVERIFY(!spin->isVisibleTo(d));
            QVERIFY(field<QLineEdit>(d, "parameters")->isVisibleTo(d));
            choose(d, PostProcessOp::Polynomial);
            QCOMPARE(spin->value(), 3);
            // The same parameter spin box serves autocorrelation with its own default of 100, and
            // for this operation the x-range row is hidden.
            choose(d, PostProcessOp::Autocorrelation);
            QCOMPARE(spin->value(), 100);
            QVERIFY(!field<QDoubleSpinBox>(d, "rangeFrom")->isVisibleTo(d));
        });
        QCOMPARE(items.size(), 9); // no overlay, no restore, one separator
        QVERIFY(!items.contains("Overlay other data column"));
        QVERIFY(!items.contains("Smoothed data (restore)"));
        QVERIFY(!shown(window).fitActive); // rejected: nothing changed

        // Too few points: a message and no dialog.
        PlotData tiny;
        // One point is too few for the command, which stops before any dialog opens.
        tiny.addColumn("x", {1});
        tiny.addColumn("y", {2});
        window.loadData(tiny, 0, {1}, {});
        // Cleared so count() covers only this call: a single entry, the message box, shows that no
        // dialog was opened.
        answer.seen.clear();
        window.postProcess();
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen[0].title, QString("Postprocess"));
        QCOMPARE(answer.seen[0].text, QString("Not enough data points to analyze."));
    }

    void curvesReplaceAndRestore()
    {
        // The test subclass is needed here to read the plot choice.
        ChartWindowTest window("data.csv", nullptr);
        window.loadData(twoCharts(), 0, {1, 2}, {});
        vgtest::AutoAnswer answer;
        postProcess(window, answer, [](QDialog *d) {
            choose(d, PostProcessOp::Polynomial);
            field<QSpinBox>(d, "parameter")->setValue(2);
        });
        ChartColumn &column = shown(window);
        QVERIFY(column.fitActive);
        // The fitted curve has one point per data point, 201 in all.
        QCOMPARE(column.fit->points.size(), 201);
        QCOMPARE(column.fit->name, QString("Poly deg 2"));
        QCOMPARE(column.processedLabel, QString("Poly deg 2"));
        // Item 1 of the plot choice carries the processed label and index 2 is selected after a
        // fit; the restore below turns item 1 back to Smooth.
        QCOMPARE(window.plotChoice()->currentIndex(), 2);
        QCOMPARE(window.plotChoice()->itemText(1), QString("Poly deg 2"));
        QCOMPARE(answer.seen.last().title, QString("Polynomial Fit"));
        // The report goes into a message box titled after the operation; only its start is fixed,
        // since the coefficients are computed values.
        QVERIFY(answer.seen.last().text.startsWith("Polynomial fit of degree 2\n\n  c[0] = "));

        // A failure leaves the curve in place.
        answer.seen.clear();
        // The parameter list gives a start value only for a, although the expression also uses b;
        // the run ends in the Custom Fit message and the polynomial curve stays.
        postProcess(window, answer, [](QDialog *d) {
            choose(d, PostProcessOp::CustomFit);
            field<QLineEdit>(d, "expression")->setText("a*x+b");
            field<QLineEdit>(d, "parameters")->setText("a 1");
        });
        QCOMPARE(answer.seen.last().title, QString("Custom Fit"));
        QCOMPARE(column.fit->name, QString("Poly deg 2"));

        // The next curve takes the slot; the restore is offered now and takes it away.
        postProcess(window, answer, [](QDialog *d) {
            choose(d, PostProcessOp::CustomFunction);
            field<QLineEdit>(d, "expression")->setText("1/(x-1)");
        });
        // The curve's name is the expression itself, while processedLabel is the fixed Custom
        // f(x).
        QCOMPARE(column.fit->name, QString("1/(x-1)"));
        QCOMPARE(column.fit->points.size(), 200); // x = 1 is no number
        QCOMPARE(column.processedLabel, QString("Custom f(x)"));
        QCOMPARE(answer.seen.last().text, QString("Plotted f(x) = 1/(x-1)\nover x in [0, 2]."));
        answer.seen.clear();
        postProcess(window, answer, [](QDialog *d) {
            // Restore is in the list now that a curve exists; on a fresh chart the first test
            // finds it absent.
            QVERIFY(field<QComboBox>(d, "operation")->findData(int(PostProcessOp::Restore)) >= 0);
            choose(d, PostProcessOp::Restore);
        });
        QVERIFY(answer.seen.size() == 1); // only the dialog
        QVERIFY(!column.fitActive);
        // Restore empties the curve's points as well as turning fitActive off.
        QVERIFY(column.fit->points.isEmpty());
        QCOMPARE(column.processedLabel, QString("Smooth"));
        QCOMPARE(window.plotChoice()->itemText(1), QString("Smooth"));
    }

    void overlayAndRange()
    {
        ChartWindow window("data.csv", nullptr);
        // The column list below must show the second chart's name unchanged, underscore and digits
        // included.
        window.loadData(twoCharts(201, "Temp", "Pressure_xyz1"), 0, {1, 2}, {});
        vgtest::AutoAnswer answer;
        // The overlay takes all points of the other chart, whatever the range row says.
        postProcess(window, answer, [](QDialog *d) {
            // The range start is moved before switching to overlay, so the overlay runs with a
            // narrowed range.
            field<QDoubleSpinBox>(d, "rangeFrom")->setValue(0.5);
            choose(d, PostProcessOp::Overlay);
            auto *column = field<QComboBox>(d, "column");
            // Only the other chart is offered; the shown chart, Temp, is not listed.
            QCOMPARE(column->count(), 1);
            QCOMPARE(column->itemText(0), QString("Pressure_xyz1"));
        });
        ChartColumn &c = shown(window);
        // Exact equality with the other column's raw points: no point before x = 0.5 is dropped.
        QCOMPARE(c.fit->points, window.columns[1]->raw->points);
        QCOMPARE(c.fit->name, QString("Pressure_xyz1"));
        QCOMPARE(c.processedLabel, QString("Overlay"));

        // A range with a single point: the message, then the fit over all points.
        answer.seen.clear();
        postProcess(window, answer, [](QDialog *d) {
            choose(d, PostProcessOp::CustomFunction);
            field<QLineEdit>(d, "expression")->setText("x");
            // With the 0.01 x step only x = 1.00 lies in [0.995, 1.005]; its neighbours 0.99 and
            // 1.01 fall outside, so the range holds a single point.
            field<QDoubleSpinBox>(d, "rangeFrom")->setValue(0.995);
            field<QDoubleSpinBox>(d, "rangeTo")->setValue(1.005);
        });
        // Entry 0 is the dialog itself, so the range message is entry 1.
        QCOMPARE(answer.seen[1].text, QString("Fewer than 2 data points in the selected x-range; using full data."));
        // The fallback runs over the whole data, so the curve spans x = 0 to 2.
        QCOMPARE(c.fit->points.first().x(), 0.0);
        QCOMPARE(c.fit->points.last().x(), 2.0);
    }

    void resultWindows()
    {
        ChartWindow window("run.csv", nullptr);
        window.loadData(twoCharts(), 0, {1, 2}, {});
        vgtest::AutoAnswer answer;
        QList<QPointer<ChartWindow>> made;
        QStringList titles;
        // The connection keeps the new window and its title for later steps; the spy only counts
        // emissions.
        connect(&window, &ChartWindow::resultWindowCreated, this, [&](ChartWindow *w, const QString &t) {
            made << w;
            titles << t;
        });
        QSignalSpy spy(&window, &ChartWindow::resultWindowCreated);
        postProcess(window, answer, [](QDialog *d) {
            choose(d, PostProcessOp::Autocorrelation);
            // With 201 points, 200 is the largest lag, n - 1.
            field<QSpinBox>(d, "parameter")->setValue(200);
        });
        QCOMPARE(spy.count(), 1);
        QCOMPARE(titles, QStringList{"ACF: Temp"});
        ChartWindow *acf = made[0];
        QCOMPARE(acf->windowTitle(), QString("Autocorrelation - VARNOK-GUI"));
        QVERIFY(acf->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(acf->columns.size(), std::size_t(1));
        QCOMPARE(acf->columns[0]->raw->points.size(), 201); // lags 0 .. n - 1
        QCOMPARE(acf->currentChart()->getName(), QString("ACF: Temp"));
        QCOMPARE(acf->currentChart()->getXLabel(), QString("lag"));
        QVERIFY(!shown(window).fitActive); // the source stays as it was

        // A result window can be processed in turn; nothing listens there, so the new
        // window shows itself.
        postProcess(*acf, answer, [](QDialog *d) {
            choose(d, PostProcessOp::Fourier);
            // Transform entry 2 is the one whose chart is named with the FT power prefix, as
            // checked below.
            field<QComboBox>(d, "transform")->setCurrentIndex(2);
            // The grid runs downward from 10 to 0 with 3 points, so the points sit at x = 10, 5
            // and 0 and the middle one is at 5.
            field<QDoubleSpinBox>(d, "gridFrom")->setValue(10);
            field<QDoubleSpinBox>(d, "gridTo")->setValue(0);
            field<QSpinBox>(d, "gridPoints")->setValue(3);
        });
        ChartWindow *ft = nullptr;
        // No handler is connected on the autocorrelation window, so the Fourier window is found
        // among the top-level widgets by its title.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *c = qobject_cast<ChartWindow *>(w); c && c->windowTitle() == "Fourier Transform - VARNOK-GUI") ft = c;
        QVERIFY(ft);
        QVERIFY(ft->isVisible());
        QCOMPARE(ft->currentChart()->getName(), QString("FT power: ACF: Temp"));
        QCOMPARE(ft->columns[0]->raw->points.size(), 3);
        QCOMPARE(ft->columns[0]->raw->points[1].x(), 5.0);
        QPointer<ChartWindow> guard(ft);
        // QTRY_VERIFY runs the event loop until the QPointer turns null, that is, until the closed
        // window has been destroyed.
        ft->close();
        QTRY_VERIFY(!guard);

        // Failures: a message and no window.
        PlotData flat;
        // Constant values leave the autocorrelation nothing to work with, which the message names.
        flat.addColumn("t", {0, 1, 2, 3});
        flat.addColumn("c", {2, 2, 2, 2});
        window.loadData(flat, 0, {1}, {});
        answer.seen.clear();
        postProcess(window, answer, [](QDialog *d) { choose(d, PostProcessOp::Autocorrelation); });
        QCOMPARE(answer.seen.last().text,
                 QString("Could not compute the autocorrelation (constant or insufficient data)."));
        postProcess(window, answer, [](QDialog *d) {
            choose(d, PostProcessOp::StructureFactor);
            // With gridTo at 0 the command reports a grid of zero extent and opens nothing.
            field<QDoubleSpinBox>(d, "gridTo")->setValue(0);
        });
        QCOMPARE(answer.seen.last().text, QString("The output grid has zero extent."));
        // Still one: neither failure emitted the signal, and the Fourier window came from the
        // autocorrelation window, whose signal the spy does not watch.
        QCOMPARE(spy.count(), 1);
        // acf was never closed, so it is deleted here.
        delete acf;
    }

    void equationOfState()
    {
        PlotData eos;
        std::vector<double> V, E;
        // 0.5 is exact in binary, so the loop gives exactly 15 volumes, 13 to 20.
        for (double v = 13.0; v <= 20.0; v += 0.5) {
            // eta is zero at v = 16, where the energy is -3.5; the added term is 7.2 * eta^2 *
            // (0.5 * eta + 2), positive for every eta here, so the minimum lies inside the data.
            const double eta = std::pow(16.0 / v, 2.0 / 3.0) - 1.0;
            V.push_back(v);
            E.push_back(-3.5 + 9.0 * 16.0 * 0.8 / 16.0 * (eta * eta * eta * 4.5 + eta * eta * (2.0 - 4.0 * eta)));
        }
        eos.addColumn("vol", V);
        eos.addColumn("pe<1>", E);
        ChartWindow window("eos.csv", nullptr);
        window.loadData(eos, 0, {1}, {});
        vgtest::AutoAnswer answer;
        QString xShown, yShown, a0;
        QImage equation;
        // setup only picks the operation; the second handler deals with the dialogs that follow,
        // told apart by the children they have.
        postProcess(window, answer, [](QDialog *d) { choose(d, PostProcessOp::BirchMurnaghan); },
                    [&](QDialog *d) {
                        if (auto *atoms = field<QSpinBox>(d, "atoms")) {
                            xShown = field<QLabel>(d, "xAxis")->text();
                            yShown = field<QLabel>(d, "yAxis")->text();
                            // The axis labels are read and the atom count is set in the dialog
                            // that has an atoms spin box.
                            atoms->setValue(4);
                        }
                        if (auto *value = field<QLabel>(d, "value1")) a0 = value->text();
                        if (auto *picture = field<QLabel>(d, "equation"))
                            equation = picture->pixmap().toImage();
                    });
        QCOMPARE(xShown, QString("<b>vol</b>"));
        QCOMPARE(yShown, QString("<b>pe&lt;1&gt;</b>")); // the chart's name, escaped
        // The later dialog's value1 label shows 4, the number set in the atoms field.
        QCOMPARE(a0, QString("4"));
        // The picture of the equation the text below it explains: greyscale ink on white,
        // all of it inside the picture.
        QCOMPARE(equation.size(), QSize(729, 91));
        QVERIFY(equation.isGrayscale());
        // Counts dark pixels and checks that the outermost ring of pixels is pure white, so no ink
        // touches the picture's edge.
        int dark = 0;
        for (int y = 0; y < equation.height(); ++y)
            for (int x = 0; x < equation.width(); ++x) {
                const int grey = qGray(equation.pixel(x, y));
                if (grey < 128) ++dark;
                const bool border =
                    x == 0 || y == 0 || x == equation.width() - 1 || y == equation.height() - 1;
                if (border) QCOMPARE(grey, 255);
            }
        // More than 2000 dark pixels means the equation is actually drawn, not left blank; the
        // count is printed on failure.
        QVERIFY2(dark > 2000, qPrintable(QString::number(dark)));
        ChartColumn &c = shown(window);
        QCOMPARE(c.fit->name, QString("EOS fit"));
        QCOMPARE(c.processedLabel, QString("EOS fit"));
        // A successful fit switches the raw data to points; the failure case below keeps lines.
        QCOMPARE(c.rawMode, ChartDisplayMode::Points);

        // A volume that is not positive: the message, no curve and the style unchanged.
        V[2] = -1.0;
        PlotData bad;
        bad.addColumn("vol", V);
        bad.addColumn("E", E);
        window.loadData(bad, 0, {1}, {});
        answer.seen.clear();
        postProcess(window, answer, [](QDialog *d) { choose(d, PostProcessOp::BirchMurnaghan); });
        QCOMPARE(answer.seen.last().text, QString("Birch-Murnaghan fit failed (needs >= 4 points, positive "
                                                  "volumes, and a minimum within the data)."));
        QVERIFY(!shown(window).fitActive);
        // A failed fit leaves the raw display mode at lines.
        QCOMPARE(shown(window).rawMode, ChartDisplayMode::Lines);
    }

    void maxwellBoltzmannChoice()
    {
        PlotData hist;
        std::vector<double> e, y;
        for (int i = 0; i <= 60; ++i) {
            e.push_back(i * 0.1);
            // The value at E = 0 is set to 0 by hand, since 1/sqrt(0) would be infinite; the other
            // counts follow 2 exp(-E/0.7)/sqrt(E), so the fit should find kT = 0.7.
            y.push_back(i == 0 ? 0.0 : 2.0 * std::exp(-i * 0.1 / 0.7) / std::sqrt(i * 0.1));
        }
        hist.addColumn("E", e);
        hist.addColumn("count", y);
        ChartWindow window("hist.csv", nullptr);
        window.loadData(hist, 0, {1}, {});
        vgtest::AutoAnswer answer;
        postProcess(window, answer, [](QDialog *d) {
            choose(d, PostProcessOp::MaxwellBoltzmann);
            auto *spin = field<QSpinBox>(d, "parameter");
            QCOMPARE(spin->value(), 3);
            QVERIFY(spin->toolTip().startsWith("Degrees of freedom per atom"));
            // One degree of freedom gives the 1 dimension(s) and the sqrt(x) form in the report.
            spin->setValue(1);
            // Weighting entry 2 is the one the report names unweighted.
            field<QComboBox>(d, "weighting")->setCurrentIndex(2);
        });
        QCOMPARE(answer.seen.last().title, QString("Maxwell-Boltzmann Fit"));
        const QString report = answer.seen.last().text;
        QVERIFY2(report.startsWith("Maxwell-Boltzmann fit in 1 dimension(s), unweighted:\n"
                                   "  f(E) = A*exp(-x/kT)/sqrt(x)\n\n  kT  = 0.7"),
                 qPrintable(report));
        QCOMPARE(shown(window).fit->name, QString("Maxwell-Boltzmann"));
        QCOMPARE(shown(window).processedLabel, QString("M-B fit"));
    }

    void chartReplacedWhileOpen()
    {
        // A run may replace the charts while the dialog is open: the result goes nowhere.
        ChartWindow window("data.csv", nullptr);
        window.loadData(twoCharts(), 0, {1, 2}, {});
        vgtest::AutoAnswer answer;
        postProcess(window, answer, [&](QDialog *d) {
            choose(d, PostProcessOp::Polynomial);
            // Replacing the charts inside setup, while the dialog is still open, leaves one chart
            // with one point; the polynomial result must then be dropped.
            window.resetCharts();
            window.addChart("Temp", 1);
            window.addData(1, 2.0, 1);
        });
        // One entry, the dialog: no result message follows.
        QCOMPARE(answer.count(), 1);
        // Only the chart added in the lambda remains, and it carries no curve.
        QCOMPARE(window.columns.size(), std::size_t(1));
        QVERIFY(!shown(window).fitActive);
    }

    void jobsOffTheGuiThread()
    {
        // Parent for the progress dialog; it is never shown itself.
        QWidget parent;
        vgtest::AutoAnswer answer;
        // A short job: no progress dialog, its result comes back.
        const auto quick = runOffGuiThread<int>(&parent, "working", []() { return 42; });
        QCOMPARE(quick.value_or(0), 42);
        // A quick job shows nothing, so the answer saw no widget.
        QCOMPARE(answer.count(), 0);

        // A job that outlasts the delay gets the dialog; Cancel drops its result at once.
        auto release = std::make_shared<std::atomic_bool>(false);
        auto ended = std::make_shared<std::atomic_bool>(false);
        QString label;
        answer.setHook([&](QWidget *w) {
            if (auto *progress = qobject_cast<QProgressDialog *>(w)) {
                label = progress->labelText();
                // The first push button child of the progress dialog is taken as its Cancel
                // button.
                auto *cancel = progress->findChild<QPushButton *>();
                if (cancel) cancel->click();
                return true;
            }
            return false;
        });
        const auto cancelled = runOffGuiThread<int>(&parent, "Fitting...", [release, ended]() {
            while (!*release) QThread::msleep(5);
            *ended = true;
            return 1;
        });
        // Returned while the job still waits on release, which is only set after this check.
        QVERIFY(!cancelled);
        QCOMPARE(label, QString("Fitting..."));
        *release = true;
        // Waits for the worker to finish before the test ends.
        QTRY_VERIFY(*ended);
    }
};

VG_TEST_MAIN(TstPostProcessWindow)
#include "tst_postprocesswindow.moc"
