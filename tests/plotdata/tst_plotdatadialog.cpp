// The column-selection dialog driven through its widgets by object name: x and y
// rows, renames, preview, computed columns and the block controls.
#include "plotdata/plotdatadialog.h"
#include "plotdata/plotreaders.h"
#include "testsupport.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <cmath>
#include <memory>

namespace {

// Builds PlotData directly from names and columns; nothing checks that the counts or lengths
// agree.
PlotData table(const QStringList &names, const std::vector<std::vector<double>> &columns)
{
    PlotData d;
    d.names = names;
    d.columns = columns;
    return d;
}

// Warns with the object name when no such widget exists and returns null; the callers use the
// result without checking it.
template<class W> W *child(QWidget *dialog, const QString &name)
{
    W *w = dialog->findChild<W *>(name);
    if (!w) qWarning("no widget %s", qPrintable(name));
    return w;
}

// Rows are addressed by column index in the object names: yCheck, xRadio and nameEdit followed by
// the index.
QCheckBox *yBox(QWidget *d, int i) { return child<QCheckBox>(d, QString("yCheck%1").arg(i)); }
QRadioButton *xRadio(QWidget *d, int i) { return child<QRadioButton>(d, QString("xRadio%1").arg(i)); }
QLineEdit *nameEdit(QWidget *d, int i) { return child<QLineEdit>(d, QString("nameEdit%1").arg(i)); }
QString label(QWidget *d, const QString &name) { return child<QLabel>(d, name)->text(); }

// Types a name into a row's field and finishes editing as leaving the field would.
void rename(QWidget *d, int i, const QString &text)
{
    QLineEdit *edit = nameEdit(d, i);
    edit->setText(text);
    // setText emits no editingFinished, so the signal is emitted by hand to reach the dialog's
    // rename handling.
    Q_EMIT edit->editingFinished();
}

void compute(QWidget *d, const QString &name, const QString &expression)
{
    // On success the dialog clears both fields; on a refusal it leaves them as typed.
    child<QLineEdit>(d, "newNameEdit")->setText(name);
    child<QLineEdit>(d, "exprEdit")->setText(expression);
    child<QPushButton>(d, "addColumnButton")->click();
}

// Five blocks at steps 100..500 of the columns of a histogram; block k has Count k*c.
PlotBlockData histogramBlocks()
{
    PlotBlockData blocks;
    // AveTime is set deliberately; the format correction test changes it to the histogram kind.
    blocks.kind = AveFileKind::AveTime; // detected wrongly, corrected in a test
    blocks.fixId = "hi";
    for (int k = 1; k <= 5; ++k) {
        PlotDataBlock b;
        b.timestep = 100 * k;
        // Coord and Count/Total are the same in every block, while Count in block k is k, 2k, 3k,
        // so averages and bars over Count can be worked out by hand.
        b.data = table({"Row", "Coord", "Count", "Count/Total"},
                       {{1, 2, 3}, {-1, 0, 1}, {1.0 * k, 2.0 * k, 3.0 * k}, {0.1, 0.2, 0.7}});
        blocks.blocks.push_back(b);
    }
    return blocks;
}

bool noBars(const PlotErrors &e)
{
    // True only when every upper entry is empty and there are no lower entries at all.
    for (const auto &u : e.errUpper)
        if (!u.empty()) return false;
    return e.errLower.empty();
}

} // namespace

class TstPlotDataDialog : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void xAndYExclude()
    {
        PlotDataDialog d(table({"a", "b", "c"}, {{1}, {2}, {3}}), nullptr);
        QCOMPARE(d.windowTitle(), QString("Select Columns to Plot"));
        // x starts on column 0, whose y box is unchecked and disabled; every other column starts
        // as y.
        QVERIFY(xRadio(&d, 0)->isChecked());
        QVERIFY(!yBox(&d, 0)->isChecked() && !yBox(&d, 0)->isEnabled());
        QCOMPARE(d.yColumns(), QList<int>({1, 2}));

        // Moving x to column 2 disables that column's y box and makes the former x, column 0, a
        // checked y again.
        xRadio(&d, 2)->click();
        QVERIFY(!yBox(&d, 2)->isChecked() && !yBox(&d, 2)->isEnabled());
        QVERIFY(yBox(&d, 0)->isChecked() && yBox(&d, 0)->isEnabled());
        QCOMPARE(d.xColumn(), 2);
        QCOMPARE(d.yColumns(), QList<int>({0, 1}));

        yBox(&d, 1)->click();
        QCOMPARE(d.yColumns(), QList<int>({0}));
        // No x at all reads as column 0.
        xRadio(&d, 2)->group()->setExclusive(false);
        xRadio(&d, 2)->setChecked(false);
        QCOMPARE(d.xColumn(), 0);
    }

    void oneColumnAndResults()
    {
        PlotDataDialog one(table({"only"}, {{1, 2}}), nullptr);
        // A one-column table uses that column as x, leaves no y, and still gets one empty error
        // entry with no lower entries and error type 0.
        QCOMPARE(one.xColumn(), 0);
        QVERIFY(one.yColumns().isEmpty());
        const PlotErrors e = one.buildErrors();
        QCOMPARE(e.errUpper.size(), std::size_t(1));
        QVERIFY(e.errUpper[0].empty() && e.errLower.empty());
        QCOMPARE(one.errorType(), 0);
    }

    void preview_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("shown");
        // The preview shows at most eight rows: three rows show three, a thousand show eight.
        QTest::newRow("three") << 3 << 3;
        QTest::newRow("thousand") << 1000 << 8;
    }
    void preview()
    {
        QFETCH(int, rows);
        QFETCH(int, shown);
        std::vector<double> a(std::size_t(rows), 1.0 / 3), b(std::size_t(rows), 0.1);
        // One large value and repeating thirds check the formatting: 2.5e6 prints as "2.5e+06" and
        // 1/3 as "0.333333", as g format with six significant digits does.
        a[0] = 2.5e6;
        PlotDataDialog d(table({"a", "b"}, {a, b}), nullptr);
        auto *p = child<QTableWidget>(&d, "preview");
        QVERIFY(p->isVisibleTo(&d));
        QCOMPARE(p->rowCount(), shown);
        QCOMPARE(p->columnCount(), 2);
        QCOMPARE(p->horizontalHeaderItem(1)->text(), QString("b"));
        QCOMPARE(p->item(0, 0)->text(), QString("2.5e+06"));
        QCOMPARE(p->item(1, 0)->text(), QString("0.333333"));
        QCOMPARE(p->item(shown - 1, 1)->text(), QString("0.1"));
        // The info label counts every row, not only the previewed ones.
        QCOMPARE(label(&d, "infoLabel"), QString("%1 rows, 2 columns").arg(rows));
    }

    void previewOfATableWithoutValues()
    {
        PlotDataDialog d(table({"a", "b"}, {{}, {}}), nullptr);
        // With no values the preview is hidden, but each column still gets its name field: two
        // here, no third.
        QVERIFY(!child<QTableWidget>(&d, "preview")->isVisibleTo(&d));
        QCOMPARE(label(&d, "infoLabel"), QString("0 rows, 2 columns"));
        QVERIFY(nameEdit(&d, 1));
        QVERIFY(!d.findChild<QLineEdit *>("nameEdit2"));
    }

    void renames()
    {
        vgtest::AutoAnswer answer;
        PlotDataDialog d(table({"a", "b"}, {{1, 2}, {3, 4}}), nullptr);
        // Surrounding spaces are trimmed and an empty name reverts to the current one; neither
        // shows a message.
        rename(&d, 0, "  a ");
        rename(&d, 0, "");
        QCOMPARE(nameEdit(&d, 0)->text(), QString("a"));
        QCOMPARE(answer.count(), 0);

        // A name with a forbidden character, or one already in use, reverts the field and shows
        // one message each.
        rename(&d, 0, "a:b");
        QCOMPARE(nameEdit(&d, 0)->text(), QString("a"));
        rename(&d, 0, "b");
        QCOMPARE(nameEdit(&d, 0)->text(), QString("a"));
        QCOMPARE(answer.count(), 2);
        QCOMPARE(answer.seen[0].title, QString("Rename Column"));
        QCOMPARE(answer.seen[0].text, QString("Column names must not contain '{', '}', or ':'."));
        QCOMPARE(answer.seen[1].text, QString("There already is a column named 'b'."));
        QCOMPARE(d.buildData().names, QStringList({"a", "b"}));

        // A valid name is trimmed and carried into the built data and the preview header, with no
        // further message.
        rename(&d, 0, " time ");
        QCOMPARE(nameEdit(&d, 0)->text(), QString("time"));
        QCOMPARE(d.buildData().names, QStringList({"time", "b"}));
        QCOMPARE(child<QTableWidget>(&d, "preview")->horizontalHeaderItem(0)->text(), QString("time"));
        QCOMPARE(answer.count(), 2);
    }

    void computedColumns()
    {
        vgtest::AutoAnswer answer;
        PlotDataDialog d(table({"pe", "area"}, {{1, 2, 3}, {2, 2, 0}}), nullptr);
        // The rows are 1/2, 2/2 and 3/0, so row 1 gives exactly 16021.766 and row 2 divides by
        // zero.
        compute(&d, "ev", "{pe}/{area}*16021.766");
        QVERIFY(child<QLineEdit>(&d, "newNameEdit")->text().isEmpty());
        QVERIFY(child<QLineEdit>(&d, "exprEdit")->text().isEmpty());
        // The new column lands at index 2, checked as y, with its own name field.
        QVERIFY(yBox(&d, 2)->isChecked());
        QCOMPARE(nameEdit(&d, 2)->text(), QString("ev"));
        QCOMPARE(label(&d, "infoLabel"), QString("3 rows, 3 columns"));
        QCOMPARE(child<QTableWidget>(&d, "preview")->columnCount(), 3);
        const PlotData data = d.buildData();
        QCOMPARE(data.columns[2][1], 16021.766);
        QVERIFY(std::isinf(data.columns[2][2])); // division by zero is a value, not an error
        // The error list grows with the computed column.
        QCOMPARE(d.buildErrors().errUpper.size(), std::size_t(3));
        QCOMPARE(answer.count(), 0);

        struct Refusal {
            const char *name, *expression, *message;
        };
        // Each refusal is shown under the "Compute Column" title; the "Available" list names every
        // column in order, computed ones included.
        const Refusal refusals[] = {
            {"n", "x*2",
             "Could not evaluate the expression:\nNo value specified for variable x\n"
             "Column values are referenced as {name}."},
            {"n", "{nope}", "Could not evaluate the expression:\nNo column named 'nope'.\nAvailable: {pe}, {area}, {ev}"},
            {"", "{pe}", "Enter both a column name and an expression."},
            {"pe", "{pe}", "There already is a column named 'pe'."},
            {"a:b", "{pe}", "Column names must not contain '{', '}', or ':'."},
        };
        for (const Refusal &r : refusals) {
            // Clearing seen makes the count apply to this attempt alone.
            answer.seen.clear();
            compute(&d, r.name, r.expression);
            QCOMPARE(answer.count(), 1);
            QCOMPARE(answer.seen[0].title, QString("Compute Column"));
            QCOMPARE(answer.seen[0].text, QString(r.message));
            // The dialog stays as it was, fields included, for the user to correct.
            QCOMPARE(child<QLineEdit>(&d, "exprEdit")->text(), QString(r.expression));
            // A refusal adds no column: still three names and no name field for index 3.
            QCOMPARE(d.buildData().names.size(), 3);
            QVERIFY(!d.findChild<QLineEdit *>("nameEdit3"));
        }
    }

    void blockControls()
    {
        vgtest::AutoAnswer answer;
        PlotDataDialog d(histogramBlocks(), nullptr);
        auto *average = child<QRadioButton>(&d, "averageRadio");
        auto *single = child<QRadioButton>(&d, "singleRadio");
        auto *from = child<QSpinBox>(&d, "fromSpin");
        auto *to = child<QSpinBox>(&d, "toSpin");
        auto *errors = child<QComboBox>(&d, "errorCombo");
        auto *blockSpin = child<QSpinBox>(&d, "blockSpin");
        // The summary takes its steps from the first and last blocks and its row count from the
        // blocks.
        QCOMPARE(label(&d, "blockSummaryLabel"), QString("5 block(s), steps 100 to 500, 3 rows each"));
        QCOMPARE(child<QComboBox>(&d, "formatCombo")->currentText(), aveFileKindName(AveFileKind::AveTime));

        // The detected kind starts on the last single block.
        QVERIFY(single->isChecked());
        // Single mode disables the range and error controls and enables the block spin; average
        // mode turns all four around.
        QVERIFY(!from->isEnabled() && !to->isEnabled() && !errors->isEnabled() && blockSpin->isEnabled());
        QCOMPARE(label(&d, "statusLabel"), QString("block 5 of 5, step 500, 3 row(s)"));
        QCOMPARE(label(&d, "stepLabel"), QString("(step 500)"));
        QVERIFY(noBars(d.buildErrors()));

        average->click();
        QVERIFY(from->isEnabled() && to->isEnabled() && errors->isEnabled() && !blockSpin->isEnabled());
        // Switching to averaging selects standard deviations as the error type.
        QCOMPARE(d.errorType(), int(BlockErrorType::StdDev));
        QCOMPARE(label(&d, "statusLabel"), QString("averaged 5 of 5 block(s)"));
        // Count gets three bar values, one per row.
        QCOMPARE(d.buildErrors().errUpper[2].size(), std::size_t(3));

        to->setValue(1);
        // A range of one block keeps averaging but warns that bars need two blocks; choosing no
        // bars below removes the warning.
        QCOMPARE(label(&d, "statusLabel"), QString("averaged 1 of 1 block(s); error bars need at least two blocks"));
        errors->setCurrentIndex(errors->findData(int(BlockErrorType::None)));
        QCOMPARE(label(&d, "statusLabel"), QString("averaged 1 of 1 block(s)"));

        errors->setCurrentIndex(errors->findData(int(BlockErrorType::MinMax)));
        // A reversed range is accepted: from 5 to 2 covers blocks 2 to 5, steps 200 to 500. Count
        // averages (2+3+4+5)/4 = 3.5 per k, giving 3.5, 7, 10.5; MinMax spans 5 - 3.5 = 1.5 up and
        // 3.5 - 2 = 1.5 down, times 1, 2, 3 for the rows.
        from->setValue(5);
        to->setValue(2);
        QCOMPARE(label(&d, "rangeLabel"), QString("(steps 200 to 500)"));
        QCOMPARE(label(&d, "statusLabel"), QString("averaged 4 of 4 block(s)"));
        const PlotErrors bars = d.buildErrors();
        QCOMPARE(d.buildData().columns[2], std::vector<double>({3.5, 7, 10.5}));
        QCOMPARE(bars.errUpper[2], std::vector<double>({1.5, 3, 4.5}));
        QCOMPARE(bars.errLower[2], std::vector<double>({1.5, 3, 4.5}));

        single->click();
        // Back in single mode the bars go away, and block 2 is shown at step 200.
        blockSpin->setValue(2);
        QCOMPARE(label(&d, "statusLabel"), QString("block 2 of 5, step 200, 3 row(s)"));
        QVERIFY(noBars(d.buildErrors()));
        QCOMPARE(answer.count(), 0);
    }

    void reductionKeepsTheUsersWork()
    {
        PlotDataDialog d(histogramBlocks(), nullptr);
        // The user's work made before the block changes: Row renamed to t, Count/Total dropped
        // from y, and a column computed from {t}.
        rename(&d, 0, "t");
        yBox(&d, 3)->click();
        QCOMPARE(d.yColumns(), QList<int>({1, 2}));
        compute(&d, "twice", "{t}*2");
        // Renaming t to time after "twice" was built must not break its expression.
        rename(&d, 0, "time");
        compute(&d, "more", "{twice}+{Count}");

        // Reading block 1 instead of block 5 recomputes the columns: twice = 2 × Row = 2, 4, 6 and
        // more = twice + Count = 2+1, 4+2, 6+3 = 3, 6, 9.
        child<QSpinBox>(&d, "blockSpin")->setValue(1);
        const PlotData data = d.buildData();
        QCOMPARE(data.names, QStringList({"time", "Coord", "Count", "Count/Total", "twice", "more"}));
        QCOMPARE(data.columns[4], std::vector<double>({2, 4, 6}));
        QCOMPARE(data.columns[5], std::vector<double>({3, 6, 9}));
        QCOMPARE(nameEdit(&d, 0)->text(), QString("time"));
        // The y selection keeps the user's choice and adds both computed columns.
        QCOMPARE(d.yColumns(), QList<int>({1, 2, 4, 5}));
        QCOMPARE(d.buildErrors().errUpper.size(), std::size_t(6));
    }

    void formatCorrectionResetsThePreselection()
    {
        PlotDataDialog d(histogramBlocks(), nullptr);
        xRadio(&d, 2)->click();
        yBox(&d, 1)->click();
        auto *format = child<QComboBox>(&d, "formatCombo");
        // Changing the format drops the user's x and y: a histogram switches to averaging with x
        // on Coord (1) and y on Count/Total (3).
        format->setCurrentIndex(format->findData(int(AveFileKind::AveHisto)));
        // A histogram averages, plots its share over the bin coordinate.
        QVERIFY(child<QRadioButton>(&d, "averageRadio")->isChecked());
        QCOMPARE(d.xColumn(), 1);
        QCOMPARE(d.yColumns(), QList<int>({3}));
        QCOMPARE(label(&d, "statusLabel"), QString("averaged 5 of 5 block(s)"));
    }

    void fromFile()
    {
        QTemporaryDir dir;
        // Returns the path even when the file could not be opened.
        const auto write = [&](const QString &name, const QByteArray &text) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::WriteOnly)) f.write(text);
            return f.fileName();
        };
        // A preset error shows that a successful read leaves the string untouched.
        QString error = "untouched";
        std::unique_ptr<PlotDataDialog> table(PlotDataDialog::fromFile(write("t.dat", "# x y\n1 2\n3 4\n"), nullptr, &error));
        QVERIFY(table);
        QCOMPARE(error, QString("untouched"));
        // A plain table gets no block controls.
        QVERIFY(!table->findChild<QSpinBox *>("blockSpin"));
        QCOMPARE(table->buildData().names, QStringList({"x", "y"}));

        std::unique_ptr<PlotDataDialog> blocks(PlotDataDialog::fromFile(
            vgtest::fixturePath("plotdata/fixtures/histo.dat"), nullptr, &error));
        QVERIFY(blocks);
        QVERIFY(blocks->findChild<QSpinBox *>("blockSpin"));

        const QString header = write("h.csv", "a,b\n");
        // A header without rows and a line of words are both refused; a null error pointer is
        // accepted.
        QVERIFY(!PlotDataDialog::fromFile(header, nullptr, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!PlotDataDialog::fromFile(write("p.txt", "just words\n"), nullptr, nullptr));
        // A directory and a missing file are refused with an error, the missing file with this
        // exact text.
        QVERIFY(!PlotDataDialog::fromFile(dir.path(), nullptr, &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!PlotDataDialog::fromFile(dir.filePath("gone.dat"), nullptr, &error));
        QCOMPARE(error, "cannot open file: " + dir.filePath("gone.dat"));

        // One row of 1,000,000 fields over 2,000,000 empty lines: refused as too wide,
        // where room for a row per line once ended the program.
        const QString wide = write("wide.dat", QByteArray("1 ").repeated(1000000) + QByteArray(2000000, '\n'));
        QVERIFY(!PlotDataDialog::fromFile(wide, nullptr, &error));
        // The limit is 5000 columns, and the message ends with the path.
        QCOMPARE(error, "the table has more than 5000 columns, more than can be read: " + wide);
    }

    // A file at the size that is read off the GUI thread (lowered here): Cancel on its
    // progress dialog while the reading thread is held leaves no column dialog and no
    // message, and the thread ends; without Cancel the choice holds the table that is
    // read at once below that size.
    void largeFileReadInBackground()
    {
        QTemporaryDir dir;
        QByteArray text = "# step temp press\n";
        // 5000 rows of three columns: step, step × 0.25 and minus step.
        for (int i = 0; i < 5000; ++i)
            text += QByteArray::number(i) + " " + QByteArray::number(i * 0.25) + " "
                + QByteArray::number(-i) + "\n";
        const QString path = dir.filePath("big.dat");
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(text);
        }
        PlotReadSeam &seam = plotReadSeam();
        const PlotReadSeam saved = seam;
        // The scope guard restores the global seam on any exit, including an early return from a
        // failed check, so other tests see the default values.
        const auto restore = qScopeGuard([&] { seam = saved; });

        // At once, as below the size.
        vgtest::AutoAnswer answer;
        // With the default seam this file is read at once, and one PlotDataDialog is the only
        // dialog seen.
        const PlotChoice atOnce = askPlotChoice(path, nullptr);
        QVERIFY(atOnce.accepted);
        QCOMPARE(answer.count(), 1);
        QCOMPARE(answer.seen[0].className, QString("PlotDataDialog"));

        // With 0, this file is above the size, so it is read in the background.
        seam.backgroundBytes = 0;
        answer.seen.clear();
        QWidget parent;
        const PlotChoice background = askPlotChoice(path, &parent);
        // The background read has to give the same table and the same preselection as the read at
        // once.
        QVERIFY(background.read && background.accepted && !background.cancelled);
        QCOMPARE(background.data.names, QStringList({"step", "temp", "press"}));
        QVERIFY(background.data.columns == atOnce.data.columns);
        QCOMPARE(background.xColumn, atOnce.xColumn);
        QCOMPARE(background.yColumns, atOnce.yColumns);

        // Held by shared_ptr so the copies in the hook keep both alive even if the test leaves
        // while the reading thread still runs.
        auto release = std::make_shared<std::atomic_bool>(false);
        auto worker = std::make_shared<std::atomic<QThread *>>(nullptr);
        // The hook runs in the reading thread: it records that thread, then waits until released,
        // so the read is still in progress when Cancel is clicked.
        seam.beforeBackgroundRead = [release, worker]() {
            *worker = QThread::currentThread();
            while (!*release) QThread::msleep(5);
        };
        QStringList labels;
        // Handles the progress dialog only: it records the label and clicks its button; it returns
        // false for any other widget.
        answer.setHook([&](QWidget *w) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            if (!progress) return false;
            labels << progress->labelText();
            if (auto *cancel = progress->findChild<QPushButton *>()) cancel->click();
            return true;
        });
        answer.seen.clear();
        const PlotChoice cancelled = askPlotChoice(path, &parent);
        QVERIFY(cancelled.cancelled);
        QVERIFY(!cancelled.read && !cancelled.accepted);
        QVERIFY(cancelled.error.isEmpty());
        QVERIFY(cancelled.data.columns.empty());
        QCOMPARE(labels, QStringList{"Reading big.dat ..."});
        QCOMPARE(answer.count(), 1); // the progress dialog only
        // The reading thread did start and reach the hook before the cancel returned.
        QVERIFY(worker->load());
        // QPointer goes null once the QThread object is deleted; after release, QTRY_VERIFY waits
        // for that to happen.
        QPointer<QThread> thread(worker->load());
        *release = true;
        QTRY_VERIFY(thread.isNull());
        // No column dialog may remain visible after the cancel.
        for (QWidget *w : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<PlotDataDialog *>(w) || !w->isVisible());
    }
};

VG_TEST_MAIN(TstPlotDataDialog)
#include "tst_plotdatadialog.moc"
