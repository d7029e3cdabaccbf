// Block files: the whitespace and YAML block readers, kinds, fix IDs, header names,
// and damaged copies of files the engine wrote.
#include "plotdata/plotblockdata.h"
#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Returns an empty array when the file cannot be opened; the callers check for emptiness, or for
// the text they need, before using it.
QByteArray fixture(const QString &name)
{
    QFile f(vgtest::fixturePath("plotdata/fixtures/" + name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Three comment lines: a title holding the ID "avg", then a line naming the block line's fields,
// then the names of the row columns.
const char *const AVE = "# Time-averaged data for fix avg\n# TimeStep Number-of-rows\n# Row a b\n";
} // namespace

class TstPlotBlockData : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;

    // Writes into the directory shared by all tests of this object and returns the path, or an
    // empty string if the file could not be opened; the file is closed when f leaves scope, before
    // anything reads it. Reusing a name overwrites the earlier file.
    QString write(const QString &name, const QByteArray &bytes)
    {
        QFile f(dir.filePath(name));
        if (!f.open(QIODevice::WriteOnly)) return QString();
        f.write(bytes);
        return f.fileName();
    }

private Q_SLOTS:
    void aveTimeBlock()
    {
        QString error;
        // "1000 3" is the block line: timestep 1000, then three rows.
        const PlotBlockData d = parseAveBlocks(QString(AVE) + "1000 3\n1 0.5 2\n2 0.6 3\n3 0.7 4\n", &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(d.kind, AveFileKind::AveTime);
        QCOMPARE(d.fixId, QString("avg"));
        // The block line has nothing after its row count, so there are no header values to name.
        QVERIFY(d.headerNames.isEmpty());
        QCOMPARE(d.blocks.size(), std::size_t(1));
        QCOMPARE(d.blocks[0].timestep, qint64(1000));
        QCOMPARE(d.blocks[0].data.names, QStringList({"Row", "a", "b"}));
        QCOMPARE(d.blocks[0].data.columns[2], std::vector<double>({2, 3, 4}));
    }

    void rowCountRules()
    {
        // the third row is read again as a possible block line: 0.5 is no row count
        PlotBlockData d = parseAveBlocks(QString(AVE) + "1000 2\n1 0.5 2\n2 0.6 3\n3 0.5 4\n", nullptr);
        // With a count of 2, rows 1 and 2 form the block; the parse keeps that one block at two
        // rows even though the third line opens none.
        QCOMPARE(d.blocks.size(), std::size_t(1));
        QCOMPARE(d.blocks[0].data.columns[0].size(), std::size_t(2));
        // ... while 3 4 5 opens a block with timestep 3, four rows and the header value 5
        d = parseAveBlocks(QString(AVE) + "1000 2\n1 0.5 2\n2 0.6 3\n3 4 5\n1 1 1\n", nullptr);
        // The rows following "3 4 5" become a second block, which the parse keeps although fewer
        // than four rows follow.
        QCOMPARE(d.blocks.size(), std::size_t(2));
        QCOMPARE(d.blocks[1].timestep, qint64(3));
        QCOMPARE(d.blocks[1].header, std::vector<double>({5}));
        QString error;
        // A single row numbered 2 under a block line that promises three is refused as a whole,
        // with this exact message.
        QVERIFY(parseAveBlocks(QString(AVE) + "1000 3\n2 0.5 2\n", &error).blocks.empty());
        QCOMPARE(error, QString("not block-structured data"));
        // A zero, fractional, very large, not-a-number or negative row count each leave no block.
        for (const char *count : {"0", "2.5", "1e9", "nan", "-1"}) {
            d = parseAveBlocks(QString("1000 %1\n1 2 3\n").arg(count), &error);
            QVERIFY2(d.blocks.empty(), count);
        }
        // a timestep beyond the 64-bit range is no block line either
        QVERIFY(parseAveBlocks("1e300 1\n1 2\n", nullptr).blocks.empty());
        QVERIFY(parseAveBlocks("inf 1\n1 2\n", nullptr).blocks.empty());
        // No line here qualifies as a block line, since none has an integral second field; this
        // gives a different message from a file that starts as block data and then breaks.
        QVERIFY(parseAveBlocks("1 2.5\n2 3.25\n3 4.125\n", &error).blocks.empty());
        QCOMPARE(error, QString("no block-structured data found"));
    }

    void headerNames()
    {
        // Header names are taken from the comment line after its first two names, which belong to
        // the timestep and the count: four values, named p to s.
        PlotBlockData d = parseAveBlocks("# t n p q r s\n100 2 1 2 3 4\n1 5\n2 6\n", nullptr);
        QCOMPARE(d.headerNames, QStringList({"p", "q", "r", "s"}));
        // Without such a comment line, the header values are named value1 upward, counting from 1.
        d = parseAveBlocks("100 2 1 2 3 4\n1 5\n2 6\n", nullptr);
        QCOMPARE(d.headerNames, QStringList({"value1", "value2", "value3", "value4"}));
    }

    void kindsByShape()
    {
        // The same block line with four header values reads as a histogram when its rows have four
        // fields and as generic data when they have five.
        QCOMPARE(parseAveBlocks("100 1 1 2 3 4\n1 2 3 4\n", nullptr).kind, AveFileKind::AveHisto);
        QCOMPARE(parseAveBlocks("100 1 1 2 3 4\n1 2 3 4 5\n", nullptr).kind, AveFileKind::Generic);
        // A second column that is evenly spaced, 0, 10, 20, reads as correlate data; 0, 10, 21
        // falls back to ave/time.
        QCOMPARE(parseAveBlocks("100 3\n1 0 5 1 1\n2 10 5 1 1\n3 20 5 1 1\n", nullptr).kind, AveFileKind::AveCorrelate);
        QCOMPARE(parseAveBlocks("100 3\n1 0 5 1 1\n2 10 5 1 1\n3 21 5 1 1\n", nullptr).kind, AveFileKind::AveTime);
        // "# Timestep:" lines open the blocks; the three-field row is not counted in the first
        // block, which keeps its two two-field rows.
        const PlotBlockData t = parseAveBlocks("# Timestep: 5\n0.1 2\n0.2 3\n0.3 3 3\n# Timestep: 10\n0.1 4\n", nullptr);
        QCOMPARE(t.kind, AveFileKind::AveCorrelateLong);
        QCOMPARE(t.blocks.size(), std::size_t(2));
        QCOMPARE(t.blocks[0].data.columns[0].size(), std::size_t(2));
        QCOMPARE(t.blocks[1].timestep, qint64(10));
        QVERIFY(!looksLikeAveBlocks("1 2\n3 4\n"));
        QVERIFY(looksLikeAveBlocks(QString(AVE) + "1000 1\n1 0.5 2\n"));
        QCOMPARE(aveFileKindName(AveFileKind::AveChunk), QString("fix ave/chunk"));
        // A kind value outside the enum falls back to the generic name.
        QCOMPARE(aveFileKindName(AveFileKind(42)), QString("generic block data"));
    }

    void yamlBlocks()
    {
        QString error;
        // Only [1, 2] and [3, 4] become rows: Row is generated as 1, 2, and [5] and [x, 1] add
        // none. Only one keyword is given, so the second value column gets the name column3, its
        // position with Row counted first.
        const PlotBlockData d = parseAveBlocksYaml("- [9, 9]\nkeywords: ['a']\ndata:\n  1000:\n  - [1, 2]\n  - [3, 4]\n"
                                                   "  - [5]\n  - [x, 1]\n  2000:\n  - [5, 6]\n...\n", &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(d.kind, AveFileKind::AveTime);
        QCOMPARE(d.blocks.size(), std::size_t(2));
        QCOMPARE(d.blocks[0].data.names, QStringList({"Row", "a", "column3"}));
        QCOMPARE(d.blocks[0].data.columns[0], std::vector<double>({1, 2}));
        QCOMPARE(d.blocks[1].timestep, qint64(2000));
        // A data list that is not keyed by timestep yields no blocks and the YAML message.
        QVERIFY(parseAveBlocksYaml("keywords: [a]\ndata:\n- [1]\n", &error).blocks.empty());
        QCOMPARE(error, QString("no block-structured YAML data found"));
        // A timestep key beyond the 64-bit range gives no block.
        QVERIFY(parseAveBlocksYaml("99999999999999999999:\n- [1]\n", nullptr).blocks.empty());
    }

    // A leading byte-order mark hides neither the title (fix ID, kind) nor the YAML
    // keywords line of a file without a YAML suffix.
    void byteOrderMark()
    {
        // Every copy is written with a .txt suffix, so the YAML file is recognized only by its
        // contents.
        for (const char *name : {"avetime_vector.dat", "histo.dat", "avetime_vector.yaml"}) {
            const QByteArray bytes = fixture(name);
            QVERIFY(!bytes.isEmpty());
            QString plainError, markError;
            const PlotBlockData plain = loadPlotBlockData(write(QString("plain-%1.txt").arg(name), bytes), &plainError);
            // The marked copy is the same bytes behind the UTF-8 byte-order mark.
            const PlotBlockData marked = loadPlotBlockData(write(QString("bom-%1.txt").arg(name), "\xEF\xBB\xBF" + bytes), &markError);
            QVERIFY2(!plain.blocks.empty(), name);
            // The error text has to match too, not only the blocks.
            QCOMPARE(markError, plainError);
            QCOMPARE(marked.fixId, plain.fixId);
            QCOMPARE(marked.kind, plain.kind);
            QCOMPARE(marked.headerNames, plain.headerNames);
            QCOMPARE(marked.blocks.size(), plain.blocks.size());
            QCOMPARE(marked.blocks.front().data.names, plain.blocks.front().data.names);
        }
        // A mark directly before the title line still yields the ID "avg".
        QCOMPARE(loadPlotBlockData(write("t.dat", QByteArray("\xEF\xBB\xBF") + AVE + "1000 1\n1 2 3\n"), nullptr).fixId,
                 QString("avg"));
    }

    // "\n", "\r\n" and a lone "\r" each end a line in the block readers, read whole or
    // line by line.
    void lineEnds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("text");
        // One file of each reader: ave/time blocks after the AVE header, blocks opened by "#
        // Timestep:" lines, and YAML in a .txt file.
        const QList<QPair<QString, QByteArray>> files = {
            {"b.dat",
             QByteArray(AVE)
                 + "1000 3\n1 0.5 2\n2 0.6 3\n3 0.7 4\n2000 3\n1 1.5 5\n2 1.6 6\n3 1.7 7\n"},
            {"c.dat",
             "# Timestep: 1000\n1 0.5 2\n2 0.6 3\n3 0.7 4\n# Timestep: 2000\n1 1.5 5\n2 1.6 6\n3 "
             "1.7 7\n"},
            {"b.txt",
             "keywords: [a, b]\ndata:\n  1000:\n  - [0.5, 2]\n  - [0.6, 3]\n  - [0.7, 4]\n"
             "  2000:\n  - [1.5, 5]\n  - [1.6, 6]\n  - [1.7, 7]\n"},
        };
        // "mixed" cycles through its three ends in turn: the first newline becomes "\r", the
        // second "\n", the third "\r\n", the fourth "\r" again.
        const QList<QPair<const char *, QList<QByteArray>>> styles = {
            {"LF", {"\n"}}, {"CRLF", {"\r\n"}}, {"CR", {"\r"}}, {"mixed", {"\r", "\n", "\r\n"}}};
        for (const auto &[name, text] : files) {
            for (const auto &[style, ends] : styles) {
                QByteArray out;
                qsizetype i = 0;
                // Each "\n" of the text is replaced by the style's next end; i counts the newlines
                // replaced so far.
                for (const char c : text)
                    out += c == '\n' ? ends[i++ % ends.size()] : QByteArray(1, c);
                // The style goes in front of the file name so each row writes its own file and
                // keeps the suffix that chooses the reader.
                QTest::newRow(qPrintable(name + " " + style)) << QString(style) + "-" + name << out;
            }
        }
    }
    void lineEnds()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, text);
        // The same bytes go to both readers: loaded from disk line by line, and decoded whole from
        // memory.
        const QString path = write(name, text);
        QString error;
        const PlotBlockData streamed = loadPlotBlockData(path, &error);
        const PlotBlockData whole = decodePlotBlockData(path, text, &error);
        QCOMPARE(error, QString());
        for (const PlotBlockData &d : {streamed, whole}) {
            QCOMPARE(d.blocks.size(), std::size_t(2));
            QCOMPARE(d.blocks[1].timestep, qint64(2000));
            for (const PlotDataBlock &b : d.blocks) {
                QCOMPARE(b.data.columns.size(), std::size_t(3));
                // Row is 1, 2, 3 in every block, including the YAML file, where it is generated.
                QCOMPARE(b.data.columns[0], std::vector<double>({1, 2, 3}));
            }
            // Column 2 of the second block is the second value column at step 2000.
            QCOMPARE(d.blocks[1].data.columns[2], std::vector<double>({5, 6, 7}));
        }
    }

    // Block files read line by line give the blocks of the same bytes read whole,
    // over several read chunks.
    void streamedEqualsWhole()
    {
        // Each fixture is repeated whole until the text passes 3 << 20, that is 3,145,728 bytes,
        // so reading line by line crosses several read chunks.
        for (const char *name : {"histo.dat", "avetime_vector.yaml", "correlate_long.dat"}) {
            const QByteArray one = fixture(name);
            QByteArray text = one;
            while (text.size() < (3 << 20))
                text += one;
            const QString path = write(QString("big-%1").arg(name), text);
            QString streamedError, wholeError;
            const PlotBlockData streamed = loadPlotBlockData(path, &streamedError);
            const PlotBlockData whole = decodePlotBlockData(path, text, &wholeError);
            QCOMPARE(streamedError, wholeError);
            QVERIFY2(whole.blocks.size() > 100, name);
            QCOMPARE(streamed.blocks.size(), whole.blocks.size());
            QCOMPARE(streamed.kind, whole.kind);
            QCOMPARE(streamed.fixId, whole.fixId);
            QCOMPARE(streamed.headerNames, whole.headerNames);
            for (std::size_t i = 0; i < whole.blocks.size(); ++i) {
                QCOMPARE(streamed.blocks[i].timestep, whole.blocks[i].timestep);
                QCOMPARE(streamed.blocks[i].data.names, whole.blocks[i].data.names);
                // QVERIFY on == compares the nested vectors in one step; any difference fails
                // without listing which value differs.
                QVERIFY(streamed.blocks[i].data.columns == whole.blocks[i].data.columns);
            }
        }
    }

    // Files the engine wrote, damaged: cut off, a wrong row count, a row number out
    // of sequence, rows of another width.
    void damagedEngineFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<int>("blocks"); // -1: refused
        // Row count of the last block read.
        QTest::addColumn<int>("lastRows");
        // The text is cut right after the last "\n3", so the row numbered 3 keeps only its number.
        QTest::newRow("cut off") << "avetime_vector.dat" << QByteArray("\n3 ") << QByteArray("\n3") << 3 << 2;
        // The last block line claims nine rows where four follow; all four blocks stay, the last
        // with its four rows.
        QTest::newRow("row count too high") << "histo.dat" << QByteArray("60 4 ") << QByteArray("60 9 ") << 4 << 4;
        // The last block line claims two rows where three follow; the last block keeps two.
        QTest::newRow("row count too low") << "chunk.dat" << QByteArray("60 3 ") << QByteArray("60 2 ") << 4 << 2;
        // A row numbered 3 where 2 belongs makes the reader refuse the whole file.
        QTest::newRow("row out of sequence") << "correlate.dat" << QByteArray("\n2 5 ") << QByteArray("\n3 5 ") << -1 << 0;
        // Row 2 gains an extra field, 7; the last block ends up with just one row.
        QTest::newRow("wider row") << "generic.dat" << QByteArray("\n2 ") << QByteArray("\n2 7 ") << 4 << 1;
        // The YAML text ends after the last "  60:" with an unclosed row, "[1".
        QTest::newRow("yaml cut off") << "avetime_vector.yaml" << QByteArray("  60:") << QByteArray("  60:\n  - [1") << 2 << 6;
    }
    void damagedEngineFiles()
    {
        QFETCH(QString, file);
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(int, blocks);
        QFETCH(int, lastRows);
        QByteArray text = fixture(file);
        QVERIFY(text.contains(from));
        // Damage is applied to the last occurrence of `from`: truncation right after the "\n3"
        // prefix it shares with `to`, YAML truncation followed by the rest of `to`, or otherwise a
        // replacement.
        if (file.startsWith("avetime_vector.dat")) text.truncate(text.lastIndexOf(from) + to.size());
        else if (file.endsWith(".yaml")) text.truncate(text.lastIndexOf(from) + from.size()), text += to.mid(from.size());
        else text.replace(text.lastIndexOf(from), from.size(), to);
        QString error;
        // The fixture's own name is kept so its suffix picks the same reader as for the undamaged
        // file.
        const PlotBlockData d = loadPlotBlockData(write(file, text), &error);
        if (blocks < 0) {
            QVERIFY(d.blocks.empty());
            QCOMPARE(error, QString("not block-structured data"));
            return;
        }
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(int(d.blocks.size()), blocks);
        // Column 0 gives the row count of the last block.
        QCOMPARE(int(d.blocks.back().data.columns.front().size()), lastRows);
    }
};

VG_TEST_MAIN_CORE(TstPlotBlockData)
#include "tst_plotblockdata.moc"
