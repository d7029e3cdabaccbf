// One render on systems set up in the bundled engine: the exact commands sent, the
// picture, both repairs and their second attempt, the molecule preview, nothing left
// behind, and nothing sent while a run is active; the centring and the preview with
// a test double answering the engine's reads.
#include "core/outputsilencer.h"
#include "engine/varnokwrapper.h"
#include "snapshot/rendercycle.h"
#include "snapshot/viewerstate.h"
#include "tests/support/ljmelt.h"
#include "testsupport.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <limits>

namespace {

// Opens the engine with the same three arguments as the GUI. The arrays are writable because argv
// holds non-const char pointers.
void openEngine(VarnokWrapper &w)
{
    char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
    char *argv[] = {a0, a1, a2};
    w.open(3, argv);
}

// Built once, when the file is loaded, and fed to a freshly opened engine before every test.
const QByteArray LJ_SYSTEM = vgtest::ljMeltInput(vgtest::ljMeltCube(4));

// Records every command and may answer for the engine: a scripted error replaces the
// engine's message after the given run command, and a run can be pretended.
class RecordingEngine : public RenderEngine
{
public:
    using RenderEngine::RenderEngine;
    // Each call adds one entry in order. A multi-line commandsString text stays a single entry, so
    // the expected lists compare whole lines.
    QStringList sent;
    QStringList scriptedErrors; // consumed one per lastErrorMessage after a "run 0"
    bool running = false;
    // Set by a "run 0" while scripted errors remain, and cleared by the next lastErrorMessage
    // read, which then returns the first scripted error instead of the engine's. With two scripted
    // errors, the first run's read gets the first text and the second run's read gets the second.
    bool pendingScripted = false;

    void command(const QString &line) override
    {
        sent << line;
        // The command still reaches the real engine after it is flagged, so the engine's state
        // changes as usual and only the reported message is replaced.
        if (line.startsWith("run 0") && !scriptedErrors.isEmpty()) pendingScripted = true;
        RenderEngine::command(line);
    }
    void commandsString(const QString &text) override
    {
        sent << text;
        RenderEngine::commandsString(text);
    }
    QString lastErrorMessage() override
    {
        const QString real = RenderEngine::lastErrorMessage();
        if (!pendingScripted) return real;
        pendingScripted = false;
        return scriptedErrors.takeFirst();
    }
    // Setting running makes the render see an active run without starting one.
    bool isRunning() override { return running || RenderEngine::isRunning(); }
};

// Stands in for an engine with no library behind it: records what is sent and answers
// the reads of the centring and the molecule preview.
class AnsweringEngine : public RenderEngine
{
public:
    // No wrapper stands behind it. hasEngine answers true so the render and the centring go ahead,
    // and every read below returns a fixed answer.
    AnsweringEngine() : RenderEngine(nullptr) {}
    QStringList sent;
    QMap<QString, double> variables;
    int dimension = 3;

    bool hasEngine() const override { return true; }
    // Commands are only recorded and never executed, so nothing changes between reads.
    void command(const QString &line) override { sent << line; }
    void commandsString(const QString &text) override { sent << text; }
    int setting(const char *name) override
    {
        // Only "dimension" is answered; every other setting reads as 0.
        return qstrcmp(name, "dimension") == 0 ? dimension : 0;
    }
    // A name not in the map reads as 0.0, since QMap::value returns a default-constructed double.
    double variable(const char *name) override { return variables.value(name); }
    // Fixed centre. answeredPreviewAndStep expects it as "1.5 -2 0.25" in the create_atoms line.
    std::array<double, 3> boxCentre() override { return {1.5, -2.0, 0.25}; }
    // Step 42 shows up in the image name as in.melt.42.ppm.
    double step() override { return 42.0; }
};

// Builds a request from a reset ViewerState with the default colours: group all, no molecule
// preview, dump ID WRITE_DUMP, files named after in.melt in the given folder.
RenderRequest request(const QString &folder)
{
    ViewerState s;
    resetViewerColors(s);
    RenderRequest r;
    r.view = viewParams(s);
    r.group = "all";
    r.molecule = "none";
    r.dumpId = "WRITE_DUMP";
    r.folder = folder;
    r.baseName = "in.melt";
    return r;
}

} // namespace

class TstRenderCycle : public QObject
{
    Q_OBJECT

    VarnokWrapper w;
    // Recreated in init and dropped in cleanup, so each test starts with an empty folder and the
    // folder is removed afterwards.
    std::unique_ptr<QTemporaryDir> folder;

private Q_SLOTS:
    void initTestCase() { silenceStdout(); }
    void cleanupTestCase() { restoreStdout(); }

    // Runs before every test: a fresh engine holding the 4-cell melt, so dumps, computes, groups
    // and the step count from one test never reach the next.
    void init()
    {
        openEngine(w);
        w.commandsString(QString::fromLatin1(LJ_SYSTEM));
        QVERIFY(!w.hasError());
        folder = std::make_unique<QTemporaryDir>();
    }
    void cleanup()
    {
        // The engine is closed before the folder is dropped, and reopened by the next init.
        w.close();
        folder.reset();
    }

    void commandSequenceAndPicture()
    {
        RecordingEngine engine(&w);
        const RenderRequest req = request(folder->path());
        const RenderResult r = renderSnapshot(engine, req);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QVERIFY(r.sent);
        QCOMPARE(r.image.size(), QSize(600, 600));
        // No run has happened, so the step, and with it the file name, is 0.
        QCOMPARE(r.imagePath, folder->filePath("in.melt.0.ppm"));
        // The engine's wildcard "*" stands for the step. The single quotes keep the path as one
        // argument.
        const QString pattern = "'" + folder->filePath("in.melt") + ".*.ppm'";
        // The stale dump and bond-colour compute are removed only if they exist. The dump is made,
        // run once without a summary, and then undumped, with nothing else sent.
        const QStringList expected = {
            "timer timeout off",
            "if $(is_defined(dump,WRITE_DUMP)) then 'undump WRITE_DUMP'",
            "if $(is_defined(compute,imgviewer_bondcolor)) then 'uncompute imgviewer_bondcolor'",
            "dump WRITE_DUMP all image 1 " + pattern + r.dumpArgs,
            "dump_modify WRITE_DUMP first yes pad 0" + r.dumpModify,
            "run 0 post no",
            "undump WRITE_DUMP",
        };
        QCOMPARE(engine.sent, expected);
        QVERIFY(r.dumpArgs.startsWith(" type type size 600 600 zoom 1"));
        // The folder is empty, hidden files included, although imagePath named a file in it: the
        // picture is kept only in memory.
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
        QCOMPARE(w.idCount("dump"), 0);
        QCOMPARE(w.idCount("compute"), 0);
    }

    void stepNumberNamesTheFile()
    {
        // Seven steps of nve put the step at 7 before rendering.
        w.commandsString("velocity all create 1.0 4928459\nfix 1 all nve\nrun 7\n");
        RecordingEngine engine(&w);
        const RenderResult r = renderSnapshot(engine, request(folder->path()));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QCOMPARE(r.imagePath, folder->filePath("in.melt.7.ppm"));
        QVERIFY(!r.image.isNull());
    }

    void automaticSsaoSamplesRenderWithEight()
    {
        RecordingEngine engine(&w);
        RenderRequest req = request(folder->path());
        req.view.ssao = true;
        // Zero samples means automatic. The returned dumpModify leaves the count out, while the
        // dump_modify actually sent carries 8.
        req.view.ssaoSamples = 0;
        const RenderResult r = renderSnapshot(engine, req);
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        QVERIFY(!r.dumpModify.contains("ssaosamples"));
        const QString modify = engine.sent.filter("dump_modify").value(0);
        QVERIFY2(modify.contains(" ssaosamples 8"), qPrintable(modify));
    }

    // A dump of the input that set a colour scale was removed: the engine then refuses
    // every other image dump, naming the one it wants.
    void colorscaleComplaintSwitchesTheDumpId()
    {
        // A dump sets a colour scale and is then undumped, which leaves the engine asking for the
        // "movie" ID.
        w.commandsString("dump movie all image 100 '" + folder->filePath("m.*.ppm") + "' type type\n"
                         "dump_modify movie colorscale yes\n"
                         "undump movie\n");
        QVERIFY2(!w.hasError(), qPrintable(w.lastErrorMessage()));
        RecordingEngine engine(&w);
        const RenderResult r = renderSnapshot(engine, request(folder->path()));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // The retry takes the ID the complaint names. There are two dump commands, the stale
        // "movie" dump is cleared first, and the final undump uses the new ID.
        QCOMPARE(r.dumpId, "movie");
        QCOMPARE(engine.sent.filter(QRegularExpression("^dump ")).size(), 2);
        QVERIFY(engine.sent.contains("if $(is_defined(dump,movie)) then 'undump movie'"));
        QVERIFY(engine.sent.last() == "undump movie");
        QVERIFY(!r.image.isNull());
        QCOMPARE(w.idCount("dump"), 0);
    }

    void multiNeighborComplaintSwitchesCommMode()
    {
        // Multi mode without multi-style neighbour lists makes the first run fail.
        w.commandsString("comm_modify mode multi\n");
        QVERIFY(!w.hasError());
        RecordingEngine engine(&w);
        const RenderResult r = renderSnapshot(engine, request(folder->path()));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // indexOf returns a qsizetype, cast to int for the comparison. The switch must come after
        // the first command.
        const int single = int(engine.sent.indexOf("comm_modify mode single"));
        QVERIFY(single > 0);
        QCOMPARE(engine.sent.filter(QRegularExpression("^dump ")).size(), 2);
        // After the switch to single mode there is exactly one dump: the retry.
        QVERIFY(engine.sent.mid(single).filter(QRegularExpression("^dump ")).size() == 1);
        QVERIFY(!r.image.isNull());
    }

    void complaintNamingTheSameIdIsFinal()
    {
        RecordingEngine engine(&w);
        // The complaint names the ID already in use, so a retry could not help. It is returned as
        // the error after one dump, with no picture and no files.
        engine.scriptedErrors = {"Dump ID WRITE_DUMP for colorscale not found"};
        const RenderResult r = renderSnapshot(engine, request(folder->path()));
        QCOMPARE(r.error, "Dump ID WRITE_DUMP for colorscale not found");
        QCOMPARE(engine.sent.filter(QRegularExpression("^dump ")).size(), 1);
        QCOMPARE(r.dumpId, "WRITE_DUMP");
        QVERIFY(r.image.isNull());
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList());
    }

    void secondAttemptIsTheLast()
    {
        RecordingEngine engine(&w);
        // The first scripted error names another ID and causes a retry. The second error arrives
        // on that retry and is returned as it is: there is no third attempt and no switch to
        // single mode.
        engine.scriptedErrors = {"Dump ID other for colorscale not found",
                                 "Cannot use comm mode multi without multi-style neighbor lists"};
        const RenderResult r = renderSnapshot(engine, request(folder->path()));
        QCOMPARE(engine.sent.filter(QRegularExpression("^dump ")).size(), 2);
        QVERIFY(!engine.sent.contains("comm_modify mode single"));
        QCOMPARE(r.error, "Cannot use comm mode multi without multi-style neighbor lists");
        QCOMPARE(r.dumpId, "WRITE_DUMP"); // a failed render keeps the old ID
        QCOMPARE(w.idCount("dump"), 0);
    }

    void engineErrorLeavesNothingBehind()
    {
        RecordingEngine engine(&w);
        RenderRequest req = request(folder->path());
        // The engine rejects the unknown colour name. The failure must still leave no file and no
        // dump behind.
        req.view.boxColor = "nosuchcolour";
        const RenderResult r = renderSnapshot(engine, req);
        QVERIFY(!r.error.isEmpty());
        QVERIFY(r.image.isNull());
        QCOMPARE(QDir(folder->path()).entryList(QDir::Files), QStringList());
        QCOMPARE(w.idCount("dump"), 0);
    }

    void nothingIsSentDuringARun()
    {
        RecordingEngine engine(&w);
        // While a run is active, neither the render nor the centring sends anything. The result
        // reports nothing sent, and the centring returns an empty optional.
        engine.running = true;
        const RenderResult r = renderSnapshot(engine, request(folder->path()));
        QVERIFY(!r.sent);
        QVERIFY(engine.sent.isEmpty());
        QVERIFY(!groupCentre(engine, "all"));
        QVERIFY(engine.sent.isEmpty());
    }

    // The image folder is named in the dump command with the engine's own quoting; a
    // name no quote can carry is a render error before anything is sent.
    void unquotableFolderIsARenderError()
    {
        RecordingEngine engine(&w);
        const QString odd = folder->filePath("it's \"$x");
        QVERIFY(QDir().mkpath(odd));
        RenderResult r = renderSnapshot(engine, request(odd));
        QVERIFY2(r.error.isEmpty(), qPrintable(r.error));
        // A folder holding both quote kinds and "$" still renders: the dump path starts with three
        // double quotes.
        QVERIFY2(engine.sent.filter(" image 1 ").value(0).contains(" image 1 \"\"\"" + odd), qPrintable(engine.sent.join('\n')));
        engine.sent.clear();
        // A line break cannot be quoted at all. The result reports a render error and no picture,
        // and the engine receives nothing.
        r = renderSnapshot(engine, request(folder->filePath("line\nbreak")));
        QVERIFY(r.sent);
        QVERIFY(r.error.contains("cannot be named"));
        QVERIFY(r.image.isNull());
        QVERIFY(engine.sent.isEmpty());
    }

    // The bundled engine has no molecule templates: the preview's commands are
    // checked as sent.
    void moleculePreviewCommands()
    {
        RecordingEngine engine(&w);
        RenderRequest req = request(folder->path());
        // With a molecule named, one copy is created at the box centre in its own group, and the
        // dump shows that group instead of the requested one.
        req.molecule = "water";
        req.group = "mobile";
        renderSnapshot(engine, req);
        // For the 4-cell lattice, L = 4·∛(4/0.8442) ≈ 6.7184, so the centre lies at 3.35919 on
        // each axis. The run that follows applies the creation before the dump.
        QCOMPARE(engine.sent.value(1), "create_atoms 0 single 3.35919 3.35919 3.35919 mol water 312944 "
                                       "group imgviewer_tmp_mol units box");
        QCOMPARE(engine.sent.value(2), "run 0 post no");
        QVERIFY(engine.sent.filter(QRegularExpression("^dump ")).value(0).startsWith("dump WRITE_DUMP imgviewer_tmp_mol "));
        // The temporary atoms and then their group are deleted last, so the system returns to its
        // earlier state.
        QCOMPARE(engine.sent.mid(engine.sent.size() - 2),
                 QStringList({"delete_atoms group imgviewer_tmp_mol compress no", "group imgviewer_tmp_mol delete"}));
        // The user's neighbour exclusions are not touched.
        QVERIFY(engine.sent.filter("neigh_modify").isEmpty());
    }

    void recentringOnAGroup()
    {
        // The corner region spans 0 to 2 on each axis, so the corner group sits near the origin.
        w.commandsString("region corner block 0 2 0 2 0 2\ngroup corner region corner\n");
        RecordingEngine engine(&w);
        const auto all = groupCentre(engine, "all");
        QVERIFY(all);
        // The lattice fills [0, L) with atoms at multiples of half a cell: the mean lies
        // a quarter cell below the middle.
        const double lx = 4 * std::cbrt(4 / 0.8442);
        // With 4 cells, the mean lies at 0.5·L − L/16, which is 0.4375 of the box on each axis:
        // the centre comes back as a fraction of the box length.
        const double expected = (0.5 * lx - 0.25 * lx / 4) / lx;
        for (double c : *all) QVERIFY2(std::abs(c - expected) < 1e-9, qPrintable(QString::number(c)));
        const auto corner = groupCentre(engine, "corner");
        // The corner group's x fraction stays below 0.4, well under the whole system's 0.4375.
        QVERIFY(corner && (*corner)[0] < 0.4);
        // The helper variable used by the centring is removed again.
        QCOMPARE(w.hasId("variable", "VARNOKGUI_CX"), 0);
    }

    // A test double answers every read the render and the centring make.
    void answeredCentre_data()
    {
        QTest::addColumn<int>("dimension");
        QTest::addColumn<double>("z");
        QTest::addColumn<QVector<double>>("expected");
        // An infinite z reads as 0 in the result, like the dropped z of a 2d system.
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("3d") << 3 << 0.75 << QVector<double>{0.25, 0.5, 0.75};
        QTest::newRow("2d drops z") << 2 << 0.75 << QVector<double>{0.25, 0.5, 0.0};
        QTest::newRow("not finite is 0") << 3 << inf << QVector<double>{0.25, 0.5, 0.0};
    }
    void answeredCentre()
    {
        QFETCH(int, dimension);
        QFETCH(double, z);
        QFETCH(QVector<double>, expected);
        AnsweringEngine engine;
        engine.dimension = dimension;
        engine.variables = {{"VARNOKGUI_CX", 0.25}, {"VARNOKGUI_CY", 0.5}, {"VARNOKGUI_CZ", z}};
        // The centre is read back through the VARNOKGUI_CX, CY and CZ variables, which the double
        // answers. The first command sent computes the group's x mass centre.
        const auto c = groupCentre(engine, "mobile");
        QVERIFY(c);
        QCOMPARE(QVector<double>(c->begin(), c->end()), expected);
        QVERIFY(engine.sent.value(0).contains("xcm(mobile,x)"));
    }
    void answeredPreviewAndStep()
    {
        AnsweringEngine engine;
        RenderRequest req = request(folder->path());
        req.molecule = "water";
        const RenderResult r = renderSnapshot(engine, req);
        // The preview position comes from boxCentre, so -2.0 prints as "-2". The step read of 42
        // names the file.
        QCOMPARE(engine.sent.value(1),
                 "create_atoms 0 single 1.5 -2 0.25 mol water 312944 "
                 "group imgviewer_tmp_mol units box");
        QCOMPARE(r.imagePath, folder->filePath("in.melt.42.ppm"));
    }
};

VG_TEST_MAIN_CORE(TstRenderCycle)
#include "tst_rendercycle.moc"
