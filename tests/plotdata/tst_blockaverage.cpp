// Block averaging against numpy, the small cases of the rules, and the import defaults.
#include "plotdata/blockaverage.h"
#include "plotdata/plotreaders.h"
#include "testsupport.h"

#include <QtTest>
#include <cmath>

// Registers PlotBlockData with Qt's meta-type system so that QTest data columns can hold it.
Q_DECLARE_METATYPE(PlotBlockData)

namespace {
// Blocks of one column "v", one row per value.
PlotBlockData blocksOf(const std::vector<std::vector<double>> &values)
{
    // Every block gets the single column v with one row per value, and the kind is AveTime.
    PlotBlockData d;
    d.kind = AveFileKind::AveTime;
    for (const auto &block : values) {
        PlotDataBlock b;
        b.data.setColumnNames({"v"});
        for (double v : block)
            b.data.appendRow({v});
        d.blocks.push_back(b);
    }
    return d;
}

// Builds `copies` identical blocks with the given names and rows, so the tests can vary only the
// kind and the names that steer the import defaults.
PlotBlockData withNames(AveFileKind kind, const QStringList &names, const std::vector<std::vector<double>> &rows,
                        int copies = 1)
{
    PlotBlockData d;
    d.kind = kind;
    for (int k = 0; k < copies; ++k) {
        PlotDataBlock b;
        b.data.setColumnNames(names);
        for (const auto &r : rows)
            b.data.appendRow(r);
        d.blocks.push_back(b);
    }
    return d;
}
} // namespace

class TstBlockAverage : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Reference values from gen_blockaverage.py (numpy: mean, std with ddof=1,
    // std/sqrt(n), max - mean, mean - min).
    void againstNumpy()
    {
        QString error;
        const PlotBlockData d = loadPlotBlockData(vgtest::fixturePath("plotdata/fixtures/blocks_random.dat"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        const PlotData ref = loadPlotData(vgtest::fixturePath("plotdata/fixtures/blocks_random_ref.txt"), &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(ref.columns.size(), std::size_t(7));
        // Ranges 0..99 and 99..0 both cover all seven blocks, so the bounds may come in either
        // order and are clamped; 0..6 covers them exactly.
        const BlockAverage sd = averageBlocks(d, 0, 99, BlockErrorType::StdDev);
        const BlockAverage se = averageBlocks(d, 99, 0, BlockErrorType::StdErr);
        const BlockAverage mm = averageBlocks(d, 0, 6, BlockErrorType::MinMax);
        QCOMPARE(sd.used, 7);
        QCOMPARE(sd.mean.names, QStringList({"Row", "a", "b", "c"}));
        // StdDev fills only errUpper and leaves errLower empty.
        QVERIFY(sd.errLower.empty());
        // The tolerance is relative, 1e-12 of the reference, and becomes absolute for references
        // under 1 in size.
        const auto near = [](double a, double b) { return std::fabs(a - b) <= 1e-12 * std::max(1.0, std::fabs(b)); };
        QCOMPARE(ref.columns[0].size(), std::size_t(15));
        for (std::size_t k = 0; k < ref.columns[0].size(); ++k) {
            // Each reference row names a column and a row, then gives the mean, std, std/sqrt(n),
            // max minus mean and mean minus min for that cell.
            const std::size_t c = std::size_t(ref.columns[0][k]), r = std::size_t(ref.columns[1][k]);
            QVERIFY(near(sd.mean.columns[c][r], ref.columns[2][k]));
            QVERIFY(near(sd.errUpper[c][r], ref.columns[3][k]));
            QVERIFY(near(se.errUpper[c][r], ref.columns[4][k]));
            QVERIFY(near(mm.errUpper[c][r], ref.columns[5][k]));
            QVERIFY(near(mm.errLower[c][r], ref.columns[6][k]));
        }
    }

    void smallCases()
    {
        // Blocks 1 and 3 give mean 2 and sample deviation sqrt(((1-2)² + (3-2)²)/1) = sqrt 2; the
        // standard error is sqrt 2 / sqrt 2 = 1.
        BlockAverage a = averageBlocks(blocksOf({{1}, {3}}), 0, 1, BlockErrorType::StdDev);
        QCOMPARE(a.mean.columns[0][0], 2.0);
        QCOMPARE(a.errUpper[0][0], std::sqrt(2.0));
        QCOMPARE(averageBlocks(blocksOf({{1}, {3}}), 0, 1, BlockErrorType::StdErr).errUpper[0][0], 1.0);
        // Blocks 1, 2 and 6 give mean 3, an upper error of 6 - 3 = 3 and a lower error of 3 - 1 =
        // 2.
        a = averageBlocks(blocksOf({{1}, {2}, {6}}), 0, 2, BlockErrorType::MinMax);
        QCOMPARE(a.mean.columns[0][0], 3.0);
        QCOMPARE(a.errUpper[0][0], 3.0);
        QCOMPARE(a.errLower[0][0], 2.0);
        // clamped range in either order
        a = averageBlocks(blocksOf({{0}, {0}, {4}, {8}}), 5, 2, BlockErrorType::None);
        QCOMPARE(a.used, 2);
        QCOMPARE(a.mean.columns[0][0], 6.0);
        QVERIFY(a.errUpper.empty());
        // -3..-1 clamps to block 0 alone, and a single block gives no spread.
        a = averageBlocks(blocksOf({{5}, {7}}), -3, -1, BlockErrorType::StdDev);
        QCOMPARE(a.used, 1);
        QCOMPARE(a.mean.columns[0][0], 5.0);
        QVERIFY(a.errUpper.empty()); // one block: no errors
        // shapes: the block at the larger index decides
        a = averageBlocks(blocksOf({{1, 1}, {2}, {3, 3}}), 0, 2, BlockErrorType::None);
        QCOMPARE(a.used, 2);
        QCOMPARE(a.dropped, 1);
        // Here the last block has one row, so both two-row blocks are dropped.
        a = averageBlocks(blocksOf({{1, 1}, {3, 3}, {2}}), 0, 2, BlockErrorType::None);
        QCOMPARE(a.used, 1);
        QCOMPARE(a.dropped, 2);
        QCOMPARE(averageBlocks(PlotBlockData(), 0, 3, BlockErrorType::MinMax).used, 0);
        QCOMPARE(blockErrorTypeName(BlockErrorType::StdErr), QString("standard error of the mean"));
        // An error type outside the enum is named "none".
        QCOMPARE(blockErrorTypeName(BlockErrorType(9)), QString("none"));
    }

    void single()
    {
        const PlotBlockData d = blocksOf({{1}, {2}});
        // The index is clamped: -1 picks the first block and 7 picks the last.
        QCOMPARE(singleBlock(d, -1).columns[0][0], 1.0);
        QCOMPARE(singleBlock(d, 7).columns[0][0], 2.0);
        QVERIFY(singleBlock(PlotBlockData(), 0).columns.empty());
    }

    void importDefaults_data()
    {
        QTest::addColumn<PlotBlockData>("data");
        QTest::addColumn<bool>("average");
        QTest::addColumn<int>("x");
        QTest::addColumn<QList<int>>("y");
        QTest::newRow("chunk one coordinate")
            << withNames(AveFileKind::AveChunk, {"Chunk", "Coord1", "Ncount", "density/number"}, {{1, 0.5, 3, 1}, {2, 1.5, 3, 2}})
            << true << 1 << QList<int>{2, 3};
        QTest::newRow("chunk two varying")
            << withNames(AveFileKind::AveChunk, {"Chunk", "Coord1", "Coord2", "Ncount"}, {{1, 0.5, 0.1, 3}, {2, 1.5, 0.2, 3}})
            << false << 0 << QList<int>{1, 2, 3};
        QTest::newRow("chunk only skipped columns")
            << withNames(AveFileKind::AveChunk, {"Chunk", "Coord1"}, {{1, 0.5}, {2, 1.5}}) << true << 1 << QList<int>{0};
        QTest::newRow("histogram") << withNames(AveFileKind::AveHisto, {"Bin", "Coord", "Count", "Count/Total"}, {{1, 0, 2, 0.5}})
                                   << true << 1 << QList<int>{3};
        QTest::newRow("correlate single block")
            << withNames(AveFileKind::AveCorrelate, {"Index", "TimeDelta", "Ncount", "v_a*v_a"}, {{1, 0, 1, 2}}) << true << 1
            << QList<int>{3};
        QTest::newRow("time") << withNames(AveFileKind::AveTime, {"Row", "a", "b"}, {{1, 2, 3}}) << false << 0 << QList<int>{1, 2};
        QTest::newRow("long") << withNames(AveFileKind::AveCorrelateLong, {"a", "Time"}, {{1, 2}}) << false << 1 << QList<int>{0};
        QTest::newRow("no names") << PlotBlockData() << false << 0 << QList<int>{};
    }
    void importDefaults()
    {
        QFETCH(PlotBlockData, data);
        QFETCH(bool, average);
        QFETCH(int, x);
        QFETCH(QList<int>, y);
        // x and y are column indexes picked for plotting, and average says whether blocks are
        // averaged by default.
        const AveImportDefaults d = aveImportDefaults(data);
        QCOMPARE(d.average, average);
        QCOMPARE(d.x, x);
        QCOMPARE(d.y, y);
    }

    // Correlation files whose sample count grows from block to block already hold the
    // running average: no averaging then.
    void correlateRunningCounts()
    {
        // Three copies with Ncount 1, 2 and 3 grow from block to block, so averaging is off; after
        // the change the counts 1, 2, 2 stop growing and averaging comes back.
        PlotBlockData d = withNames(AveFileKind::AveCorrelate, {"Index", "TimeDelta", "Ncount", "c"}, {{1, 0, 1, 2}}, 3);
        for (int b = 0; b < 3; ++b)
            d.blocks[std::size_t(b)].data.columns[2][0] = b + 1;
        QVERIFY(!aveImportDefaults(d).average);
        d.blocks[2].data.columns[2][0] = 2;
        QVERIFY(aveImportDefaults(d).average);
    }
};

VG_TEST_MAIN_CORE(TstBlockAverage)
#include "tst_blockaverage.moc"
