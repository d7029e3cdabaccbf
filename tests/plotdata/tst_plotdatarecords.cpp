/*
 * Exercises PlotData's row and column operations on one small table: two rows over the columns
 * Step, Temp and Press. appendRow takes a row only when its length equals the column count.
 * setColumnNames replaces the names and empties every column. renameColumns renames by position
 * and keeps the column count. addColumn appends with no length check. Each test builds its own
 * copy through table(), so no state passes between tests.
 */
#include "plotdata/plotdata.h"

#include "testsupport.h"

#include <QtTest>
#include <cmath>

class TstPlotDataRecords : public QObject
{
    Q_OBJECT

    static PlotData table()
    {
        PlotData d;
        d.setColumnNames({"Step", "Temp", "Press"});
        d.appendRow({0, 1.5, -0.5});
        // The NaN is stored as an ordinary value; appendRowChecksWidth checks that it is still
        // there after an append.
        d.appendRow({100, 1.2, NAN});
        return d;
    }

private Q_SLOTS:
    void appendRowChecksWidth_data()
    {
        QTest::addColumn<QList<double>>("row");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("fits") << QList<double>{200, 1.1, 0.3} << true;
        QTest::newRow("one short") << QList<double>{200, 1.1} << false;
        QTest::newRow("one long") << QList<double>{200, 1.1, 0.3, 4} << false;
    }
    void appendRowChecksWidth()
    {
        QFETCH(QList<double>, row);
        QFETCH(bool, accepted);
        PlotData d = table();
        // A rejected row changes nothing: with a two-value row on three columns, appendRow returns
        // false and every column keeps its two entries.
        QCOMPARE(d.appendRow(std::vector<double>(row.begin(), row.end())), accepted);
        for (const auto &column : d.columns)
            QCOMPARE(column.size(), std::size_t(accepted ? 3 : 2));
        QVERIFY(std::isnan(d.columns[2][1])); // any double is a value
    }

    void emptyRowOnEmptyTable()
    {
        PlotData d;
        // An empty row matches a table of zero columns, so it is accepted and no column or name is
        // created.
        QVERIFY(d.appendRow({}));
        QVERIFY(d.names.isEmpty());
        QVERIFY(d.columns.empty());
    }

    void setNamesDiscardsValues()
    {
        PlotData d = table();
        d.setColumnNames({"a", "b"});
        QCOMPARE(d.names, QStringList({"a", "b"}));
        QCOMPARE(d.columns.size(), std::size_t(2));
        QVERIFY(d.columns[0].empty() && d.columns[1].empty());
    }

    void renameByPosition()
    {
        PlotData d = table();
        d.renameColumns({"x", "y"});
        QCOMPARE(d.names, QStringList({"x", "y", "Press"}));
        // Names past the column count are dropped: four names on three columns give three names,
        // and the values are untouched.
        d.renameColumns({"p", "q", "r", "s"});
        QCOMPARE(d.names, QStringList({"p", "q", "r"}));
        QCOMPARE(d.columns[0], std::vector<double>({0, 100}));
    }

    void addColumnUnchecked()
    {
        PlotData d = table();
        // Four values beside two-row columns are accepted, so after addColumn the columns may
        // differ in length.
        d.addColumn("extra", {1, 2, 3, 4});
        QCOMPARE(d.names.last(), QString("extra"));
        QCOMPARE(d.columns.back().size(), std::size_t(4));
    }
};

VG_TEST_MAIN_CORE(TstPlotDataRecords)
#include "tst_plotdatarecords.moc"
