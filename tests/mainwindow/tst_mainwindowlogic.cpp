// Window-free rules of the main window.
#include "mainwindow/mainwindowlogic.h"

#include "testsupport.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Each _data slot builds named rows that its matching slot fetches by column name, and every row
// checks one call of a window-free function against the expected value.
class TestMainWindowLogic : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so settings stored by one test cannot change the defaults
    // seen by the next.
    void init() { vgtest::clearSettings(); }

    void threadCount_data()
    {
        QTest::addColumn<int>("ideal");
        QTest::addColumn<QByteArray>("env");
        QTest::addColumn<bool>("envSet");
        QTest::addColumn<int>("expected");
        // Without an environment value the rows expect half the ideal count with integer division,
        // at least one, and at most 16: 8 gives 4, 1 gives 1, 33 gives 16, and 34 gives 17 capped
        // to 16.
        QTest::newRow("8 cores") << 8 << QByteArray() << false << 4;
        QTest::newRow("1 core") << 1 << QByteArray() << false << 1;
        QTest::newRow("33 cores") << 33 << QByteArray() << false << 16;
        QTest::newRow("34 cores") << 34 << QByteArray() << false << 16;
        QTest::newRow("64 cores") << 64 << QByteArray() << false << 16;
        // A positive environment value replaces the computed count. Text, zero, negative and empty
        // values fall back to the default (8 cores give 4), and so does a value beyond the int
        // range, where ideal 1 gives 1.
        QTest::newRow("env 3") << 8 << QByteArray("3") << true << 3;
        QTest::newRow("env abc") << 8 << QByteArray("abc") << true << 4;
        QTest::newRow("env 0") << 8 << QByteArray("0") << true << 4;
        QTest::newRow("env negative") << 8 << QByteArray("-2") << true << 4;
        QTest::newRow("env empty") << 8 << QByteArray("") << true << 4;
        QTest::newRow("env too large") << 1 << QByteArray("99999999999") << true << 1;
    }
    void threadCount()
    {
        QFETCH(int, ideal);
        QFETCH(QByteArray, env);
        QFETCH(bool, envSet);
        QFETCH(int, expected);
        // envSet tells an unset variable from one set to an empty value: the "env empty" row
        // passes empty bytes with envSet true and still expects the default.
        QCOMPARE(defaultThreadCount(ideal, env, envSet), expected);
    }

    void acceleratorArguments_data()
    {
        QTest::addColumn<int>("accelerator");
        QTest::addColumn<int>("threads");
        QTest::addColumn<bool>("openmp");
        QTest::addColumn<int>("precision");
        QTest::addColumn<bool>("neigh");
        QTest::addColumn<bool>("pairOnly");
        QTest::addColumn<QString>("expected");
        // Accelerator 0 and the out-of-range accelerator 9 both expect an empty argument list.
        QTest::newRow("none") << 0 << 4 << true << 1 << true << false << "";
        QTest::newRow("opt") << 1 << 1 << true << 1 << true << false << "-suffix opt";
        QTest::newRow("omp") << 2 << 4 << true << 1 << true << false << "-suffix omp -pk omp 4";
        // For accelerator 3, openmp true adds the hybrid suffix and an omp package before the
        // intel package. Precision 0 maps to double and 2 to single, and the unknown 9 expects
        // mixed.
        QTest::newRow("intel hybrid double")
            << 3 << 2 << true << 0 << true << false
            << "-suffix hybrid intel omp -pk omp 2 -pk intel 0 omp 2 mode double";
        QTest::newRow("intel single") << 3 << 2 << false << 2 << true << false
                                      << "-suffix intel -pk intel 0 omp 2 mode single";
        QTest::newRow("intel bad precision") << 3 << 2 << false << 9 << true << false
                                             << "-suffix intel -pk intel 0 omp 2 mode mixed";
        QTest::newRow("kokkos") << 4 << 8 << true << 1 << true << false << "-kokkos on t 8 -suffix kk";
        // For accelerator 5 the suffix is hybrid only with openmp on and more than one thread. The
        // neigh flag maps to yes or no, and pairOnly to on or off.
        QTest::newRow("gpu hybrid")
            << 5 << 2 << true << 1 << false << true
            << "-suffix hybrid gpu omp -pk omp 2 -pk gpu 1 omp 2 neigh no pair/only on";
        QTest::newRow("gpu one thread") << 5 << 1 << true << 1 << true << false
                                        << "-suffix gpu -pk gpu 1 omp 1 neigh yes pair/only off";
        QTest::newRow("gpu no openmp") << 5 << 4 << false << 1 << true << false
                                       << "-suffix gpu -pk gpu 1 omp 4 neigh yes pair/only off";
        QTest::newRow("out of range") << 9 << 4 << true << 1 << true << false << "";
    }
    void acceleratorArguments()
    {
        QFETCH(int, accelerator);
        QFETCH(int, threads);
        QFETCH(bool, openmp);
        QFETCH(int, precision);
        QFETCH(bool, neigh);
        QFETCH(bool, pairOnly);
        QFETCH(QString, expected);
        AcceleratorOptions options{threads, openmp, precision, neigh, pairOnly};
        // The arguments are joined with single blanks, so an empty list compares equal to the
        // empty expected string.
        QCOMPARE(QString::fromLatin1(acceleratorArgs(accelerator, options).join(' ')), expected);
    }

    void docPath_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("path");
        // Branch names match case-sensitively: "Release" gets the same /latest/ path as an empty
        // branch.
        QTest::newRow("stable") << "stable" << "/stable/";
        QTest::newRow("maintenance") << "maintenance" << "/stable/";
        QTest::newRow("release") << "release" << "/";
        QTest::newRow("develop") << "develop" << "/latest/";
        QTest::newRow("case") << "Release" << "/latest/";
        QTest::newRow("none") << "" << "/latest/";
    }
    void docPath()
    {
        QFETCH(QString, branch);
        QFETCH(QString, path);
        QCOMPARE(docPathForBranch(branch), path);
    }

    void startDirectory_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("unsuitable");
        // Rows expect the AppData and System32 checks to ignore letter case. The root itself is
        // unsuitable, while a direct child of the root is not.
        QTest::newRow("root") << "/" << true;
        QTest::newRow("appdata") << "/home/u/AppData/x" << true;
        QTest::newRow("appdata lower") << "/home/u/appdata" << true;
        QTest::newRow("system32 upper") << "/c/WINDOWS/SYSTEM32" << true;
        QTest::newRow("ordinary") << "/home/u/work" << false;
        QTest::newRow("root child") << "/tmp" << false;
    }
    void startDirectory()
    {
        QFETCH(QString, dir);
        QFETCH(bool, unsuitable);
        QCOMPARE(isUnsuitableStartDir(dir), unsuitable);
    }

    void defaultSize()
    {
        // A true flag with a valid size keeps that size, a false flag gives 1024x512 whatever size
        // is passed, and an invalid size with a true flag gives 2048x1024.
        QCOMPARE(defaultMainWindowSize(true, QSize(1280, 720)), QSize(1280, 720));
        QCOMPARE(defaultMainWindowSize(false, QSize(1280, 720)), QSize(1024, 512));
        QCOMPARE(defaultMainWindowSize(true, QSize()), QSize(2048, 1024));
    }

    void recentList()
    {
        // Seven real empty files are created so that entries pass the readability check; the
        // "in.gone" path is never created.
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 7; ++i) {
            const QString path = dir.filePath(QString("in.%1").arg(i));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            files << path;
        }
        const QString gone = dir.filePath("in.gone");
        // Unreadable entries go, order stays, a known path keeps its place.
        QCOMPARE(updatedRecentList({files[0], gone, files[1]}, files[1]),
                 (QStringList{files[0], files[1]}));
        // A path not yet in the list goes to the front, and the older entries keep their order
        // behind it.
        QCOMPARE(updatedRecentList({files[0], files[1]}, files[2]),
                 (QStringList{files[2], files[0], files[1]}));
        // Never more than five, even from an over-long stored list.
        QCOMPARE(updatedRecentList(files.mid(0, 5), files[5]).size(), 5);
        // Five entries plus a new one keep the size at five with the new path first.
        QCOMPARE(updatedRecentList(files.mid(0, 5), files[5]).first(), files[5]);
        // An empty new path adds nothing, but a stored list of seven is still cut to its first
        // five.
        QCOMPARE(updatedRecentList(files, QString()), files.mid(0, 5));
        QCOMPARE(updatedRecentList({}, QString()), QStringList());
    }

    void aboutCapture()
    {
        // The expected parts drop the lines before the version line, and the config part ends
        // before the "Info-Info-Info" line. Blank lines after style headers and trailing blanks
        // are removed from the styles text.
        const QString capture = "VARNOK (2 Sep 2026)\nheader\nVARNOK version: 20260902\nOS: Linux\n"
                                "Styles information:\n\nAtom styles:\n\natomic   charge   \n\n\n\n\n\n"
                                "Pair styles:\n\nlj/cut  \n\n\n\n\nInfo-Info-Info\ntrailer\n";
        const AboutTexts texts = splitAboutCapture(capture);
        QCOMPARE(texts.info, QString("VARNOK version: 20260902\nOS: Linux\n"));
        QCOMPARE(texts.config, QString("Styles information:\n\nAtom styles:\natomic   charge\n\n"
                                       "Pair styles:\nlj/cut\n\n\n"));
        // A missing marker keeps the whole capture and no styles part.
        const QString partial = "VARNOK version: 1\nStyles information:\nx\n";
        // Without the end marker the info part is the whole input and the config part stays empty.
        QCOMPARE(splitAboutCapture(partial).info, partial);
        QVERIFY(splitAboutCapture(partial).config.isEmpty());
        QCOMPARE(splitAboutCapture(QString()).info, QString());
    }

    void tidyStyles_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The rows show that runs of line breaks are not simply collapsed: six become two, but
        // five become three. CRLF line ends survive, and the blank line right after a "styles:"
        // header goes.
        QTest::newRow("six newlines keep two") << "a\n\n\n\n\n\nb" << "a\n\nb";
        QTest::newRow("five newlines keep three") << "a\n\n\n\n\nb" << "a\n\n\nb";
        QTest::newRow("trailing blanks") << "a     \nb \n" << "a\nb\n";
        QTest::newRow("crlf") << "styles:\r\n\r\nx  \r\n" << "styles:\r\nx\r\n";
        QTest::newRow("header gap") << "Pair styles:\n\nlj" << "Pair styles:\nlj";
    }
    void tidyStyles()
    {
        QFETCH(QString, in);
        QFETCH(QString, out);
        QCOMPARE(tidyStylesText(in), out);
    }
};

VG_TEST_MAIN_CORE(TestMainWindowLogic)
#include "tst_mainwindowlogic.moc"
