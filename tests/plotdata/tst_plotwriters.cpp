// The column table's writers and the round trip through the readers.
#include "plotdata/plotreaders.h"
#include "testsupport.h"

#include <QtTest>
#include <cmath>

namespace {
// A two-column table, Step and Temp, holding the rows (0, 1.5) and (10, 2.25) that each golden
// text below spells out.
PlotData stepTemp()
{
    PlotData d;
    d.setColumnNames({"Step", "Temp"});
    d.appendRow({0, 1.5});
    d.appendRow({10, 2.25});
    return d;
}

// Compares a value read back with the original to 8 significant digits. NaN matches only NaN, and
// an infinity matches only the infinity of the same sign.
bool sameAt8Digits(double a, double b)
{
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    if (std::isinf(a) || std::isinf(b)) return a == b;
    // The bound is half a unit in the eighth digit of a. For example, 1.2345679 read back for
    // 1.234567891234 differs by about 8.8e-9, under the 6.2e-8 allowed. The 1e-300 term keeps the
    // bound above zero when a is zero.
    return std::fabs(a - b) <= 5e-8 * std::fabs(a) + 1e-300;
}
} // namespace

class TstPlotWriters : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void genericNames()
    {
        // Names count from 1, and a count of zero or below gives an empty list rather than
        // failing.
        QCOMPARE(genericColumnNames(3), QStringList({"column1", "column2", "column3"}));
        QCOMPARE(genericColumnNames(0), QStringList());
        QCOMPARE(genericColumnNames(-2), QStringList());
    }

    void golden_data()
    {
        // The format code picks the writer in golden: 0 is CSV, 1 is the commented whitespace
        // format and 2 is YAML.
        QTest::addColumn<int>("format");
        QTest::addColumn<QString>("source");
        QTest::addColumn<bool>("rows");
        QTest::addColumn<QString>("text");
        QTest::newRow("csv") << 0 << "" << true << "Step,Temp\n0,1.5\n10,2.25\n";
        // A non-empty source adds a '# data from' line above the commented header. The 'dat no
        // source' row shows that line left out when the source is empty.
        QTest::newRow("dat") << 1 << "run" << true << "# data from run\n# Step Temp\n0 1.5\n10 2.25\n";
        QTest::newRow("yaml") << 2 << "" << true
                              << "---\nkeywords: ['Step', 'Temp']\ndata:\n  - [0, 1.5]\n  - [10, 2.25]\n...\n";
        QTest::newRow("csv header only") << 0 << "" << false << "Step,Temp\n";
        QTest::newRow("dat no source") << 1 << "" << false << "# Step Temp\n";
        QTest::newRow("yaml no rows") << 2 << "" << false << "---\nkeywords: ['Step', 'Temp']\ndata:\n...\n";
    }
    void golden()
    {
        QFETCH(int, format);
        QFETCH(QString, source);
        QFETCH(bool, rows);
        QFETCH(QString, text);
        PlotData d = stepTemp();
        // Setting the names again, even to the same list, leaves a table with no rows, and the
        // header-only expectations rely on this.
        if (!rows) d.setColumnNames(d.names);
        const QString out = format == 0 ? writePlotCsv(d) : format == 1 ? writePlotDat(d, source) : writePlotYaml(d);
        QCOMPARE(out, text);
    }

    // Leading exact columns: whole numbers as integers, others the shortest round trip;
    // later columns keep 8 digits.
    void exactColumns_data()
    {
        QTest::addColumn<double>("step");
        QTest::addColumn<QString>("text");
        // The exact first column prints the ten-digit 4000000010 in full, while the second column,
        // kept to 8 significant digits, rounds it to 4e+09.
        QTest::newRow("ten digits") << 4000000010.0 << "4000000010,4e+09\n";
        // The literal has no exact double. The nearest one, 9007199254740993024, is what the exact
        // column writes.
        QTest::newRow("past 2^53") << 9007199254740993e3 << "9007199254740993024,9.0071993e+18\n";
        QTest::newRow("negative") << -123456789012.0 << "-123456789012,-1.2345679e+11\n";
        QTest::newRow("fraction") << 0.1 + 0.2 << "0.30000000000000004,0.3\n";
        // 1e19 lies past the signed 64-bit range, so even the exact column falls back to the
        // shortest round-trip form.
        QTest::newRow("beyond 64 bits") << 1e19 << "1e+19,1e+19\n";
        QTest::newRow("nan") << std::nan("") << "nan,nan\n";
    }
    void exactColumns()
    {
        QFETCH(double, step);
        QFETCH(QString, text);
        PlotData d;
        d.setColumnNames({"Step", "Value"});
        d.appendRow({step, step});
        // The extra argument is the number of leading exact columns, here only Step.
        QCOMPARE(writePlotCsv(d, 1), "Step,Value\n" + text);
        QString spaced = text;
        spaced.replace(',', ' ');
        // The whitespace format holds the same row separated by spaces. endsWith skips the
        // format's comment header.
        QVERIFY(writePlotDat(d, "", 1).endsWith(spaced));
        // YAML writes the row as a flow list: each comma becomes ', ' and the line's newline moves
        // outside the brackets.
        QVERIFY(writePlotYaml(d, 1).contains("  - [" + QString(text).replace(",", ", ").chopped(1) + "]\n"));
    }

    void emptyTable()
    {
        // With no columns, CSV still writes an empty header line and the whitespace format writes
        // a lone '#' header.
        QCOMPARE(writePlotCsv(PlotData()), QString("\n"));
        QCOMPARE(writePlotDat(PlotData(), QString()), QString("#\n"));
    }

    // Written and read back, a table equals the original at 8 significant digits,
    // infinities and NaN included; names come back unless they break the format.
    void roundTrip()
    {
        PlotData d;
        d.setColumnNames({"Step", "v_a", "c_t[1]"});
        // The rows cover a tiny normal value, a subnormal (1e-310), a large exponent, both
        // infinities, NaN and negative zero.
        const double values[][3] = {{0, 1.234567891234, -3e-300},
                                    {100, -98765.4321987, 6.02214076e23},
                                    {200, INFINITY, NAN},
                                    {300, -INFINITY, 1e-310},
                                    {400, 0.1 + 0.2, -0.0}};
        for (const auto &r : values)
            d.appendRow({r[0], r[1], r[2]});
        for (int format = 0; format < 3; ++format) {
            QString error;
            const PlotData back = format == 0   ? parsePlotCsv(writePlotCsv(d), &error)
                                  : format == 1 ? parsePlotWhitespace(writePlotDat(d, "test"), &error)
                                                : parsePlotYaml(writePlotYaml(d), &error);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QCOMPARE(back.names, d.names);
            QCOMPARE(back.columns.size(), d.columns.size());
            for (std::size_t c = 0; c < d.columns.size(); ++c) {
                QCOMPARE(back.columns[c].size(), d.columns[c].size());
                for (std::size_t r = 0; r < d.columns[c].size(); ++r)
                    QVERIFY2(sameAt8Digits(back.columns[c][r], d.columns[c][r]),
                             qPrintable(QString("format %1 column %2 row %3").arg(format).arg(c).arg(r)));
            }
        }
    }

    // Names are written unchanged; names that break a format come back generic.
    void awkwardNames()
    {
        PlotData d;
        d.setColumnNames({"a,b", "c"});
        d.appendRow({1, 2});
        QString error;
        // The comma inside 'a,b' makes the header three fields against two values per row. The CSV
        // reader therefore finds no data and says so.
        QVERIFY(parsePlotCsv(writePlotCsv(d), &error).columns.empty());
        QCOMPARE(error, QString("no CSV data found"));
        // The YAML reader still returns a table, but with generic names in place of the written
        // ones.
        QCOMPARE(parsePlotYaml(writePlotYaml(d), &error).names, QStringList({"column1", "column2"}));

        // All-number names make the CSV header read as a data row. The names come back generic,
        // and the header's 1 becomes the first value of column 0, ahead of the row's 3.
        d.setColumnNames({"1", "2"});
        d.appendRow({3, 4});
        const PlotData csv = parsePlotCsv(writePlotCsv(d), &error);
        QCOMPARE(csv.names, QStringList({"column1", "column2"}));
        QCOMPARE(csv.columns[0], std::vector<double>({1, 3}));

        // A space inside a name splits it into two fields in the whitespace header, so that reader
        // falls back to generic names.
        d.setColumnNames({"Step", "my temp"});
        d.appendRow({3, 4});
        QCOMPARE(parsePlotWhitespace(writePlotDat(d, ""), &error).names, QStringList({"column1", "column2"}));
    }
};

QTEST_APPLESS_MAIN(TstPlotWriters)
#include "tst_plotwriters.moc"
