// The engine's output fixes, read back by the data import: every file that fix
// ave/time and fix print write is read by loadPlotData or loadPlotBlockData.
#include "plotdata/blockaverage.h"
#include "plotdata/plotblockdata.h"
#include "plotdata/plotreaders.h"
#include "tests/support/ljmelt.h"
#include "testsupport.h"
#include "varnok.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

namespace {

// Owns one engine instance opened without MPI and closes it on destruction; copying is deleted so
// the handle is closed once.
struct Engine {
    Engine()
    {
        // argv holds pointers into these byte arrays, so the list must stay alive until the open
        // call returns.
        QByteArrayList words = {"VARNOK-GUI", "-log", "none"};
        std::vector<char *> argv;
        for (auto &w : words) argv.push_back(w.data());
        h = varnok_open_no_mpi(int(argv.size()), argv.data(), nullptr);
    }
    ~Engine() { varnok_close(h); }
    Engine(const Engine &) = delete;
    Engine &operator=(const Engine &) = delete;
    // Runs the text; the engine's error message, empty when none.
    QString run(const QString &text)
    {
        // The text is passed in the local 8-bit encoding. The message is fetched into a 1024-byte
        // buffer only when the engine reports an error.
        varnok_commands_string(h, text.toLocal8Bit().constData());
        char buf[1024];
        if (!varnok_has_error(h)) return {};
        varnok_get_last_error_message(h, buf, sizeof buf);
        return QString::fromLocal8Bit(buf);
    }
    void *h = nullptr;
};

QString fixtures()
{
    return vgtest::fixturePath(QStringLiteral("plotdata/fixtures"));
}

QString readText(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

std::vector<double> column(const QString &path, int index)
{
    QString error;
    const PlotData d = loadPlotData(path, &error);
    // An empty vector comes back when loading fails or the column does not exist, so the
    // comparisons that follow fail instead of indexing out of range.
    if (!error.isEmpty() || index >= int(d.columns.size())) return {};
    return d.columns[std::size_t(index)];
}

// A small system whose step counter drives the variables, so averages are exact.
const QByteArray SYSTEM = vgtest::ljMeltInput(
    vgtest::ljMeltCube(2, QByteArray(),
                       "fix nve all nve\nthermo 0\nvariable s equal step\nvariable d equal 2*step\n"
                       "compute t all temp\ncompute ke all ke/atom\n",
                       QByteArray()));

} // namespace

class TstEngineOutput : public QObject
{
    Q_OBJECT

    QTemporaryDir out;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(out.isValid());
        Engine e;
        QVERIFY(e.h);
        // The engine writes beside the working folder: no quoting of paths with blanks.
        const QString old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(out.path()));
        const QString err = e.run(QStringLiteral("include \"%1\"\n").arg(fixtures() + "/engine_output.in"));
        e.run(QStringLiteral("clear\n")); // closes the files
        // The old folder is restored before the error check, so a failing script does not leave
        // later tests in the temporary folder.
        QDir::setCurrent(old);
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Regenerating the committed files: VG_REGEN_FIXTURES=1 tst_engineoutput
        if (qEnvironmentVariableIsSet("VG_REGEN_FIXTURES"))
            for (const QString &name : QDir(out.path()).entryList(QDir::Files)) {
                // Existing fixtures are removed first because QFile::copy does not overwrite.
                QFile::remove(fixtures() + "/" + name);
                QVERIFY(QFile::copy(out.filePath(name), fixtures() + "/" + name));
            }
    }

    void blockFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("fixId");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("headerNames");
        QTest::addColumn<int>("blocks");
        QTest::addColumn<int>("rows");
        const QStringList temp{"Row", "c_t", "c_r"};
        // Columns hold the file, the expected kind, the fix ID (empty for the YAML and generic
        // files), the column names, the per-block header names, the block count and the rows per
        // block.
        QTest::newRow("ave/time vector") << "avetime_vector.dat" << int(AveFileKind::AveTime) << "avv" << temp
                                         << QStringList() << 3 << 6;
        QTest::newRow("ave/time vector yaml") << "avetime_vector.yaml" << int(AveFileKind::AveTime) << ""
                                              << temp << QStringList() << 3 << 6;
        QTest::newRow("histogram") << "histo.dat" << int(AveFileKind::AveHisto) << "hi"
                                   << QStringList{"Bin", "Coord", "Count", "Count/Total"}
                                   << QStringList{"Total-counts", "Missing-counts", "Min-value", "Max-value"} << 4 << 4;
        QTest::newRow("correlate") << "correlate.dat" << int(AveFileKind::AveCorrelate) << "co"
                                   << QStringList{"Index", "TimeDelta", "Ncount", "c_t*c_t"} << QStringList() << 4 << 4;
        QTest::newRow("correlate/long") << "correlate_long.dat" << int(AveFileKind::AveCorrelateLong) << "cl"
                                        << QStringList{"Time", "c_t*c_t"} << QStringList() << 4 << 3;
        QTest::newRow("chunk") << "chunk.dat" << int(AveFileKind::AveChunk) << "ch"
                               << QStringList{"Chunk", "Coord1", "Ncount", "density/number"}
                               << QStringList{"Total-count"} << 4 << 3;
        QTest::newRow("generic") << "generic.dat" << int(AveFileKind::Generic) << ""
                                 << QStringList{"Row", "PotEng", "KinEng"} << QStringList{"Temp", "Press"} << 4 << 2;
    }
    // Both the fresh output and the committed copy read with the same structure.
    void blockFiles()
    {
        QFETCH(QString, file);
        QFETCH(int, kind);
        QFETCH(QString, fixId);
        QFETCH(QStringList, names);
        QFETCH(QStringList, headerNames);
        QFETCH(int, blocks);
        QFETCH(int, rows);
        // Checking the committed copy alongside the fresh output makes any change in the engine's
        // file format show up here.
        for (const QString &dir : {out.path(), fixtures()}) {
            QString error;
            const PlotBlockData d = loadPlotBlockData(dir + "/" + file, &error);
            QVERIFY2(error.isEmpty(), qPrintable(dir + ": " + error));
            QCOMPARE(int(d.kind), kind);
            QCOMPARE(d.fixId, fixId);
            QCOMPARE(d.headerNames, headerNames);
            QCOMPARE(int(d.blocks.size()), blocks);
            for (const PlotDataBlock &b : d.blocks) {
                QCOMPARE(b.data.names, names);
                QCOMPARE(int(b.data.columns.front().size()), rows);
                QCOMPARE(b.header.size(), std::size_t(headerNames.size()));
            }
            // Each file's final block must be stamped at step 60, and every kind must yield at
            // least one default y column.
            QCOMPARE(d.blocks.back().timestep, qint64(60));
            const AveImportDefaults def = aveImportDefaults(d);
            QVERIFY(!def.y.isEmpty());
        }
    }

    void plainFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<int>("rows");
        QTest::newRow("ave/time scalar") << "avetime_scalar.dat" << QStringList{"TimeStep", "c_t", "v_e", "c_t[1]"} << 3;
        QTest::newRow("ave/time scalar yaml") << "avetime_scalar.yaml" << QStringList{"TimeStep", "c_t", "v_e"} << 3;
        QTest::newRow("columns") << "columns.dat" << QStringList{"Step", "Temp", "PotEng"} << 7;
        QTest::newRow("csv") << "thermo.csv" << QStringList{"Step", "Temp", "PotEng"} << 7;
        QTest::newRow("key-value yaml") << "thermo_kv.yaml" << QStringList{"Step", "Temp", "PotEng"} << 7;
    }
    void plainFiles()
    {
        QFETCH(QString, file);
        QFETCH(QStringList, names);
        QFETCH(int, rows);
        for (const QString &dir : {out.path(), fixtures()}) {
            QString error;
            const PlotData d = loadPlotData(dir + "/" + file, &error);
            QVERIFY2(error.isEmpty(), qPrintable(dir + ": " + error));
            QCOMPARE(d.names, names);
            QCOMPARE(int(d.columns.front().size()), rows);
            // The first column is the step, and it ends at 60, like the block files.
            QCOMPARE(d.columns.front().back(), 60.0);
            // a plain table is no block file
            QVERIFY(loadPlotBlockData(dir + "/" + file, &error).blocks.empty());
        }
    }

    // Nrepeat samples Nevery apart end at each multiple of Nfreq; off keeps the last
    // sample; running and window average the outputs over time.
    void aveTimeAverages()
    {
        QTemporaryDir dir;
        Engine e;
        const QString err = e.run(QString(SYSTEM) + QStringLiteral(
            "fix a all ave/time 5 4 20 v_s v_d off 2 file '%1/a.dat'\n"
            "fix r all ave/time 10 1 10 v_s ave running file '%1/r.dat'\n"
            "fix w all ave/time 10 1 10 v_s ave window 2 file '%1/w.dat' format ' %.3f'\n"
            "run 40\nrun 0\n").arg(dir.path()));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        QCOMPARE(column(dir.filePath("a.dat"), 0), std::vector<double>({20, 40}));
        // Samples are taken every 5 steps, four per output, ending at multiples of 20: steps 5 to
        // 20 average 12.5, and steps 25 to 40 average 32.5.
        QCOMPARE(column(dir.filePath("a.dat"), 1), std::vector<double>({12.5, 32.5}));
        // With off 2, column 2 (v_d) keeps its last sample, 2 × 20 = 40 and 2 × 40 = 80, instead
        // of an average.
        QCOMPARE(column(dir.filePath("a.dat"), 2), std::vector<double>({40, 80}));
        // The running average of the step sampled every 10 steps is 0, then (0+10)/2 = 5, then
        // (0+10+20)/3 = 10, and so on.
        QCOMPARE(column(dir.filePath("r.dat"), 1), std::vector<double>({0, 5, 10, 15, 20}));
        // A window of 2 gives 0 for the first output alone, then (0+10)/2 = 5, (10+20)/2 = 15, 25
        // and 35.
        QCOMPARE(column(dir.filePath("w.dat"), 1), std::vector<double>({0, 5, 15, 25, 35}));
        // The format ' %.3f' applies only to values, while the step is written as a plain integer.
        QVERIFY(readText(dir.filePath("w.dat")).contains("\n40 35.000\n"));
    }

    void aveTimeRefusals_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("message");
        const QString f = QStringLiteral("fix a all ave/time ");
        // 10 is not a multiple of 3.
        QTest::newRow("Nfreq") << f + "3 1 10 v_s" << "Nfreq must be a multiple of Nevery";
        QTest::newRow("repeats") << f + "5 3 10 v_s" << "Nfreq must be a multiple of Nevery";
        QTest::newRow("no values") << f + "5 1 10 mode vector" << "no values";
        QTest::newRow("unknown compute") << f + "5 1 10 c_nope" << "Compute ID nope";
        // c_ke is a per-atom compute, so it gives no global scalar.
        QTest::newRow("per-atom") << f + "5 1 10 c_ke" << "does not calculate a global scalar";
        QTest::newRow("index range") << f + "5 1 10 c_t[7]" << "out-of-range";
        QTest::newRow("variable as vector") << f + "5 1 10 c_t v_s mode vector" << "not equal-style";
        QTest::newRow("scalar as vector") << f + "5 1 10 c_t[1] mode vector" << "global array";
        QTest::newRow("off range") << f + "5 1 10 v_s off 2" << "off column";
        QTest::newRow("keyword") << f + "5 1 10 v_s every 2" << "keyword every";
        // All three formats must be refused: a text conversion, two conversions, and %n, which
        // stores into memory instead of printing.
        QTest::newRow("format text") << f + "5 1 10 v_s format %s" << "Illegal fix ave/time format";
        QTest::newRow("format two") << f + "5 1 10 v_s format '%g %g'" << "Illegal fix ave/time format";
        QTest::newRow("format store") << f + "5 1 10 v_s format '%g%n'" << "Illegal fix ave/time format";
        QTest::newRow("print N") << "fix p all print 0 hello" << "positive integer";
        // A folder cannot be opened as a print file.
        QTest::newRow("print folder") << "fix p all print 1 hello file /" << "Cannot open fix print file";
    }
    // Bad arguments are errors, and a printf format can never take another conversion.
    void aveTimeRefusals()
    {
        QFETCH(QString, command);
        QFETCH(QString, message);
        Engine e;
        // SYSTEM runs first so that the computes and variables named in the command exist.
        const QString err = e.run(QString(SYSTEM) + command + "\n");
        QVERIFY2(err.contains(message), qPrintable(err));
    }

    // Title, append, one line per step even where two runs meet, a replaced fix
    // starts its file anew.
    void printFiles()
    {
        QTemporaryDir dir;
        Engine e;
        QString err = e.run(QString(SYSTEM) + QStringLiteral(
            "fix p all print 10 'step $(step)' screen no file '%1/p.txt'\n"
            "fix q all print 5 '$(step)' screen no append '%1/q.txt'\n"
            "run 10\nrun 10\nunfix q\n"
            "fix q all print 5 '$(step)' screen no append '%1/q.txt' title '# again'\nrun 5\n").arg(dir.path()));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // p prints every 10 steps over two runs of 10, which gives steps 0, 10 and 20; step 10
        // appears once although it ends one run and starts the next.
        QCOMPARE(readText(dir.filePath("p.txt")), QString("# Fix print output for fix p\nstep 0\nstep 10\nstep 20\n"));
        // q appends and has no title at first. The second q, created after unfix, writes its title
        // and starts again at step 20.
        QCOMPARE(readText(dir.filePath("q.txt")), QString("0\n5\n10\n15\n20\n# again\n20\n25\n"));
        err = e.run(QStringLiteral("fix p all print 10 'new' screen no file '%1/p.txt'\n").arg(dir.path()));
        QVERIFY2(err.isEmpty(), qPrintable(err));
        // Defining fix p again restarts p.txt with just its title, before any step is printed.
        QCOMPARE(readText(dir.filePath("p.txt")), QString("# Fix print output for fix p\n"));
    }
};

VG_TEST_MAIN_CORE(TstEngineOutput)
#include "tst_engineoutput.moc"
