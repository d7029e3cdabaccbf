// From the engine's file to the chart window: the engine writes a time-averaged file
// in a run, the column-selection dialog imports it as one block and as an average
// with error bars, and what the dialog hands over fills a chart window. Every data
// and block fixture goes the same way with a computed column.
#include "charts/chartwindow.h"
#include "plotdata/plotdatadialog.h"
#include "tests/support/ljmelt.h"
#include "testsupport.h"
#include "varnok.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

// Runs the input through one engine instance and returns the engine's last error message, or an
// empty string when none was raised; the caller passes the result to QVERIFY2, so any non-empty
// text fails the test with that text, the open failure included.
QString runEngine(const QString &input)
{
    // argv holds pointers into these byte arrays' data, so `words` has to stay alive until the
    // engine has been opened, which it does within this function.
    QByteArrayList words = {"VARNOK-GUI", "-log", "none"};
    std::vector<char *> argv;
    for (auto &w : words) argv.push_back(w.data());
    void *h = varnok_open_no_mpi(int(argv.size()), argv.data(), nullptr);
    if (!h) return QStringLiteral("engine did not open");
    varnok_commands_string(h, input.toLocal8Bit().constData());
    QString error;
    if (varnok_has_error(h)) {
        char buf[1024];
        varnok_get_last_error_message(h, buf, sizeof buf);
        error = QString::fromLocal8Bit(buf);
    }
    // Only the error after the input is reported; an error raised by this clear or by the close is
    // not checked.
    varnok_commands_string(h, "clear\n"); // closes the fix's file
    varnok_close(h);
    return error;
}

// What a caller does with an accepted dialog: the chart window's loadData.
struct Handed {
    // Copies of exactly what was passed to loadData, so a test can compare the dialog's result
    // with the reference data and with what the chart then shows.
    PlotData data;
    PlotErrors errors;
    int x = 0;
    QList<int> y;
};

Handed acceptAndHand(PlotDataDialog &dialog, ChartWindow &chart)
{
    vgtest::AutoAnswer answer(QMessageBox::Ok, true);
    Handed h;
    // A rejected dialog returns an empty Handed with x 0 and no y, and loadData is not called, so
    // the chart keeps whatever columns it had before.
    if (dialog.exec() != QDialog::Accepted) return h;
    h.data = dialog.buildData();
    h.errors = dialog.buildErrors();
    h.x = dialog.xColumn();
    h.y = dialog.yColumns();
    chart.loadData(h.data, h.x, h.y, h.errors);
    return h;
}

// A column with no raw data gives an empty name rather than being skipped, so a list comparison
// also catches a chart column that lost its source, not only a wrong name or order.
QStringList chartNames(const ChartWindow &chart)
{
    QStringList names;
    for (const auto &c : chart.columns)
        names.append(c->raw ? c->raw->name : QString());
    return names;
}

// Every index has to be valid in data.names; the result is the list of names the chart should show
// for the dialog's y selection.
QStringList namesOf(const PlotData &data, const QList<int> &indexes)
{
    QStringList names;
    for (int i : indexes)
        names.append(data.names[i]);
    return names;
}

} // namespace

class TstImportToChart : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void engineRunToChart()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath("ave.dat");
        // The input text carries a %1 placeholder for the file path, filled by arg(file) after the
        // whole input is built; the run of 80 steps must leave four blocks, as checked below.
        const QString err = runEngine(
            QString::fromLatin1(vgtest::ljMeltInput(vgtest::ljMeltCube(
                2, "velocity all create 3.0 87287 loop geom",
                "fix nve all nve\nthermo 0\ncompute t all temp\ncompute r all reduce ave vx vy vz fx fy fz\n"
                "fix avv all ave/time 10 2 20 c_t c_r mode vector file \"%1\"\nrun 80\n",
                QByteArray())))
                .arg(file));
        QVERIFY2(err.isEmpty(), qPrintable(err));

        QString error;
        // fromFile returns null on failure and puts the reason in error, which QVERIFY2 then
        // prints.
        std::unique_ptr<PlotDataDialog> dialog(PlotDataDialog::fromFile(file, nullptr, &error));
        QVERIFY2(dialog, qPrintable(error));
        // The same file is read again, independently of the dialog, to give reference blocks to
        // compare the dialog's output with.
        const PlotBlockData blocks = loadPlotBlockData(file, nullptr);
        QCOMPARE(blocks.blocks.size(), std::size_t(4));

        // A vector of ave/time starts on the last block as it stands: no error bars.
        ChartWindow chart(file, nullptr);
        // The same dialog object is executed twice in this test; the second exec starts from the
        // widget state as the test leaves it.
        Handed single = acceptAndHand(*dialog, chart);
        QCOMPARE(single.data.columns, blocks.blocks.back().data.columns);
        QCOMPARE(single.data.names, QStringList({"Row", "c_t", "c_r"}));
        QCOMPARE(single.x, 0);
        QCOMPARE(single.y, QList<int>({1, 2}));
        for (const auto &u : single.errors.errUpper)
            QVERIFY(u.empty());
        // The chart lists only the y columns, so "Row", the x column, is absent.
        QCOMPARE(chartNames(chart), QStringList({"c_t", "c_r"}));

        // Averaged over the last three blocks with standard errors.
        dialog->findChild<QRadioButton *>("averageRadio")->click();
        // The spin counts blocks from 1, so 2 starts at the second of four blocks; the reference
        // below passes index 1 for the same three blocks.
        dialog->findChild<QSpinBox *>("fromSpin")->setValue(2);
        auto *bars = dialog->findChild<QComboBox *>("errorCombo");
        // The combo keeps each error type as its item data, so the wanted entry is found by the
        // enum value rather than by its text.
        bars->setCurrentIndex(bars->findData(int(BlockErrorType::StdErr)));
        dialog->findChild<QLineEdit *>("newNameEdit")->setText("T2");
        dialog->findChild<QLineEdit *>("exprEdit")->setText("{c_t}^2");
        // T2 is appended after Row, c_t and c_r, so it becomes column 3 and a fourth y column.
        dialog->findChild<QPushButton *>("addColumnButton")->click();
        Handed averaged = acceptAndHand(*dialog, chart);
        const BlockAverage reference = averageBlocks(blocks, 1, 3, BlockErrorType::StdErr);
        QCOMPARE(averaged.data.columns[1], reference.mean.columns[1]);
        QCOMPARE(averaged.y, QList<int>({1, 2, 3}));
        // One error entry for each data column, four in all: Row, c_t, c_r and T2.
        QCOMPARE(averaged.errors.errUpper.size(), std::size_t(4));
        QCOMPARE(averaged.errors.errUpper[1], reference.errUpper[1]);
        // The reduced vector has six values, so each block, and hence each averaged column, has
        // six rows.
        QCOMPARE(averaged.errors.errUpper[1].size(), std::size_t(6));
        QVERIFY(averaged.errors.errUpper[3].empty()); // computed columns have no bars
        // T2 is evaluated on the averaged column: row 0 must be the square of the mean, not the
        // mean of the squares.
        QCOMPARE(averaged.data.columns[3][0], reference.mean.columns[1][0] * reference.mean.columns[1][0]);
        // Loading again replaces the chart's columns instead of adding to them.
        QCOMPARE(chartNames(chart), QStringList({"c_t", "c_r", "T2"}));
    }

    void everyFixtureReachesAChart_data()
    {
        QTest::addColumn<QString>("file");
        // Each file in the fixture directory becomes a row, except engine inputs (.in) and
        // reference outputs (_ref.txt).
        for (const QString &f : QDir(vgtest::fixturePath("plotdata/fixtures")).entryList(QDir::Files)) {
            if (f.endsWith(".in") || f.endsWith("_ref.txt")) continue;
            QTest::newRow(qPrintable(f)) << f;
        }
    }
    void everyFixtureReachesAChart()
    {
        QFETCH(QString, file);
        const QString path = vgtest::fixturePath("plotdata/fixtures/" + file);
        QString error;
        std::unique_ptr<PlotDataDialog> dialog(PlotDataDialog::fromFile(path, nullptr, &error));
        QVERIFY2(dialog, qPrintable(error));
        // The averaging button exists only for block files; plain tables have no block controls
        // and keep their single table.
        if (auto *average = dialog->findChild<QRadioButton *>("averageRadio")) average->click();
        // The expression refers to the x column by whatever name it has, so the same computed
        // column can be built in every fixture.
        const QString x = dialog->buildData().names.value(dialog->xColumn());
        dialog->findChild<QLineEdit *>("newNameEdit")->setText("fromX");
        dialog->findChild<QLineEdit *>("exprEdit")->setText(QString("{%1}-{%1:first}+row").arg(x));
        dialog->findChild<QPushButton *>("addColumnButton")->click();

        ChartWindow chart(path, nullptr);
        const Handed h = acceptAndHand(*dialog, chart);
        QVERIFY(!h.y.isEmpty());
        QCOMPARE(h.data.names.last(), QString("fromX"));
        // The new column is the last one and has to be among the y columns handed over.
        QVERIFY(h.y.contains(int(h.data.names.size()) - 1));
        QVERIFY(!h.data.columns.front().empty());
        // Even plain tables come back with one error entry per column.
        QCOMPARE(h.errors.errUpper.size(), h.data.columns.size());
        QCOMPARE(chartNames(chart), namesOf(h.data, h.y));
    }
};

VG_TEST_MAIN(TstImportToChart)
#include "tst_importtochart.moc"
