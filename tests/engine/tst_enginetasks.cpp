// The main window's engine work without a window, against the recording stand-in of
// the engine library: which commands each task sends, what it reads back and what it
// reports.
#include "engine/enginetasks.h"

#include "engine/lastthermo.h"
#include "engine/stdcapture.h"
#include "engine/varnokwrapper.h"
#include "recvarnok.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdint>
#include <cstdio>

namespace {

// Opens the wrapper with an argument count of 1, whose only argument is the program name, so the
// tasks under test find an open instance.
void openWrapper(VarnokWrapper &w)
{
    // A writable array is needed because the argument vector holds non-const char pointers, which
    // a string literal cannot give.
    char a0[] = "VARNOK-GUI";
    char *argv[] = {a0};
    w.open(1, argv);
}

// The commands sent to the engine, in order, as "command" and "string:<text>".
QStringList sentCommands()
{
    QStringList out;
    for (const std::string &call : rec::calls) {
        const QString c = QString::fromStdString(call);
        // Strips the 17-character call prefix and the closing parenthesis, so a recorded call
        // ending in ",clear)" yields "clear"; the string form drops its 25-character prefix the
        // same way and is tagged "string:" so tests can tell a multi-line buffer from single
        // commands.
        if (c.startsWith("varnok_command(h,")) out << c.mid(17, c.size() - 18);
        if (c.startsWith("varnok_commands_string(h,")) out << "string:" + c.mid(25, c.size() - 26);
    }
    return out;
}

// Makes a command print to standard output, as the engine does.
void printOn(const std::string &command, const std::string &text)
{
    // The lambda captures the text by value because the hook runs later, when the engine command
    // is sent, after this function's argument is gone.
    rec::onCommand.push_back({command, [text]() {
                                  // Flushing pushes the text out of the stdio buffer while the
                                  // command is still running, so a capture of standard output sees
                                  // it.
                                  std::fputs(text.c_str(), stdout);
                                  std::fflush(stdout);
                              }});
}

void errorOn(const std::string &command, const std::string &message)
{
    // The hook only stores the message; the tasks under test then see it as that command's
    // failure, which inspectRestartFailures and viewerDataFailureLeavesNoFiles rely on.
    rec::onCommand.push_back({command, [message]() { rec::pendingError = message; }});
}

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // An unreadable or absent file gives the "<missing>" marker instead of empty bytes, so a
    // comparison with expected content fails visibly.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

} // namespace

// Each private slot is one test case; the data slots feed the test of the same name without the
// suffix, row by row.
class TestEngineTasks : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test and clears the recorded calls, hooks and scripted engine state, so
    // nothing set by one test leaks into the next.
    void init() { rec::reset(); }

    // Scripts one complete row whose step exceeds the 32-bit maximum of 2147483647, to check that
    // the step is carried as 64 bits.
    void lastThermoRow()
    {
        VarnokWrapper w;
        openWrapper(w);
        rec::thermoScripted = true;
        rec::thermoStep = 5000000000LL;
        rec::thermoKeywords = {"Step", "Temp", "E_pair"};
        rec::thermoValues = {5e9, 1.5, -6.25};
        rec::thermoLine = 7;
        rec::imageName = "snap.100.ppm";
        // The calls made while opening are dropped, so the order checks below see only the
        // reading's own calls.
        rec::calls.clear();
        const ThermoRow row = readLastThermo(w);
        QVERIFY(!row.inSetup);
        QCOMPARE(row.step, qint64(5000000000LL));
        QCOMPARE(row.keywords, (QStringList{"Step", "Temp", "E_pair"}));
        QCOMPARE(row.values, (QList<double>{5e9, 1.5, -6.25}));
        QCOMPARE(row.line, std::optional<int>(7));
        QCOMPARE(row.imageName, QString("snap.100.ppm"));
        QCOMPARE(row.serial, qint64(-1)); // this engine keeps no counter
        // Everything of the row is read under the engine's lock.
        QStringList whats;
        // Keeps the field after the first comma of each recorded call, which names the item that
        // call asked for, such as "lock" or "step".
        for (const std::string &c : rec::calls) whats << QString::fromStdString(c).section(',', 1, 1);
        const qsizetype lock = whats.indexOf("lock");
        // The set-up state is read before locking, since during set-up the lock is never taken
        // (checked further down).
        QVERIFY(lock > whats.indexOf("setup"));
        QCOMPARE(whats.count("lock"), 1);
        QCOMPARE(whats.last(), "unlock");
        // Step, column count, keywords and data all come after the single lock, so the row cannot
        // change between these reads.
        for (const char *item : {"step", "num", "keyword", "data"}) QVERIFY(whats.indexOf(item) > lock);

        // Without a counter every reading reads the row again.
        QVERIFY(!readLastThermo(w, 5).unchanged);

        // With one, a reading that names the current count skips the columns and the
        // lock; line and image name still come.
        rec::thermoSerial = 41;
        // With the counter now at 41 and no previous reading named, the full row comes back
        // carrying serial 41.
        const ThermoRow counted = readLastThermo(w);
        QCOMPARE(counted.serial, qint64(41));
        rec::calls.clear();
        // Naming serial 41 while the counter is still 41 marks the row unchanged and leaves the
        // columns empty.
        const ThermoRow same = readLastThermo(w, counted.serial);
        QVERIFY(same.unchanged);
        QVERIFY(same.isEmpty());
        QCOMPARE(same.line, std::optional<int>(7));
        QCOMPARE(same.imageName, QString("snap.100.ppm"));
        whats.clear();
        for (const std::string &c : rec::calls) whats << QString::fromStdString(c).section(',', 1, 1);
        QVERIFY(!whats.contains("lock"));
        // Moving the counter to 42 makes the reading that names 41 fetch the full row again, three
        // columns included.
        rec::thermoSerial = 42;
        const ThermoRow moved = readLastThermo(w, counted.serial);
        QVERIFY(!moved.unchanged);
        QCOMPARE(moved.serial, qint64(42));
        QCOMPARE(moved.keywords.size(), 3);
        // Without columns only line and image name are read.
        QVERIFY(readLastThermo(w, -1, false).isEmpty());

        // During set-up no column is read and the lock is left alone.
        rec::thermoSetup = 1;
        rec::calls.clear();
        // During set-up only three items are asked for, in a fixed order: line, image name, then
        // the set-up flag; no lock, step or column call is made.
        const ThermoRow setup = readLastThermo(w);
        QVERIFY(setup.inSetup);
        QVERIFY(setup.isEmpty());
        QCOMPARE(setup.line, std::optional<int>(7));
        whats.clear();
        for (const std::string &c : rec::calls) whats << QString::fromStdString(c).section(',', 1, 1);
        QCOMPARE(whats, (QStringList{"line", "imagename", "setup"}));

        // A closed instance gives an empty row without a line.
        w.close();
        // After closing, the row is empty and its line is unset, rather than holding a leftover
        // value.
        QVERIFY(readLastThermo(w).isEmpty());
        QVERIFY(!readLastThermo(w).line);
    }

    // Every row kept since the reading named comes, oldest first, under one lock; the
    // next reading starts after the counter read under it.
    void thermoRowsSinceReading()
    {
        // Sets the counter to 9, which the first reading reports as the point to start from next
        // time.
        VarnokWrapper w;
        openWrapper(w);
        rec::thermoScripted = true;
        rec::thermoSerial = 9;
        const std::vector<std::string> header = {"Step", "Temp"};
        // Each scripted row gives serial, step, keywords, values and input line number; the third
        // row has an extra column and no line number (-1).
        rec::thermoRows = {{3, 0, header, {0, 3.0}, 1},
                           {5, 25, header, {25, 2.5}, 2},
                           {8, 50, {"Step", "Temp", "Press"}, {50, 2.0, 0.5}, -1}};
        rec::calls.clear();
        // Passing -1 as the previous reading asks for every kept row, here all three, oldest
        // first.
        const ThermoRows all = readThermoRows(w, -1);
        QCOMPARE(all.rows.size(), 3);
        QCOMPARE(all.serial, qint64(9));
        QVERIFY(!all.lost);
        QList<qint64> steps;
        for (const ThermoRow &row : all.rows) steps << row.step;
        QCOMPARE(steps, (QList<qint64>{0, 25, 50}));
        QCOMPARE(all.rows[1].keywords, (QStringList{"Step", "Temp"}));
        QCOMPARE(all.rows[1].values, (QList<double>{25, 2.5}));
        QCOMPARE(all.rows[2].keywords, (QStringList{"Step", "Temp", "Press"}));
        QCOMPARE(all.rows[2].serial, qint64(8));
        // The rows' numbers in their input, where the engine gives them.
        QCOMPARE(all.rows[1].number, qint64(2));
        QCOMPARE(all.rows[2].number, qint64(-1));
        QStringList items;
        for (const std::string &c : rec::calls)
            if (QString::fromStdString(c).startsWith("varnok_last_thermo"))
                items << QString::fromStdString(c).section(',', 1, 1);
        // Only the counter, lock and unlock go through the last-row calls; the rows themselves are
        // read between lock and unlock by other calls.
        QCOMPARE(items, (QStringList{"serial", "lock", "unlock"}));

        // After a reading only the newer rows come; the counter unchanged takes no lock.
        QCOMPARE(readThermoRows(w, 5).rows.size(), 1);
        rec::calls.clear();
        const ThermoRows none = readThermoRows(w, 9);
        QVERIFY(none.rows.isEmpty());
        QCOMPARE(none.serial, qint64(9));
        // When the counter still equals the reading named (9), a single call, reading the counter,
        // is the whole exchange.
        QCOMPARE(rec::calls.size(), std::size_t(1));

        // Rows the engine let go are reported; the kept ones still come.
        rec::thermoLostBefore = 5;
        // Rows before serial 5 were let go, so a reading since 2 is reported lost; all three kept
        // rows (3, 5, 8) still come because each is newer than 2.
        QVERIFY(readThermoRows(w, 2).lost);
        QCOMPARE(readThermoRows(w, 2).rows.size(), 3);
        // A reading since 5 misses nothing that was let go, so it is not reported lost.
        QVERIFY(!readThermoRows(w, 5).lost);

        // An engine without a counter: the next reading starts after the newest row.
        rec::thermoSerial = -1;
        // Without a counter (-1), the next starting point is the newest row's serial, here 8.
        QCOMPARE(readThermoRows(w, -1).serial, qint64(8));
        w.close();
        QVERIFY(readThermoRows(w, -1).rows.isEmpty());
    }

    // Existing variables are deleted newest first (old2 before old1), then the run index and each
    // usable preset are defined.
    void runPresets()
    {
        VarnokWrapper w;
        openWrapper(w);
        rec::ids["variable"] = {"old1", "old2"};
        rec::calls.clear();
        const QList<VariableEntry> variables{
            {"temp", "1.5 2.0", QString()}, {"bad", "a'\"\"\"b", QString()}, {"empty", " ", QString()}};
        // The value mixing single and double quotes cannot be quoted for the engine, so its name
        // is returned; the blank value is neither sent nor returned.
        QCOMPARE(presetRunVariables(w, 3, variables), QStringList{"bad"});
        QCOMPARE(sentCommands(), (QStringList{"variable old2 delete", "variable old1 delete",
                                              "variable gui_run index 3", "variable temp index 1.5 2.0"}));
    }

    // Before the hook, the marker print reaches no capture and the check returns an explanation;
    // once the marker is printed, an empty string means the engine output reaches the capture.
    void libraryCapture()
    {
        VarnokWrapper w;
        openWrapper(w);
        StdCapture capture;
        capture.beginCapture();
        QVERIFY(checkLibraryCapture(w, capture).contains("does not reach the capture"));
        printOn("print \"__VGUI_LIBCAP__\"", "__VGUI_LIBCAP__\n");
        QCOMPARE(checkLibraryCapture(w, capture), QString());
        capture.endCapture();
    }

    // The info command prints "Atoms: 32" and the zero-step run fails with a message about a
    // missing KSpace style.
    void inspectRestart()
    {
        VarnokWrapper w;
        openWrapper(w);
        StdCapture capture;
        QTemporaryDir scratch;
        rec::ids["variable"] = {"a", "b"};
        printOn("info system", "Atoms: 32\n");
        errorOn("run 0 post no", "ERROR: Run requires a KSpace style");
        rec::calls.clear();
        const QString file = "/data/my run.restart";
        // The restart name contains a space, so the task must quote it in the read_restart command
        // and keep it in the derived scratch file names.
        const RestartInspection r = inspectRestartFile(w, capture, file, scratch.path());
        QVERIFY2(r.ok(), qPrintable(r.problem + r.detail));
        // After the failed zero-step run, the task sets a zero kspace style and then writes the
        // data file; the run is not retried.
        QCOMPARE(sentCommands(),
                 (QStringList{"clear", "variable b delete", "variable a delete",
                              "read_restart '/data/my run.restart'", "info system group compute fix",
                              "run 0 post no", "kspace_style zero 1.0e-6",
                              "write_data '" + scratch.filePath("my run.restart.tmp.data") + "' pair ij noinit"}));
        QCOMPARE(r.infoPath, scratch.filePath("my run.restart.info.log"));
        // The info log holds exactly what the info command printed, so the capture was written to
        // the file named after the restart file.
        QCOMPARE(readAll(r.infoPath).trimmed(), QByteArray("Atoms: 32"));
        QCOMPARE(r.dataPath, scratch.filePath("my run.restart.tmp.data"));
    }

    void inspectRestartFailures_data()
    {
        QTest::addColumn<QString>("failing");
        QTest::addColumn<QString>("problem");
        QTest::addColumn<bool>("infoWritten");
        // A failing read leaves no info log, because the info command comes after the read; a
        // failing data write happens after the log was written.
        QTest::newRow("read") << "read_restart" << "Cannot read restart file /d/x.restart:" << false;
        QTest::newRow("data") << "write_data" << "Cannot write a data file from restart file /d/x.restart:" << true;
    }
    void inspectRestartFailures()
    {
        QFETCH(QString, failing);
        QFETCH(QString, problem);
        QFETCH(bool, infoWritten);
        VarnokWrapper w;
        openWrapper(w);
        StdCapture capture;
        QTemporaryDir scratch;
        rec::ids["variable"] = {};
        // The message carries HTML special characters to check that the detail escapes them and
        // wraps them as preformatted text.
        errorOn(failing.toStdString(), "ERROR: <bad> & worse");
        const RestartInspection r = inspectRestartFile(w, capture, "/d/x.restart", scratch.path());
        QCOMPARE(r.problem, problem);
        QCOMPARE(r.detail, QString("<p><pre>ERROR: &lt;bad&gt; &amp; worse</pre></p>"));
        QCOMPARE(!r.infoPath.isEmpty(), infoWritten);
        QVERIFY(r.dataPath.isEmpty());
    }

    void inspectRestartNameThatCannotBeQuoted()
    {
        VarnokWrapper w;
        openWrapper(w);
        StdCapture capture;
        QTemporaryDir scratch;
        rec::calls.clear();
        // A name holding both quote characters cannot be quoted, so the task gives up before
        // sending anything, not even "clear".
        const RestartInspection r = inspectRestartFile(w, capture, "/d/a'b\"", scratch.path());
        QCOMPARE(r.detail, QString("The file name cannot be passed to VARNOK."));
        QVERIFY(sentCommands().isEmpty());
    }

    void snapshotSetup_data()
    {
        // Rows give the box flag before set-up, the input buffer, whether set-up creates a box, an
        // error raised by set-up, the commands expected and the problem expected.
        QTest::addColumn<int>("box");          // box_exist before
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<bool>("setupMakesBox");
        QTest::addColumn<QString>("setupError");
        QTest::addColumn<QStringList>("commands");
        QTest::addColumn<QString>("problem");
        const QStringList undumps{"undump d1", "undump d2"};
        // With a box already present, the existing dumps are only removed, d1 before d2, and the
        // input is not run again.
        QTest::newRow("box exists") << 1 << "units lj\nrun 10" << false << QString() << undumps << QString();
        // The buffer is sent whole with its run line replaced by a zero-step run, "run 10"
        // becoming "run 0 pre yes post no".
        QTest::newRow("set-up part runs")
            << 0 << "units lj\nrun 10" << true << QString()
            << QStringList{"clear", "variable v delete", "string:units lj\nrun 0 pre yes post no"} + undumps
            << QString();
        QTest::newRow("set-up fails")
            << 0 << "units lj\nrun 10" << false << "ERROR: <x>"
            << QStringList{"clear", "variable v delete", "string:units lj\nrun 0 pre yes post no"}
            << "VARNOK failed to create the image:";
        // Without a run line there is nothing to cut the input at, so no command is sent and the
        // box problem is reported.
        QTest::newRow("no run line") << 0 << "units lj" << false << QString() << QStringList()
                                     << "Cannot create snapshot image from an input not creating a system box";
        QTest::newRow("no box after set-up")
            << 0 << "units lj\nrun 10" << false << QString()
            << QStringList{"clear", "variable v delete", "string:units lj\nrun 0 pre yes post no"}
            << "Cannot create snapshot image from an input not creating a system box";
    }
    void snapshotSetup()
    {
        QFETCH(int, box);
        QFETCH(QString, buffer);
        QFETCH(bool, setupMakesBox);
        QFETCH(QString, setupError);
        QFETCH(QStringList, commands);
        QFETCH(QString, problem);
        VarnokWrapper w;
        openWrapper(w);
        rec::settings["box_exist"] = box;
        rec::ids["variable"] = {"v"};
        rec::ids["dump"] = {"d1", "d2"};
        // The hook on "units" sets the box flag when the input buffer is sent, the way a set-up
        // that builds a box would.
        if (setupMakesBox) rec::onCommand.push_back({"units", []() { rec::settings["box_exist"] = 1; }});
        if (!setupError.isEmpty()) errorOn("units", setupError.toStdString());
        rec::calls.clear();
        const SnapshotSetup s = prepareSnapshot(w, buffer);
        QCOMPARE(s.problem, problem);
        // Snapshot errors come as an escaped code fragment after a line break, not in the
        // preformatted paragraph used for restart errors.
        if (!setupError.isEmpty()) QCOMPARE(s.detail, QString("<br><code>ERROR: &lt;x&gt;</code>"));
        QCOMPARE(sentCommands(), commands);
    }

    void viewerData_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("arguments");
        // The argument count is one data file for the first program, "-e" plus a loader script for
        // the second, and none without a box or for another program.
        QTest::newRow("ovito") << "ovito" << 1 << 1;
        QTest::newRow("vmd") << "vmd" << 1 << 2;
        QTest::newRow("no system") << "vmd" << 0 << 0;
        QTest::newRow("other program") << "xterm" << 1 << 0;
    }
    void viewerData()
    {
        QFETCH(QString, program);
        QFETCH(int, box);
        QFETCH(int, arguments);
        VarnokWrapper w;
        openWrapper(w);
        QTemporaryDir tmp;
        rec::settings["box_exist"] = box;
        rec::calls.clear();
        const ViewerLaunch launch = prepareViewerData(w, program, tmp.path(), "in.melt");
        QVERIFY(launch.ok());
        QCOMPARE(launch.arguments.size(), arguments);
        // Files present in the scratch directory, which the launch must equal in number to its
        // arguments.
        const QStringList files = QDir(tmp.path()).entryList(QDir::Files);
        if (arguments == 0) {
            QVERIFY(files.isEmpty());
            // When nothing is launched, no file is reserved and no command reaches the engine.
            QVERIFY(sentCommands().isEmpty());
            return;
        }
        QCOMPARE(files.size(), arguments);
        // value(0) gives an empty name instead of failing when no file ends in ".data", so the
        // next check reports it.
        const QString data = files.filter(".data").value(0);
        QVERIFY(data.startsWith("in.melt-"));
        QCOMPARE(sentCommands(), QStringList{"write_data '" + tmp.filePath(data) + "'"});
        if (program == "vmd") {
            QCOMPARE(launch.arguments.first(), "-e");
            // The loader script names the data file in braces, in the local 8-bit encoding it was
            // written in.
            QVERIFY(readAll(launch.arguments.last()).contains("topo readvarnokdata {" + tmp.filePath(data).toLocal8Bit() + "}"));
        } else {
            QCOMPARE(launch.arguments, QStringList{tmp.filePath(data)});
        }
    }

    void viewerDataFailureLeavesNoFiles()
    {
        VarnokWrapper w;
        openWrapper(w);
        QTemporaryDir tmp;
        rec::settings["box_exist"] = 1;
        errorOn("write_data", "ERROR: disk");
        const ViewerLaunch launch = prepareViewerData(w, "vmd", tmp.path(), "in.melt");
        QCOMPARE(launch.problem, QString("Cannot write the system data for vmd:"));
        QVERIFY(launch.arguments.isEmpty());
        // The data file reserved before the failed write is removed again, so a failure leaves the
        // directory empty.
        QVERIFY(QDir(tmp.path()).entryList(QDir::Files).isEmpty());
    }

    void styleLists()
    {
        VarnokWrapper w;
        openWrapper(w);
        rec::styles["command"] = {"units", "run"};
        // The empty name in the middle is expected to be left out of the pair list.
        rec::styles["pair"] = {"lj/cut", "", "morse"}; // a name that cannot be read is left out
        // Every other category gets an empty list, so the result holds one entry per category,
        // pair included.
        for (const QString &category : engineStyleCategories())
            if (category != "pair") rec::styles[category.toStdString()] = {};
        const EngineStyles styles = readEngineStyles(w);
        // Only the last two command names are compared, since the task may place other commands
        // before the engine's own.
        QCOMPARE(styles.commands.mid(styles.commands.size() - 2), (QStringList{"units", "run"}));
        QCOMPARE(styles.styles.value("pair"), (QStringList{"lj/cut", "morse"}));
        QCOMPARE(styles.styles.size(), engineStyleCategories().size());
        QVERIFY(styles.styles.value("fix").isEmpty());
    }

    void configText()
    {
        VarnokWrapper w;
        openWrapper(w);
        StdCapture capture;
        // The text before "Styles information:" becomes the info part; the styles part stops at
        // the "Info-Info-Info" marker and is tidied.
        printOn("info config styles", "VARNOK version: 1\nStyles information:\n\nPair styles:\n\nlj  \n"
                                      "Info-Info-Info\n\n\n");
        const AboutTexts texts = readEngineConfig(w, capture);
        QCOMPARE(texts.info, QString("VARNOK version: 1\n"));
        // The blank line after "Pair styles:" and the trailing blanks after "lj" are removed; the
        // blank after "Styles information:" stays.
        QCOMPARE(texts.config, QString("Styles information:\n\nPair styles:\nlj\n"));
    }

    // Answers larger than the capture pipe arrive whole; read only after the command
    // returned, the engine would wait on the full pipe for good.
    void answersLargerThanThePipe()
    {
        VarnokWrapper w;
        openWrapper(w);
        StdCapture capture;
        // One line of 1048576 'x' characters plus its newline, 1048577 bytes in all.
        const std::string wide(std::string(1 << 20, 'x') + "\n");
        printOn("info config styles", "VARNOK version: 1\n" + wide + "Styles information:\nInfo-Info-Info\n");
        // The info part is the 18-byte version line plus the wide line, 1048595 characters,
        // showing nothing was cut off at the pipe's size.
        QCOMPARE(readEngineConfig(w, capture).info.size(), qsizetype(18 + wide.size()));

        QTemporaryDir scratch;
        // This second hook makes the info command print the wide line during a restart inspection.
        printOn("info system", wide);
        const RestartInspection r = inspectRestartFile(w, capture, "/data/wide.restart", scratch.path());
        QVERIFY2(r.ok(), qPrintable(r.problem + r.detail));
        // The info log holds exactly the 1048577 printed bytes.
        QCOMPARE(readAll(r.infoPath).size(), qsizetype(wide.size()));
    }

    void messagesAndEscaping()
    {
        // Only text starting with "ERROR:" counts as an engine error; empty text and a handle
        // message do not.
        QVERIFY(!isEngineError(QString()));
        QVERIFY(!isEngineError("Invalid VARNOK handle"));
        QVERIFY(isEngineError("ERROR: Unknown command: foo"));
        // Double quotes are escaped as well as angle brackets and ampersands.
        QCOMPARE(preformattedHtml("a < b & \"c\""),
                 QStringLiteral("<p><pre>a &lt; b &amp; &quot;c&quot;</pre></p>"));
    }

    void thermoValues()
    {
        const std::int32_t i32 = -7;
        const double d = 2.5;
        const std::int64_t i64 = 5000000000LL;
        const int t0 = 0, t2 = 2, t4 = 4, t9 = 9;
        // Type code 0 reads a 32-bit integer, and a missing type code is read the same way.
        QCOMPARE(thermoValue(&i32, &t0), -7.0);
        QCOMPARE(thermoValue(&i32, nullptr), -7.0);
        QCOMPARE(thermoValue(&d, &t2), 2.5);
        QCOMPARE(thermoValue(&i64, &t4), 5e9);
        // An unknown type code (9) or a missing value pointer gives 0.0 instead of reading the
        // memory.
        QCOMPARE(thermoValue(&d, &t9), 0.0);
        QCOMPARE(thermoValue(nullptr, &t2), 0.0);
        // Steps beyond 32 bits survive.
        QCOMPARE(thermoStep(&i64), qint64(5000000000LL));
        // A missing step pointer gives step 0.
        QCOMPARE(thermoStep(nullptr), qint64(0));
    }

    void largeRestart()
    {
        // The limit is exclusive: 262144000 bytes is not large, one byte more is.
        QVERIFY(!isLargeRestartFile(262144000));
        QVERIFY(isLargeRestartFile(262144001));
        // A 1 GiB restart file gives an estimate of 8.0.
        QCOMPARE(restartInspectGigabytes(qint64(1) << 30), 8.0);
    }

    void viewerDataFile()
    {
        QTemporaryDir tmp;
        const QString a = reserveViewerDataFile(tmp.path(), "in.peptide");
        const QString b = reserveViewerDataFile(tmp.path(), "in.peptide");
        // An empty base name still gives a usable file name, distinct on each call.
        const QString unnamed1 = reserveViewerDataFile(tmp.path(), QString());
        const QString unnamed2 = reserveViewerDataFile(tmp.path(), QString());
        for (const QString &f : {a, b, unnamed1, unnamed2}) {
            QVERIFY(!f.isEmpty());
            QCOMPARE(QFileInfo(f).absolutePath(), QDir(tmp.path()).absolutePath());
            QVERIFY(f.endsWith(".data"));
            // Reserving creates the file, so a second call cannot pick the same name.
            QVERIFY(QFileInfo::exists(f));
        }
        QVERIFY(a != b);
        QVERIFY(unnamed1 != unnamed2);
        QVERIFY(QFileInfo(a).fileName().startsWith("in.peptide-"));
        // Characters that would break the engine command or the loader script are replaced.
        const QString odd = reserveViewerDataFile(tmp.path(), "my {run}'s.in");
        // Space, braces and the single quote each become an underscore: "my {run}'s.in" gives
        // "my__run__s.in".
        QVERIFY(QFileInfo(odd).fileName().startsWith("my__run__s.in-"));
        // A directory that does not exist yields an empty name instead of a path.
        QVERIFY(reserveViewerDataFile(tmp.path() + "/missing", "x").isEmpty());
    }

    void loaderScript()
    {
        // The psf and dcd names are made by appending to the data path, and every path is put in
        // braces.
        const QByteArray s = vmdLoaderScript("/tmp/d.data", "/tmp/l.vmd");
        QCOMPARE(s, QByteArray("package require topotools\n"
                               "topo readvarnokdata {/tmp/d.data}\ntopo guessatom varnok data\n"
                               "animate write psf {/tmp/d.data.psf}\nanimate write dcd {/tmp/d.data.dcd}\n"
                               "mol delete top\nmol new {/tmp/d.data.psf} type psf waitfor all\n"
                               "mol addfile {/tmp/d.data.dcd} type dcd waitfor all\n"
                               "file delete {/tmp/d.data} {/tmp/l.vmd} {/tmp/d.data.dcd} {/tmp/d.data.psf}\n"));
    }

    void aboutCapture()
    {
        // The lines before the version line and after the "Info-Info-Info" marker must not appear
        // in either part.
        const QString capture = "VARNOK (2 Sep 2026)\nheader\nVARNOK version: 20260902\nOS: Linux\n"
                                "Styles information:\n\nAtom styles:\n\natomic   charge   \n\n\n\n\n\n"
                                "Pair styles:\n\nlj/cut  \n\n\n\n\nInfo-Info-Info\ntrailer\n";
        const AboutTexts texts = splitAboutCapture(capture);
        QCOMPARE(texts.info, QString("VARNOK version: 20260902\nOS: Linux\n"));
        // Runs of blank lines shrink as tidyStylesText does: six newlines keep two, five keep
        // three, and the gap after each styles header is removed.
        QCOMPARE(texts.config, QString("Styles information:\n\nAtom styles:\natomic   charge\n\n"
                                       "Pair styles:\nlj/cut\n\n\n"));
        // A missing marker keeps the whole capture and no styles part.
        const QString partial = "VARNOK version: 1\nStyles information:\nx\n";
        QCOMPARE(splitAboutCapture(partial).info, partial);
        QVERIFY(splitAboutCapture(partial).config.isEmpty());
        // An empty capture gives empty info.
        QCOMPARE(splitAboutCapture(QString()).info, QString());
    }

    void tidyStyles_data()
    {
        QTest::addColumn<QString>("in");
        QTest::addColumn<QString>("out");
        // The rows pin down tidyStylesText: runs of newlines are shortened, trailing blanks
        // dropped, CRLF line ends kept and the blank line after a "styles:" header removed.
        QTest::newRow("six newlines keep two") << "a\n\n\n\n\n\nb" << "a\n\nb";
        QTest::newRow("five newlines keep three") << "a\n\n\n\n\nb" << "a\n\n\nb";
        QTest::newRow("trailing blanks") << "a     \nb \n" << "a\nb\n";
        // With CRLF endings, the blank line after "styles:" goes, the trailing spaces after "x"
        // go, and the "\r\n" ends stay.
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

VG_TEST_MAIN_CORE(TestEngineTasks)
#include "tst_enginetasks.moc"
