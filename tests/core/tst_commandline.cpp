/*
 * Tests for command-line handling and for checking files before they are shown as text, run both
 * in-process and against the built program. The in-process helpers prepend a program name before
 * parsing, because the parser treats the first entry as the program itself. The out-of-process
 * tests start the program with no display variables set. They skip when the built program cannot
 * be found. Each data-driven test reads its rows through QFETCH, so column names and types in a
 * `_data` function must match those fetched.
 */
#include "core/commandline.h"
#include "core/startmodes.h"

#include "testsupport.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <fcntl.h>
#include <unistd.h>

// Registers StartMode as a metatype so it can be a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(StartMode)

namespace {
// Parses `args` behind a fixed program name. A parse failure only prints a warning, and
// evaluateCommandLine still runs, so the tests check `ok` and `error` on the returned options.
StartOptions evaluate(const QStringList &args)
{
    QCommandLineParser parser;
    setupCommandLine(parser);
    if (!parser.parse(QStringList{"varnok-gui"} + args)) qWarning() << parser.errorText();
    return evaluateCommandLine(parser);
}

// QVERIFY inside this void helper records a failure and returns from the helper only; the calling
// test carries on with whatever files exist.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Builds the path from VG_BUILD_DIR; when that variable is unset the path becomes a bare name
// under the root, and callers then skip because the file does not exist.
QString program()
{
    return qEnvironmentVariable("VG_BUILD_DIR") + "/varnok-gui";
}

// Runs the program as from a terminal without any display: no platform chosen; started
// by `launcher` (a dynamic loader) where one is named.
void runHeadless(QProcess &p, const QStringList &args, const QString &launcher = QString())
{
    // Starts from the caller's environment and drops only the platform and display variables, so
    // the child picks its own default platform.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        env.remove(name);
    p.setProcessEnvironment(env);
    // With a launcher, the program path becomes the launcher's first argument and the user
    // arguments follow unchanged.
    if (launcher.isEmpty())
        p.start(program(), args);
    else
        p.start(launcher, QStringList{program()} + args);
}
} // namespace

class TstCommandLine : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A layout of -1 means no layout was forced; 1 is expected for -j and 0 for --windows, chart,
    // image and text starts. Rows show precedence: chart beats text, and images beat text.
    void modes_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<StartMode>("mode");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("main window") << QStringList{} << StartMode::MainWindow << -1 << QStringList{};
        QTest::newRow("two inputs: first wins")
            << QStringList{"in.a", "in.b"} << StartMode::MainWindow << -1 << QStringList{"in.a"};
        QTest::newRow("joined") << QStringList{"-j"} << StartMode::MainWindow << 1 << QStringList{};
        QTest::newRow("windows") << QStringList{"--windows"} << StartMode::MainWindow << 0 << QStringList{};
        QTest::newRow("chart overrides -j")
            << QStringList{"-j", "-c", "d.csv"} << StartMode::Chart << 0 << QStringList{"d.csv"};
        QTest::newRow("chart before text")
            << QStringList{"-t", "log.txt", "-c", "d.csv"} << StartMode::Chart << 0 << QStringList{"d.csv"};
        // Repeated -i values are all kept in order, duplicates included, so three flags give three
        // entries.
        QTest::newRow("images before text")
            << QStringList{"-t", "log.txt", "-i", "a.png", "--image", "b.png", "-i", "a.png"}
            << StartMode::Image << 0 << QStringList{"a.png", "b.png", "a.png"};
        QTest::newRow("text") << QStringList{"--text", "log.txt"} << StartMode::Text << 0
                              << QStringList{"log.txt"};
        // An empty name after -t still selects the text viewer and is kept as one empty entry.
        QTest::newRow("empty text name") << QStringList{"-t", ""} << StartMode::Text << 0 << QStringList{""};
    }
    void modes()
    {
        QFETCH(QStringList, args);
        QFETCH(QStringList, files);
        const StartOptions opts = evaluate(args);
        QVERIFY(opts.ok);
        QFETCH(StartMode, mode);
        QCOMPARE(opts.mode, mode);
        QFETCH(int, layout);
        QCOMPARE(opts.forcedLayout, layout);
        // Only the file field that belongs to the chosen mode is compared. For the main window, an
        // empty inputFile maps to an empty list so it matches rows with no files.
        switch (opts.mode) {
        case StartMode::MainWindow:
            QCOMPARE(opts.inputFile.isEmpty() ? QStringList() : QStringList{opts.inputFile}, files);
            break;
        case StartMode::Chart: QCOMPARE(QStringList{opts.chartFile}, files); break;
        case StartMode::Image: QCOMPARE(opts.imageFiles, files); break;
        case StartMode::Text: QCOMPARE(QStringList{opts.textFile}, files); break;
        }
    }

    void joinedAndWindowsConflict()
    {
        // The invalid width "abc" does not add a second error; the only message is the layout
        // conflict.
        const StartOptions opts = evaluate({"-c", "d.csv", "-j", "-w", "-x", "abc"});
        QVERIFY(!opts.ok);
        QCOMPARE(opts.error, QString("Options -j/--joined and -w/--windows cannot be combined.\n"));
    }

    void sizesAndStyle()
    {
        StartOptions opts = evaluate({"-x", "1024", "--height", "768"});
        QCOMPARE(opts.width, 1024);
        QCOMPARE(opts.height, 768);
        QCOMPARE(opts.style, QString("Fusion"));
        // An unknown style name is kept as given. Unparsable or out-of-range sizes fall back to 0
        // instead of failing evaluation.
        opts = evaluate({"-s", "NoSuchStyle", "-x", "abc", "-y", "99999999999"});
        QCOMPARE(opts.style, QString("NoSuchStyle"));
        QCOMPARE(opts.width, 0);
        QCOMPARE(opts.height, 0);
    }

    // Only base-10 text that fits an int is accepted: 2147483647 passes and 99999999999 gives 0. A
    // sign is allowed, so "-5" stays -5, while "0x10", letters and empty text all give 0.
    void dimensions_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::newRow("number") << "800" << 800;
        QTest::newRow("letters") << "abc" << 0;
        QTest::newRow("beyond int") << "99999999999" << 0;
        QTest::newRow("largest int") << "2147483647" << 2147483647;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("hex is not base 10") << "0x10" << 0;
        QTest::newRow("negative") << "-5" << -5;
    }
    void dimensions()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(parseWindowDimension(text), value);
    }

    // An empty title means the file is accepted for viewing. In the expected text, %1 stands for
    // the full path and PATH for the quoted path as passed; textFiles substitutes both.
    void textFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("picture") << "sub/pic.png" << "Cannot View Image as Text"
                                 << "\"pic.png\" is an image file. Use -i/--image to open it.";
        QTest::newRow("movie") << "clip.mp4" << "Cannot View Movie as Text"
                               << "\"clip.mp4\" is a movie file. Use -i/--image to open it.";
        QTest::newRow("binary") << "data.bin" << "Cannot View Binary File as Text"
                                << "\"data.bin\" appears to be a binary file.";
        QTest::newRow("compressed text") << "log.txt.gz" << "" << "";
        // The viewer decompresses by the exact suffix: this one it would show raw.
        QTest::newRow("compressed upper case") << "LOG.XZ" << "Cannot View Binary File as Text"
                                               << "\"LOG.XZ\" appears to be a binary file.";
        QTest::newRow("plain text") << "log.txt" << "" << "";
        QTest::newRow("missing") << "absent.txt" << "" << "";
        // A folder is refused before anything opens it (%1: its path).
        QTest::newRow("folder") << "sub" << "Cannot View File as Text"
                                << "\"%1\" is not a regular file (it is a folder).";
        QTest::newRow("empty name") << "" << "" << "";
        QTest::newRow("fifo") << "pipe" << "Cannot View File as Text" << "PATH is not a regular file (it is a FIFO).";
        QTest::newRow("device") << "zero" << "Cannot View File as Text"
                                << "PATH is not a regular file (it is a device).";
    }
    void textFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, title);
        QTemporaryDir dir;
        QDir(dir.path()).mkpath("sub");
        // Writes a real 2×2 PNG under sub/ so the picture row is judged on an actual image file.
        QImage image(2, 2, QImage::Format_RGB32);
        image.fill(Qt::blue);
        QVERIFY(image.save(dir.filePath("sub/pic.png")));
        writeFile(dir.filePath("data.bin"), QByteArray("ab\0cd", 5));
        writeFile(dir.filePath("log.txt"), "Step Temp\n");
        // Compressed files hold NUL bytes; the viewer decompresses them.
        // (gzip of "Step Temp\n"; any gzip stream also sniffs as a compressed SVG picture)
        writeFile(dir.filePath("log.txt.gz"),
                  QByteArray::fromHex("1f8b08000000000000030b2e492d5008"
                                      "49cd2de00200871aa7210a000000"));
        writeFile(dir.filePath("LOG.XZ"), QByteArray("\xfd" "7zXZ\0\0", 7));
        QVERIFY(mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600) == 0);
        // The link makes "zero" reach a device only through a symbolic link, so the device row
        // also shows that links are followed.
        QVERIFY(QFile::link("/dev/zero", dir.filePath("zero")));
        // The empty name is passed through as is, not joined onto the folder path, so that row
        // checks a truly empty argument.
        const QString path = name.isEmpty() ? name : dir.filePath(name);
        // Never opens a FIFO: that would block here for good.
        const TextFileCheck check = checkTextFile(path);
        QCOMPARE(check.ok, title.isEmpty());
        QCOMPARE(check.title, title);
        QFETCH(QString, text);
        // Both placeholders are replaced before comparing. For the folder row, %1 becomes the full
        // path of sub; for the fifo and device rows, PATH becomes that path in double quotes.
        QCOMPARE(check.text, QString(text).replace("%1", dir.filePath(name)).replace("PATH", '"' + path + '"'));
    }

    // Help, version and every parse or layout error are answered on the terminal. Ordinary starts
    // are not, even with an unparsable width.
    void terminalOnlyRequests_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("terminal");
        QTest::newRow("help") << QStringList{"-h"} << true;
        QTest::newRow("help with a file") << QStringList{"in.melt", "--help"} << true;
        QTest::newRow("help-all") << QStringList{"--help-all"} << true;
        QTest::newRow("version") << QStringList{"-v", "-t", "log.txt"} << true;
        QTest::newRow("conflicting layouts") << QStringList{"-j", "-c", "d.csv", "-w"} << true;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << true;
        QTest::newRow("missing value") << QStringList{"-t"} << true;
        QTest::newRow("main window") << QStringList{"in.melt"} << false;
        QTest::newRow("joined") << QStringList{"-j", "-x", "abc"} << false;
        QTest::newRow("text viewer") << QStringList{"-t", "log.txt"} << false;
    }
    void terminalOnlyRequests()
    {
        QFETCH(QStringList, args);
        QFETCH(bool, terminal);
        QCOMPARE(answeredOnTerminal(QStringList{"varnok-gui"} + args), terminal);
    }

    void invalidStreamsGoToNull()
    {
        // Keeps a copy of stdin so it can be restored after closing descriptor 0.
        const int saved = ::dup(0);
        QVERIFY(saved >= 0);
        ::close(0);
        // F_GETFD returning -1 confirms descriptor 0 is really closed before the repair runs.
        QCOMPARE(fcntl(0, F_GETFD), -1);
        reopenInvalidStdStreams();
        QVERIFY(fcntl(0, F_GETFD) != -1);
        char c;
        // A zero-byte read is end-of-file, which shows descriptor 0 was reopened on the null
        // device.
        QCOMPARE(::read(0, &c, 1), ssize_t(0)); // the null device
        ::dup2(saved, 0);
        ::close(saved);
        // Runs again once all streams are valid, to show that open descriptors are not replaced.
        reopenInvalidStdStreams(); // valid streams are left alone
        QVERIFY(fcntl(1, F_GETFD) != -1);
    }

    // Checks the exit status, the opening description and the presence of each option line. Each
    // fragment is reported by name if it is missing.
    void helpAndVersion()
    {
        if (!QFile::exists(program())) QSKIP("the program is not built in this configuration");
        QProcess p;
        runHeadless(p, {"--help"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        const QString help = QString::fromLocal8Bit(p.readAllStandardOutput());
        QVERIFY(help.contains(
            "\nThis is VARNOK-GUI v3.1.1\n\nA graphical editor for VARNOK input files with syntax "
            "highlighting and\nauto-completion that can run VARNOK directly. It has built-in "
            "capabilities\nfor monitoring, visualization, plotting, and capturing console output.\n"));
        for (const char *part : {"-x, --width <width>", "Override VARNOK-GUI editor window width",
                                 "-s, --style <style>", "(default: Fusion)", "-i, --image <file>",
                                 "(may be given", "-t, --text <file>", "-j, --joined", "-w, --windows",
                                 "The VARNOK input file to open (optional)."})
            QVERIFY2(help.contains(part), part);

        // The same QProcess is reused; it finished above, so it can be started again.
        runHeadless(p, {"--version"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardOutput()).contains("3.1.1"));
    }

    void conflictingLayoutsExit()
    {
        if (!QFile::exists(program())) QSKIP("the program is not built in this configuration");
        QProcess p;
        runHeadless(p, {"-j", "-w", "-t", "whatever"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // A layout conflict must end with status 1 even when the text viewer was requested.
        QCOMPARE(p.exitCode(), 1);
        // The toolkit may warn first; the message is the last line.
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        // Accepts either the message alone or the message as the last line after earlier toolkit
        // warnings.
        QVERIFY2(err.endsWith("\nOptions -j/--joined and -w/--windows cannot be combined.\n")
                     || err == "Options -j/--joined and -w/--windows cannot be combined.\n",
                 qPrintable(err));
    }

    // Started through the dynamic loader, as launchers of bundled programs start it,
    // the program is the one that runs: it gets its arguments as they were given, a
    // space and all, and its exit status is the one returned.
    void startedThroughTheLoader_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("printed");
        QTest::newRow("version") << QStringList{"--version"} << 0 << "VARNOK-GUI (QT6) 3.1.1";
        // The single argument contains spaces; finding "no such option" in the output shows it
        // reached the program as one unsplit argument.
        QTest::newRow("unknown option with a space")
            << QStringList{"--no such option"} << 1 << "no such option";
    }
    void startedThroughTheLoader()
    {
        QFETCH(QStringList, args);
        QFETCH(int, status);
        QFETCH(QString, printed);
        if (!QFile::exists(program())) QSKIP("the program is not built in this configuration");
        // Uses the usual x86-64 loader path; the test skips on systems where that file is not
        // executable.
        const QString loader = QStringLiteral("/lib64/ld-linux-x86-64.so.2");
        if (!QFileInfo(loader).isExecutable()) QSKIP("no dynamic loader at the usual place");
        QProcess p;
        runHeadless(p, args, loader);
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // Standard output and standard error are joined, since the version goes to one and the
        // error to the other.
        const QString out =
            QString::fromLocal8Bit(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(out.contains(printed), qPrintable(out));
        QCOMPARE(p.exitCode(), status);
    }

    void unknownOptionIsReported()
    {
        if (!QFile::exists(program())) QSKIP("the program is not built in this configuration");
        QProcess p;
        runHeadless(p, {"--no-such-option"});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        // An unknown option must exit with status 1 and name the option on standard error.
        QCOMPARE(p.exitCode(), 1);
        QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains("no-such-option"));
    }
};

VG_TEST_MAIN(TstCommandLine)
#include "tst_commandline.moc"
