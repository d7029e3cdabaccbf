// The chart window on the offscreen platform: live data sequences and throttling,
// imported data, sliders, smoothing controls, settings, reference lines and exports.
#include "charts/chartviewer.h"
#include "charts/chartwindow.h"

#include "core/constants.h"
#include "core/rangeslider.h"
#include "core/settingdecls.h"
#include "testsupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QSpinBox>
#include <QtTest>
#include <cmath>
#include <limits>

// Reaches the window's private controls.
class ChartWindowTest : public ChartWindow
{
public:
    using ChartWindow::ChartWindow;
    // Each accessor returns the matching protected member of ChartWindow unchanged, so the tests
    // below can drive the same spin boxes, combo box, line edits and slider a user would and read
    // back the state those controls produce.
    QSpinBox *windowSpin() const { return smoothWindowSpin; }
    QSpinBox *orderSpin() const { return smoothOrderSpin; }
    QComboBox *plotChoice() const { return smoothCombo; }
    QLineEdit *title() const { return titleEdit; }
    QLineEdit *yLabel() const { return yLabelEdit; }
    QLineEdit *xLabel() const { return xLabelEdit; }
    RangeSlider *xSlider() const { return xRangeSlider; }
    // Returns the list by value, so a test reads the reference lines as they stood when it asked;
    // later dialog edits do not show up in an earlier result.
    QList<RefLine> lines() const { return refLines; }
    double labelSize() const { return refLabelSize; }
    double labelGap() const { return refLabelGap; }
    bool labelBoxed() const { return refLabelBoxed; }
    bool rawShown() const { return showRaw; }
    bool smoothShown() const { return showSmooth; }
    ChartViewer *theViewer() const { return viewer; }
};

namespace {

// Collects the texts of a menu's actions, skipping separators; with visibleOnly set it also skips
// hidden actions, so a test can check which entries a window actually offers rather than which
// ones exist.
QStringList menuTexts(QMenu *menu, bool visibleOnly)
{
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator() && (!visibleOnly || a->isVisible())) texts << a->text();
    return texts;
}

// Builds a table whose column 0 ("time") serves as x in every test, followed by "a" rising 1 to 4,
// "b" fixed at 5 and "c" running -1, 0, 1, 0; four rows, so any error-bar list for it must hold
// four values.
PlotData threeColumnTable()
{
    PlotData data;
    data.addColumn("time", {0, 1, 2, 3});
    data.addColumn("a", {1, 2, 3, 4});
    data.addColumn("b", {5, 5, 5, 5});
    data.addColumn("c", {-1, 0, 1, 0});
    return data;
}

// Gives an empty string when the file cannot be opened, so a check against a file that was never
// written fails on the comparison instead of stopping the test.
QString readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(file.readAll());
}

} // namespace

class TestChartWindow : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function; wiping the settings here keeps values that one
    // test stores (title, smoothing, label distance) from changing the defaults the next test
    // sees.
    void init() { vgtest::clearSettings(); }

    // The hand-off a run makes, tick by tick: the first chart is shown, points that do
    // not move forward are dropped, hidden charts collect silently.
    void liveSequence()
    {
        // A host makes this a live window, which, unlike a file window, forwards quit and stop
        // requests and takes data tick by tick.
        vgtest::FakeHost host;
        ChartWindowTest window("in.melt", &host);
        // With no chart yet there is no step, so getStep reports -1 and no chart is active.
        QCOMPARE(window.getStep(), qint64(-1));
        QCOMPARE(window.activeIndex(), -1);
        QVERIFY(!window.currentChart());
        window.addData(0, 1.0, 1); // no chart yet: ignored

        window.addChart("Temp", 1);
        window.addChart("Press", 2);
        // Each addChart adds one selector entry; the first chart added becomes the active one and
        // sets the y-axis title in both the line edit and the viewer.
        QCOMPARE(window.columnsCombo->count(), 2);
        QCOMPARE(window.activeIndex(), 0);
        QCOMPARE(window.currentChart(), window.theViewer());
        QCOMPARE(window.yLabel()->text(), QString("Temp"));
        QCOMPARE(window.theViewer()->getYLabel(), QString("Temp"));

        // 4000000000 is above the 32-bit int limit of 2147483647, so steps must stay qint64 all
        // the way into the point lists.
        const qint64 big = 4000000000LL;
        // Of the steps 0, -5, 10, 10, big, the -5 goes backwards and the second 10 does not move
        // forward; both are dropped, leaving 0, 10 and big, which gives the three points checked
        // below.
        for (qint64 step : {qint64(0), qint64(-5), qint64(10), qint64(10), big}) {
            window.addData(step, double(step), 0); // the "Step" column has no chart
            window.addData(step, 1.5, 1);
            window.addData(step, 2.5, 2);
        }
        for (const auto &column : window.columns) {
            QCOMPARE(column->raw->points.size(), 3);
            // 4e9 is exactly representable as a double, so the last x compares equal to
            // double(big) without rounding.
            QCOMPARE(column->raw->points.last().x(), double(big));
        }
        QCOMPARE(window.getStep(), big);

        // The selector data decide the shown chart; unknown data fall back to the first.
        window.columnsCombo->setCurrentIndex(1);
        // Changing the selector switches the viewer to that column and puts that chart's name into
        // the y-axis title edit.
        QCOMPARE(window.activeIndex(), 1);
        QCOMPARE(window.theViewer()->shownColumn(), window.columns[1].get());
        QCOMPARE(window.yLabel()->text(), QString("Press"));
        // 99 matches no chart id, so activeIndex resolves to the first chart instead of returning
        // -1.
        window.columnsCombo->setItemData(1, 99);
        QCOMPARE(window.activeIndex(), 0);
        // getStep looks at the first chart, not the shown one.
        window.addData(big + 5, 1.0, 2);
        QCOMPARE(window.getStep(), big);

        // resetCharts empties the column list and the selector and detaches the viewer, so the
        // window is back to its state before any chart existed.
        window.resetCharts();
        QVERIFY(window.columns.empty());
        QCOMPARE(window.columnsCombo->count(), 0);
        QCOMPARE(window.activeIndex(), -1);
        QVERIFY(!window.theViewer()->shownColumn());
        window.resetZoom(); // nothing to zoom: no effect
    }

    // What a run hands over: rows that fit add points, rows that do not start the
    // charts anew, and the end takes the last row the same way.
    void runContract()
    {
        vgtest::FakeHost host;
        ChartWindowTest window("in.melt", &host);
        // Disabling the range controls first lets the check after finishRun show that the end of a
        // run turns them back on.
        window.setRangeEnabled(false);
        const QStringList cols{"Step", "Temp", "E_pair"};
        window.takeThermoRow(0, {}, {}); // no columns yet: nothing
        QVERIFY(window.chartNames().isEmpty());
        // The first row with names makes one chart per column except Step; a chart's id is the
        // column's position in the row, so Temp at index 1 gets id 1.
        window.takeThermoRow(0, cols, {0, 1.5, -6.0});
        QCOMPARE(window.chartNames(), (QStringList{"Temp", "E_pair"}));
        QCOMPARE(window.columns[0]->id, 1);
        // Step 10 moves forward and is taken; the repeat at step 10 does not move forward, so its
        // 9.9 values never reach the point lists.
        window.takeThermoRow(10, cols, {10, 1.4, -6.1});
        window.takeThermoRow(10, cols, {10, 9.9, 9.9}); // the same row again adds nothing
        QCOMPARE(window.columns[1]->raw->points, (QList<QPointF>{{0, -6.0}, {10, -6.1}}));

        // The input sets the step back: the charts start again at that row.
        window.takeThermoRow(0, cols, {0, 2.0, -5.0});
        QCOMPARE(window.columns[0]->raw->points, (QList<QPointF>{{0, 2.0}}));
        // Another thermo style: Temp still fits, Press does not.
        window.takeThermoRow(5, {"Step", "Temp", "Press"}, {5, 2.1, 0.3});
        QCOMPARE(window.chartNames(), (QStringList{"Temp", "Press"}));
        QCOMPARE(window.columns[0]->raw->points, (QList<QPointF>{{5, 2.1}}));

        // The end: the last row, then zoom and controls for inspection. An engine step
        // moved back after the last row (clear at the end of the input) keeps the charts.
        window.finishRun(0, {"Step", "Temp", "Press"}, {0, 9.0, 9.0});
        QCOMPARE(window.chartNames(), (QStringList{"Temp", "Press"}));
        QCOMPARE(window.columns[1]->raw->points, (QList<QPointF>{{5, 0.3}}));
        QVERIFY(window.xSlider()->isEnabled());
        // A final row that does move forward is appended like any tick, so Press ends with two
        // points.
        window.finishRun(6, {"Step", "Temp", "Press"}, {6, 2.2, 0.4});
        QCOMPARE(window.columns[1]->raw->points.size(), 2);

        // A run too short for any tick: the end alone makes the charts.
        ChartWindowTest fresh("in.short", &host);
        // With no earlier row, finishRun alone creates the charts from its column names and stores
        // its one row.
        fresh.finishRun(3, cols, {3, 1.0, 2.0});
        QCOMPARE(fresh.chartNames(), (QStringList{"Temp", "E_pair"}));
        QCOMPARE(fresh.columns[1]->raw->points, (QList<QPointF>{{3, 2.0}}));
    }

    // The shown chart refreshes (smoothing, zoom) at most once per update interval.
    void throttledRefresh()
    {
        // Stores a smoothing choice that is not the raw-only one, so the chart computes a visible
        // smoothed series once it refreshes.
        QSettings settings;
        settings.beginGroup(Keys::GROUP_CHARTS);
        settings.setValue(Keys::SMOOTHCHOICE, 2);
        settings.endGroup();
        ChartWindowTest window("in.melt", nullptr);
        window.addChart("Temp", 1);
        ChartColumn &column = *window.columns.front();
        // A one-hour interval guarantees that no refresh falls inside the loop below, whatever the
        // machine's speed.
        window.theViewer()->updateInterval = 3600 * 1000;
        // Restarting the timer makes the interval count from this moment rather than from when the
        // chart was created.
        column.redrawTimer.restart();
        for (int i = 0; i < 40; ++i) window.addData(i, i % 3, 1);
        QCOMPARE(column.raw->points.size(), 40);
        QVERIFY(!column.smooth); // no refresh within the interval

        window.theViewer()->updateInterval = -1; // the interval has passed
        window.addData(40, 0.0, 1);
        QVERIFY(column.smooth);
        // The smoothed series is computed over the whole raw list, so it has all 41 points,
        // including the one that triggered the refresh.
        QCOMPARE(column.smooth->points.size(), 41);
        QVERIFY(column.smooth->visible);
    }

    // A blown-up run: values that are not finite keep the zoom usable.
    void nonFiniteValues()
    {
        ChartWindowTest window("in.melt", nullptr);
        window.addChart("Temp", 1);
        window.addData(0, 1.0, 1);
        // The NaN and the infinity are still stored as points; only the bounds ignore them, which
        // is why the zoom stays finite.
        window.addData(1, std::numeric_limits<double>::quiet_NaN(), 1);
        window.addData(2, std::numeric_limits<double>::infinity(), 1);
        window.addData(3, 3.0, 1);
        const DataRect r = window.theViewer()->getMinMax();
        QVERIFY(std::isfinite(r.top()) && std::isfinite(r.bottom()));
        QCOMPARE(r.left(), 0.0);
        QCOMPARE(r.right(), 3.0);
        // The finite values 1 and 3 set the range and padding widens it on both sides, so top is
        // strictly above 3 and bottom strictly below 1.
        QVERIFY(r.top() > 3.0 && r.bottom() < 1.0);
        window.grab(); // painting it does not fail
    }

    void loadDataMakesOneChartPerColumn()
    {
        // The window title keeps only the file name, so "/data/x.csv" shows as "x.csv".
        ChartWindowTest window("/data/x.csv", nullptr);
        PlotErrors errors;
        // One entry per table column; only column 1 ("a") gets upper bars, four values of 0.5 to
        // match its four rows.
        errors.errUpper = {{}, {0.5, 0.5, 0.5, 0.5}, {}, {}};
        // Of the y columns 1, 7 and 3, index 7 does not exist and is skipped, so only "a" and "c"
        // become charts; their ids 0 and 1 are positions in the chart list, not table indices.
        window.loadData(threeColumnTable(), 0, {1, 7, 3}, errors);
        QCOMPARE(window.columns.size(), std::size_t(2));
        QCOMPARE(window.columns[0]->id, 0);
        QCOMPARE(window.columns[1]->id, 1);
        QCOMPARE(window.columns[1]->raw->name, QString("c"));
        QCOMPARE(window.theViewer()->shownColumn(), window.columns[0].get());
        QCOMPARE(window.theViewer()->getXLabel(), QString("time"));
        QCOMPARE(window.xLabel()->text(), QString("time"));
        QCOMPARE(window.title()->text(), QString("x.csv"));
        // With upper bars only, the bars count on both sides: a's values 1 to 4 plus or minus 0.5
        // give the bounds 0.5 to 4.5.
        QCOMPARE(window.columns[0]->bounds.yMin, 0.5);
        QCOMPARE(window.columns[0]->bounds.yMax, 4.5);
        QCOMPARE(window.columns[0]->lastStep, 3.0);
        QVERIFY(window.xSlider()->isEnabled());

        // One column only, an empty table, a bad x index: never a crash.
        window.loadData(threeColumnTable(), 0, {0}, PlotErrors());
        QCOMPARE(window.columns.size(), std::size_t(1));
        PlotData empty;
        empty.addColumn("x", {});
        window.loadData(empty, 0, {0}, PlotErrors());
        QVERIFY(window.columns.empty());
        // An x index of 9 is past the last column, so no chart is built and the earlier ones are
        // gone.
        window.loadData(threeColumnTable(), 9, {1}, PlotErrors());
        QVERIFY(window.columns.empty());
    }

    void slidersSelectPartOfTheBox()
    {
        ChartWindowTest window("x.csv", nullptr);
        window.loadData(threeColumnTable(), 0, {1}, PlotErrors());
        // x is not padded (0 to 3), but y is by 5% of its span: a runs 1 to 4, span 3, padding
        // 0.15, giving 0.85 and 4.15.
        const DataRect r = window.theViewer()->getMinMax();
        QCOMPARE(r.left(), 0.0);
        QCOMPARE(r.right(), 3.0);
        QVERIFY(qFuzzyCompare(r.bottom(), 0.85));
        QVERIFY(qFuzzyCompare(r.top(), 4.15));
        // The y-axis title renames the raw series: legend text and export column.
        window.yLabel()->setText("a, renamed");
        // The edit alone changes nothing; updateYLabel copies its text into the raw series name.
        window.updateYLabel();
        QCOMPARE(window.columns[0]->raw->name, QString("a, renamed"));
        // The export writes the x column as "Step", and the renamed series comes out as
        // "a_renamed" in place of "a, renamed".
        QCOMPARE(window.chartsToPlotData().names, (QStringList{"Step", "a_renamed"}));
    }

    // The spins never offer an order above what the window allows; settings outside
    // the ranges are clamped when read.
    void smoothingControls()
    {
        QSettings settings;
        settings.beginGroup(Keys::GROUP_CHARTS);
        // Choice 1 hides the raw series and shows the smoothed one, as the first two checks
        // confirm.
        settings.setValue(Keys::SMOOTHCHOICE, 1);
        // A window of 2 and an order of 20 are both out of range: the window is raised to 5, and
        // at window 5 the order tops out at 8.
        settings.setValue(Keys::SMOOTHWINDOW, 2);
        settings.setValue(Keys::SMOOTHORDER, 20);
        settings.endGroup();
        ChartWindowTest window("in.melt", nullptr);
        QVERIFY(!window.rawShown());
        QVERIFY(window.smoothShown());
        QCOMPARE(window.windowSpin()->value(), 5);
        QCOMPARE(window.orderSpin()->maximum(), 8);
        QCOMPARE(window.orderSpin()->value(), 8);
        // Raising the window to 30 lifts the order limit to 20; setting order 20 and then
        // shrinking the window to 6 cuts the order back to 10.
        window.windowSpin()->setValue(30);
        QCOMPARE(window.orderSpin()->maximum(), 20);
        window.orderSpin()->setValue(20);
        window.windowSpin()->setValue(6);
        QCOMPARE(window.orderSpin()->value(), 10);

        // "Raw" hides the processed series of every chart.
        window.addChart("Temp", 1);
        window.addChart("Press", 2);
        for (int i = 0; i < 30; ++i)
            for (int id : {1, 2}) window.addData(i, std::sin(i), id);
        // Showing the second chart and then the first again makes both compute a smoothed series,
        // since a chart is smoothed when it is shown.
        window.columnsCombo->setCurrentIndex(1);
        window.columnsCombo->setCurrentIndex(0);
        QVERIFY(window.columns[0]->smooth && window.columns[0]->smooth->visible);
        QVERIFY(window.columns[1]->smooth);
        // Index 0 is the raw-only choice: every chart's smoothed series is hidden and the window
        // spin, which no longer applies, is disabled.
        window.plotChoice()->setCurrentIndex(0);
        for (const auto &column : window.columns) QVERIFY(!column->smooth->visible);
        QVERIFY(!window.windowSpin()->isEnabled());
    }

    void styleDefaultsFromSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("expected");
        // Rows check the clamping ranges, width 0.5 to 20 and point size 1 to 40; a key the reader
        // ignores or text that is not a number leaves the error width at its default of 1.5; a
        // mode outside the known values falls back to 0.
        QTest::newRow("width below") << Keys::RAWWIDTH << QVariant(0) << 0.5;
        QTest::newRow("width above") << Keys::RAWWIDTH << QVariant(100) << 20.0;
        QTest::newRow("point size below") << Keys::RAWPOINTSIZE << QVariant(0.2) << 1.0;
        QTest::newRow("point size above") << Keys::RAWPOINTSIZE << QVariant(50) << 40.0;
        QTest::newRow("error width missing") << QString("unused") << QVariant(1) << 1.5;
        QTest::newRow("damaged text") << Keys::ERRWIDTH << QVariant("thick") << 1.5;
        QTest::newRow("mode 3") << Keys::RAWMODE << QVariant(3) << 0.0;
        QTest::newRow("mode -1") << Keys::RAWMODE << QVariant(-1) << 0.0;
        QTest::newRow("mode 1") << Keys::RAWMODE << QVariant(1) << 1.0;
    }
    void styleDefaultsFromSettings()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(double, expected);
        QSettings settings;
        settings.beginGroup(Keys::GROUP_CHARTS);
        settings.setValue(key, value);
        settings.endGroup();
        // A fresh column is styled from the settings alone, so the one value stored above decides
        // the field under test.
        ChartColumn column(0, "x");
        applyColumnStyleDefaults(column);
        // Picks the field that belongs to the key; every other key, including "unused" and the
        // error-width key, is judged by errorWidth.
        const double got = key == Keys::RAWWIDTH       ? column.rawWidth
                           : key == Keys::RAWPOINTSIZE ? column.rawPointSize
                           : key == Keys::RAWMODE      ? double(int(column.rawMode))
                                                       : column.errorWidth;
        QCOMPARE(got, expected);
    }

    void windowSettingsAndLayout()
    {
        QSettings settings;
        settings.beginGroup(Keys::GROUP_CHARTS);
        // Each %f in the stored title is replaced by the file name, so "in.melt" appears twice.
        settings.setValue(Keys::TITLE, "Run of %f (%f)");
        settings.endGroup();
        vgtest::FakeHost host;
        ChartWindowTest live("in.melt", &host);
        QCOMPARE(live.title()->text(), QString("Run of in.melt (in.melt)"));
        // A live window has no x-axis title edit, so its pointer is null.
        QVERIFY(!live.xLabel());
        live.setUnits("metal");
        live.setNorm(true);
        QCOMPARE(live.unitsText(), QString("metal"));
        QVERIFY(live.normChecked());
        // Turning the range off disables both the x slider and the smoothing choice.
        live.setRangeEnabled(false);
        QVERIFY(!live.xSlider()->isEnabled());
        QVERIFY(!live.plotChoice()->isEnabled());
        // Both requests reach the host in the order they were made, which the recorded call list
        // checks.
        live.quit();
        live.stopRun();
        QCOMPARE(host.calls, (QStringList{"quit", "stopRun"}));

        // A window opened on a file offers adding data from another file but hides the run entries
        // Stop Run and Quit; the live window does the reverse for Add Data.
        ChartWindowTest plot("/data/x.csv", nullptr);
        QMenu *fileMenu = plot.findChild<QMenu *>(Cfg::VIEW_FILE_MENU);
        QVERIFY(fileMenu);
        QVERIFY(menuTexts(fileMenu, true).contains("&Add Data from File..."));
        QVERIFY(!menuTexts(fileMenu, true).contains("Stop &Run"));
        QVERIFY(!menuTexts(fileMenu, true).contains("&Quit"));
        QVERIFY(!menuTexts(live.findChild<QMenu *>(Cfg::VIEW_FILE_MENU), true)
                     .contains("&Add Data from File..."));
    }

    void presentResultWindow()
    {
        ChartWindowTest window("x.csv", nullptr);
        // Allocated on the heap because the window is marked to delete itself on close, and the
        // close below destroys it.
        auto *result = new ChartWindowTest("r.csv", nullptr);
        window.presentResultWindow(result, "Result");
        QVERIFY(result->isVisible());
        QVERIFY(result->testAttribute(Qt::WA_DeleteOnClose));
        result->close();

        // Once something listens to resultWindowCreated, the new window is handed over through the
        // signal and not shown, so the test has to delete it itself.
        ChartWindow *seen = nullptr;
        connect(&window, &ChartWindow::resultWindowCreated, this,
                [&seen](ChartWindow *w, const QString &) { seen = w; });
        auto *second = new ChartWindowTest("s.csv", nullptr);
        window.presentResultWindow(second, "Second");
        QCOMPARE(seen, second);
        QVERIFY(!second->isVisible());
        delete second;
    }

    // Reference lines: edited in the dialog, stretched over the chart, kept per window,
    // applied to another chart when it is shown; the label style is stored.
    void referenceLineDialog()
    {
        QSettings settings;
        settings.beginGroup(Keys::GROUP_CHARTS);
        // The stored distance is read as 4.7, but the dialog shows it in an integer spin box, so
        // it displays 4; accepting the dialog stores that 4 back.
        settings.setValue(Keys::REFLABELDIST, 4.7);
        settings.endGroup();
        ChartWindowTest window("x.csv", nullptr);
        window.loadData(threeColumnTable(), 0, {1, 3}, PlotErrors());
        QCOMPARE(window.labelGap(), 4.7);

        vgtest::AutoAnswer answer;
        int shownGap = -1;
        // The hook drives only the "Reference Lines" dialog and returns true just when it has
        // accepted it; any other widget is left alone.
        answer.setHook([&shownGap](QWidget *w) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (!dialog || dialog->windowTitle() != "Reference Lines") return false;
            QPushButton *add = nullptr;
            for (auto *b : dialog->findChildren<QPushButton *>())
                if (b->text() == "Add line") add = b;
            // Two rows are added so that removing one leaves exactly one row to edit.
            add->click();
            add->click();
            QCoreApplication::processEvents(); // new rows are shown on the next turn
            // Remove the first row; the second becomes a labelled horizontal line.
            for (auto *b : dialog->findChildren<QPushButton *>())
                if (b->text() == QString(QChar(0x00D7)) && b->isVisible()) {
                    b->click();
                    break;
                }
            QList<QComboBox *> orient;
            for (auto *c : dialog->findChildren<QComboBox *>())
                if (c->isVisible() && c->itemText(0) == "Vertical") orient << c;
            if (orient.size() != 1) return false;
            // Index 1 selects horizontal, which the check on the stored line confirms.
            orient[0]->setCurrentIndex(1);
            for (auto *c : dialog->findChildren<QComboBox *>())
                if (c->isVisible() && c->count() == 3 && c->itemData(2).toInt() == 2) {
                    if (c->itemText(0) != "Left" || c->itemText(2) != "Right") return false;
                    c->setCurrentIndex(2);
                }
            for (auto *s : dialog->findChildren<QDoubleSpinBox *>())
                if (s->isVisible() && s->decimals() == 6) s->setValue(2.5);
            for (auto *e : dialog->findChildren<QLineEdit *>())
                if (e->isVisible() && e->placeholderText() == "label") e->setText("  mean  ");
            for (auto *s : dialog->findChildren<QSpinBox *>())
                if (s->maximum() == 50) shownGap = s->value();
            // Ticking every check box also turns on the boxed label style that labelBoxed and the
            // stored setting report.
            for (auto *c : dialog->findChildren<QCheckBox *>()) c->setChecked(true);
            dialog->accept();
            return true;
        });
        window.referenceLines();
        QCOMPARE(shownGap, 4);
        QCOMPARE(window.lines().size(), 1);
        const RefLine line = window.lines().front();
        QCOMPARE(line.orientation, RefOrient::Horizontal);
        QCOMPARE(line.value, 2.5);
        QCOMPARE(line.label, QString("mean"));
        QCOMPARE(line.anchor, RefAnchor::BottomRight);
        // The line was given no colour, so it keeps a default of QColor(80, 80, 80).
        QCOMPARE(line.color, QColor(80, 80, 80));
        QVERIFY(window.labelBoxed());
        settings.beginGroup(Keys::GROUP_CHARTS);
        QCOMPARE(settings.value(Keys::REFLABELDIST).toDouble(), 4.0);
        QCOMPARE(settings.value(Keys::REFLABELBOX).toBool(), true);
        settings.endGroup();

        ChartColumn &first = *window.columns[0];
        QCOMPARE(first.refSeries.size(), std::size_t(1));
        const PlotSeries &series = *first.refSeries.front();
        // A horizontal line runs from the left to the right of the chart's current range at its
        // own y value.
        const DataRect r = columnMinMax(first);
        QCOMPARE(series.points, (QList<QPointF>{{r.left(), 2.5}, {r.right(), 2.5}}));
        // A labelled line is dashed and flagged as a reference line, unlike the unlabelled
        // vertical line tested further down.
        QCOMPARE(series.penStyle, Qt::DashLine);
        QVERIFY(series.isRefLine);
        QCOMPARE(series.label, QString("mean"));

        // The other chart receives the lines when it is shown.
        QVERIFY(window.columns[1]->refSeries.empty());
        window.columnsCombo->setCurrentIndex(1);
        QCOMPARE(window.columns[1]->refSeries.size(), std::size_t(1));
    }

    // The style dialog starts from the shown chart with the configured colours for unset
    // ones; Cancel changes nothing, Ok restyles that chart alone and stores the legend.
    void chartStyleDialog()
    {
        ChartWindowTest window("x.csv", nullptr);
        window.loadData(threeColumnTable(), 0, {1, 3}, PlotErrors());
        vgtest::AutoAnswer answer(QMessageBox::Ok, false);
        QString shownColor;
        answer.setHook([&shownColor](QWidget *w) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (!dialog || dialog->windowTitle() != "Chart Style") return false;
            // The colour button shows the colour in effect, "#6496ff", which is QColor(100, 150,
            // 255), even though the column's own colour is unset.
            shownColor = dialog->findChild<QPushButton *>("rawColor")->text();
            return false; // cancelled
        });
        window.changeStyle();
        QCOMPARE(shownColor, QString("#6496ff"));
        ChartColumn &first = *window.columns[0];
        // After Cancel the column keeps an invalid, unset colour and its line mode.
        QVERIFY(!first.rawColor.isValid());
        QCOMPARE(first.rawMode, ChartDisplayMode::Lines);

        answer.setHook([](QWidget *w) {
            auto *dialog = qobject_cast<QDialog *>(w);
            if (!dialog || dialog->windowTitle() != "Chart Style") return false;
            // Index 1 of the mode box is points, and index 4 of the legend box is stored as
            // LegendPos::BottomLeft.
            dialog->findChild<QComboBox *>("rawMode")->setCurrentIndex(1);
            dialog->findChild<QDoubleSpinBox *>("smoothWidth")->setValue(5);
            dialog->findChild<QDoubleSpinBox *>("errorWidth")->setValue(2.5);
            dialog->findChild<QComboBox *>("legend")->setCurrentIndex(4);
            dialog->accept();
            return true;
        });
        window.changeStyle();
        QCOMPARE(first.rawMode, ChartDisplayMode::Points);
        // Accepting writes the colour the dialog showed into the column, so the unset colour
        // becomes the configured one.
        QCOMPARE(first.rawColor, QColor(100, 150, 255));
        // In points mode the line series is hidden and a separate points series is shown.
        QVERIFY(!first.raw->visible && first.rawPoints && first.rawPoints->visible);
        QCOMPARE(first.smoothWidth, 5.0);
        QCOMPARE(first.errorWidth, 2.5);
        // The new error width reaches the raw series, not just the column field.
        QCOMPARE(first.raw->errorWidth, 2.5);
        // Only the shown chart is restyled; the second keeps lines.
        QCOMPARE(window.columns[1]->rawMode, ChartDisplayMode::Lines);
        QSettings settings;
        settings.beginGroup(Keys::GROUP_CHARTS);
        QCOMPARE(settings.value(Keys::LEGEND).toInt(), int(LegendPos::BottomLeft));
    }

    // The configured colours stand in for unset ones; set ones and the rest are kept.
    void columnStyleResolvesColors()
    {
        ChartColumn column(0, "y");
        column.smoothColor = QColor(1, 2, 3);
        column.rawMode = ChartDisplayMode::LinesPoints;
        column.errorWidth = 4;
        // The unset raw and error colours come from the configured colours; the set smooth colour,
        // the mode, the width and the legend pass through unchanged.
        const ChartStyle style = columnStyle(column, LegendPos::TopLeft);
        QCOMPARE(style.raw.color, configuredChartColor(Decl::RAWBRUSH));
        QCOMPARE(style.smooth.color, QColor(1, 2, 3));
        QCOMPARE(style.errorColor, configuredChartColor(Decl::ERRBRUSH));
        QCOMPARE(style.raw.mode, ChartDisplayMode::LinesPoints);
        QCOMPARE(style.errorWidth, 4.0);
        QCOMPARE(style.legend, LegendPos::TopLeft);
    }

    void setColumnPointsTakesBars_data()
    {
        QTest::addColumn<int>("upperSize");
        QTest::addColumn<int>("lowerSize");
        QTest::addColumn<int>("expectUpper");
        QTest::addColumn<int>("expectLower");
        QTest::addColumn<double>("yMax"); // of the bounds
        // Bars are kept only when their length equals the point count of 3; a lower list of length
        // 0 means symmetric bars, and a wrong length drops that list, or both when the upper one
        // is wrong; yMax is 4 plus 0.5 with upper bars and plain 4 without.
        QTest::newRow("both bars") << 3 << 3 << 3 << 3 << 4.5;
        QTest::newRow("symmetric") << 3 << 0 << 3 << 0 << 4.5;
        QTest::newRow("lower too short") << 3 << 2 << 3 << 0 << 4.5;
        QTest::newRow("upper too long") << 4 << 3 << 0 << 0 << 4.0;
    }
    void setColumnPointsTakesBars()
    {
        QFETCH(int, upperSize);
        QFETCH(int, lowerSize);
        QFETCH(int, expectUpper);
        QFETCH(int, expectLower);
        QFETCH(double, yMax);
        ChartColumn column(0, "y");
        // Stale bars from before must not survive, whatever the new lists hold.
        column.raw->upper = {9, 9}; // from before: replaced
        column.raw->lower = {9, 9};
        setColumnPoints(column, {{0, 1}, {1, 2}, {2, 4}}, QList<double>(upperSize, 0.5),
                        QList<double>(lowerSize, 0.25));
        QCOMPARE(column.raw->points.size(), 3);
        QCOMPARE(column.raw->upper.size(), expectUpper);
        QCOMPARE(column.raw->lower.size(), expectLower);
        QCOMPARE(column.lastStep, 2.0);
        QCOMPARE(column.bounds.yMax, yMax);

        // No points: nothing of the old last step or bounds is replaced.
        setColumnPoints(column, {}, {}, {});
        QVERIFY(column.raw->points.isEmpty());
        QCOMPARE(column.lastStep, 2.0);
        QCOMPARE(column.bounds.yMax, yMax);
    }

    // A vertical line without label spans the padded y range and has no legend row.
    void verticalLineSpansTheChart()
    {
        PlotWidget plot;
        ChartColumn column(0, "y");
        // The bounds span y 1 to 3; padding adds 5% of the span of 2, 0.1 on each side, so the
        // line runs from 0.9 to 3.1.
        column.bounds.include(QList<QPointF>{{0, 1}, {100, 3}});
        RefLine line;
        line.value = 50;
        // An invalid colour is accepted; the line still gets a series with the default width of
        // 1.5.
        line.color = QColor();
        setColumnReferenceLines(&plot, column, {line});
        const PlotSeries &series = *column.refSeries.front();
        QCOMPARE(series.points, (QList<QPointF>{{50, 0.9}, {50, 3.1}}));
        // Without a label the line is not flagged as a reference line and gets no name, so it has
        // no legend row.
        QCOMPARE(series.lineWidth, 1.5);
        QVERIFY(!series.isRefLine);
        QVERIFY(series.name.isEmpty());
        // The zoom stretches it with the data.
        appendLivePoint(column, 200, 5);
        resetColumnZoom(&plot, column);
        QCOMPARE(column.refSeries.front()->points.last().y(), columnMinMax(column).top());
    }

    // The charts of a run get their rows together; their point lists must not all
    // grow their buffers at the same row (a tick that copies every chart at once).
    void liveChartsGrowAtDifferentRows()
    {
        constexpr int CHARTS = 12;
        std::vector<std::unique_ptr<ChartColumn>> columns;
        for (int id = 1; id <= CHARTS; ++id)
            columns.push_back(std::make_unique<ChartColumn>(id, QString("c%1").arg(id)));
        QMap<int, int> growthsAtRow;
        int growths = 0;
        // 200000 rows takes every list well past its first growths, so several later reallocations
        // are counted.
        for (int row = 0; row < 200000; ++row) {
            for (const auto &column : columns) {
                const qsizetype before = column->raw->points.capacity();
                QVERIFY(appendLivePoint(*column, row, row % 7));
                // Growths up to row 8192 are not counted, so lists that start out alike may grow
                // together at first.
                if (row >= 8192 && column->raw->points.capacity() != before) {
                    ++growthsAtRow[row];
                    ++growths;
                }
            }
        }
        QVERIFY(growths >= CHARTS); // every list grew past 8192 rows
        for (auto it = growthsAtRow.cbegin(); it != growthsAtRow.cend(); ++it)
            QVERIFY2(it.value() <= 2, qPrintable(QString("%1 lists grew at row %2").arg(it.value()).arg(it.key())));
        for (const auto &column : columns) QCOMPARE(column->raw->points.size(), 200000);
    }

    void overlaysBelongToTheirChart()
    {
        ChartWindowTest window("x.csv", nullptr);
        window.loadData(threeColumnTable(), 0, {1, 3}, PlotErrors());
        ChartViewer *viewer = window.currentChart();
        // One error value for two points is the wrong length, so the overlay gets no bars.
        viewer->addOverlaySeries({{0, 10}, {3, 20}}, "extra", Qt::red, {1.0}, {});
        QCOMPARE(window.columns[0]->overlays.size(), std::size_t(1));
        QVERIFY(window.columns[0]->overlays.front()->upper.isEmpty()); // wrong length: no bars
        // The range now spans a's 1 to 4 and the overlay's 10 to 20, so y runs 1 to 20; padding
        // 0.05 times 19 is added to the top of 20.
        QCOMPARE(columnMinMax(*window.columns[0]).top(), 20 + 0.05 * 19);
        // The overlay stays with the first chart: the second chart has none, and switching takes
        // the overlay off the plot.
        window.columnsCombo->setCurrentIndex(1);
        QVERIFY(window.columns[1]->overlays.empty());
        QVERIFY(!viewer->plot->hasSeries(window.columns[0]->overlays.front().get()));
    }

    // Columns of another file join the shown chart as overlays, coloured in turn.
    void addDataFromFile()
    {
        const QString path = vgtest::testRoot() + "/more.csv";
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // Column t serves as x, so p and q become two overlays on the shown chart.
        file.write("t,p,q\n0,1,2\n1,3,4\n2,5,6\n");
        file.close();
        ChartWindowTest window("x.csv", nullptr);
        window.loadData(threeColumnTable(), 0, {1, 3}, PlotErrors());
        vgtest::AutoAnswer answer;
        vgtest::answerFileDialog(answer, path);
        window.addDataFile();
        const auto &overlays = window.columns[0]->overlays;
        QCOMPARE(overlays.size(), std::size_t(2)); // p and q against t
        QCOMPARE(overlays[0]->name, QString("p"));
        // Overlays take colours in turn from a list, the first red-orange and the second green.
        QCOMPARE(overlays[0]->color, QColor(220, 80, 40));
        QCOMPARE(overlays[1]->color, QColor(40, 160, 40));
        QVERIFY(window.columns[1]->overlays.empty());
    }

    // Exports through the atomic save: the table text on success, a warning and no file
    // for a folder that does not exist, nothing for a cancelled question.
    void dataExports()
    {
        ChartWindowTest window("in.melt", nullptr);
        window.addChart("Temp", 1);
        window.addChart("Press", 2);
        for (int i = 0; i < 3; ++i) {
            window.addData(i * 10, 1.0 + i, 1);
            window.addData(i * 10, 0.5 * i, 2);
        }
        const QString dir = vgtest::testRoot();
        vgtest::AutoAnswer answer;
        // Collects only the message boxes among the dialogs seen, so file dialogs do not count as
        // warnings.
        auto messages = [&answer] {
            QList<vgtest::SeenDialog> boxes;
            for (const auto &seen : answer.seen)
                if (seen.className == "QMessageBox") boxes.append(seen);
            return boxes;
        };
        // A name without a suffix gets ".csv" added, which is why the file read back is out.csv.
        vgtest::answerFileDialog(answer, dir + "/out");
        window.exportCsv();
        // Values are written in their shortest form: 1 as "1" and 0.5 as "0.5".
        QCOMPARE(readFile(dir + "/out.csv"), QString("Step,Temp,Press\n0,1,0\n10,2,0.5\n20,3,1\n"));
        vgtest::answerFileDialog(answer, dir + "/out.txt");
        window.exportDat();
        QVERIFY(readFile(dir + "/out.txt").startsWith("# data from in.melt\n"));
        vgtest::answerFileDialog(answer, dir + "/out.yaml");
        window.exportYaml();
        QVERIFY(readFile(dir + "/out.yaml").contains("Press"));
        QVERIFY(messages().isEmpty());

        // A path in a folder that does not exist gives one warning, titled after the export,
        // naming the path and giving a detail line.
        vgtest::answerFileDialog(answer, dir + "/no/such/folder/out.csv");
        window.exportCsv();
        QCOMPARE(messages().size(), 1);
        QCOMPARE(messages()[0].title, QString("Save Chart as CSV data"));
        QVERIFY(messages()[0].text.startsWith("Cannot save to file " + dir + "/no/such/folder/out.csv"));
        QVERIFY(!messages()[0].informative.isEmpty());
        // An empty answer cancels the export, so no new box appears and the count stays at 1.
        vgtest::answerFileDialog(answer, QString());
        window.exportCsv();
        QCOMPARE(messages().size(), 1);
    }

    // Charts that miss thermo rows say so in a box after each data export, naming the
    // gaps; the file is written all the same. Charts started anew have no gaps.
    void exportsNameMissingRows()
    {
        ChartWindowTest window("in.melt", nullptr);
        // The five rows are one chart's steps 0, 10, 50, 60 and 90; the two gaps noted below are
        // reported as recorded.
        for (qint64 step : {0, 10, 50, 60, 90})
            window.takeThermoRow(step, {"Step", "Temp"}, {double(step), 1.0});
        // The first gap knows its own steps and is reported "from ... to"; the second knows only
        // the steps around it and is reported "between".
        ThermoGap first;
        first.count = 3;
        first.stepsKnown = true;
        first.firstStep = 20;
        first.lastStep = 40;
        ThermoGap second;
        second.count = 2;
        second.afterStep = 60;
        second.beforeStep = 90;
        window.noteMissingRows(first);
        window.noteMissingRows(second);
        const QString dir = vgtest::testRoot();
        vgtest::AutoAnswer answer;
        // Each entry pairs the expected dialog title with the file suffix and the export method,
        // so one loop checks all three formats.
        struct Export {
            QString title;
            QString suffix;
            void (ChartWindow::*write)();
        };
        const QList<Export> exports = {
            {"Save Chart as CSV data", "csv", &ChartWindow::exportCsv},
            {"Save Chart as Gnuplot data", "dat", &ChartWindow::exportDat},
            {"Save Chart as YAML data", "yaml", &ChartWindow::exportYaml}};
        for (const Export &e : exports) {
            const QString &title = e.title;
            const QString path = dir + "/gaps." + e.suffix;
            answer.seen.clear();
            vgtest::answerFileDialog(answer, path);
            (window.*e.write)();
            // The file is written despite the gaps, and holds the last step.
            QVERIFY(readFile(path).contains("90"));
            QList<vgtest::SeenDialog> boxes;
            for (const auto &seen : answer.seen)
                if (seen.className == "QMessageBox") boxes << seen;
            QCOMPARE(boxes.size(), 1);
            QCOMPARE(boxes[0].title, title);
            QCOMPARE(boxes[0].text, "The data written to " + path + " miss thermo rows:");
            QVERIFY(boxes[0].informative.contains("from step 20 to step 40 (3 rows)<br>"
                                                  "between step 60 and step 90 (2 rows)<br>"));
        }
        // A cancelled export says nothing.
        answer.seen.clear();
        vgtest::answerFileDialog(answer, QString());
        window.exportCsv();
        QCOMPARE(answer.sawText("miss thermo rows"), false);

        // However many gaps, the box lists ten and counts the rest.
        for (int i = 0; i < 10; ++i) window.noteMissingRows(second);
        answer.seen.clear();
        vgtest::answerFileDialog(answer, dir + "/many.csv");
        window.exportCsv();
        QVERIFY(answer.sawText("and 2 more gaps"));

        // resetCharts also drops the recorded gaps, so a chart started anew exports without the
        // box.
        window.resetCharts();
        QVERIFY(window.missingRows().isEmpty());
        window.takeThermoRow(0, {"Step", "Temp"}, {0, 1.0});
        answer.seen.clear();
        vgtest::answerFileDialog(answer, dir + "/whole.csv");
        window.exportCsv();
        QCOMPARE(readFile(dir + "/whole.csv"), QString("Step,Temp\n0,1\n"));
        QVERIFY(!answer.sawText("miss thermo rows"));
    }

    // Steps past 10^8 keep every digit in all three formats; the values keep 8 digits.
    void exportsWriteStepsExactly()
    {
        ChartWindowTest window("in.melt", nullptr);
        window.addChart("Temp", 1);
        // The steps exceed the 32-bit range, and 1/3 tests how many digits the values keep.
        for (int i = 0; i < 3; ++i) window.addData(4000000000LL + 10 * i, 1.0 / 3.0, 1);
        const QString dir = vgtest::testRoot();
        vgtest::AutoAnswer answer;
        vgtest::answerFileDialog(answer, dir + "/big.csv");
        window.exportCsv();
        // Steps are written as whole integers and values with 8 significant digits; CSV separates
        // them with commas, the Gnuplot file with spaces under a "# Step Temp" header, and YAML as
        // bracketed list items.
        QCOMPARE(readFile(dir + "/big.csv"),
                 QString("Step,Temp\n4000000000,0.33333333\n4000000010,0.33333333\n4000000020,0.33333333\n"));
        vgtest::answerFileDialog(answer, dir + "/big.dat");
        window.exportDat();
        QVERIFY(readFile(dir + "/big.dat").endsWith("# Step Temp\n4000000000 0.33333333\n"
                                                    "4000000010 0.33333333\n4000000020 0.33333333\n"));
        vgtest::answerFileDialog(answer, dir + "/big.yaml");
        window.exportYaml();
        QVERIFY(readFile(dir + "/big.yaml").contains("  - [4000000000, 0.33333333]\n"
                                                     "  - [4000000010, 0.33333333]\n"
                                                     "  - [4000000020, 0.33333333]\n"));
    }
};

VG_TEST_MAIN(TestChartWindow)
#include "tst_chartwindow.moc"
