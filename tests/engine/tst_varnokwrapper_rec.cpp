// The wrapper against a recording stand-in of the engine library: which engine
// calls it makes, with which arguments, and what it answers.
#include "engine/varnokwrapper.h"
#include "recvarnok.h"
#include "testsupport.h"

#include <QtTest>

#include <string>
#include <vector>

using Calls = std::vector<std::string>;

namespace {

// Turns the recorded calls into a QStringList so they can be compared with list literals,
// including UTF-8 text built by fromUtf8.
QStringList toList(const Calls &calls)
{
    QStringList out;
    for (const auto &c : calls) out << QString::fromStdString(c);
    return out;
}

// The recorder logs this open as "varnok_open_no_mpi(3,VARNOK-GUI,-log,none,null)".
void openWrapper(VarnokWrapper &w)
{
    char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
    char *argv[] = {a0, a1, a2};
    w.open(3, argv);
}

} // namespace

class TestVarnokWrapperRec : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test function and every data row, so recorded calls and canned answers do
    // not carry over from one case to the next.
    void init() { rec::reset(); }

    void namesInOneCall()
    {
        VarnokWrapper w;
        QVERIFY(w.idNames("dump").isEmpty()); // closed: no engine call
        QVERIFY(rec::calls.empty());
        openWrapper(w);
        // The empty middle ID is dropped by idNames, giving d1 and d3.
        rec::ids["dump"] = {"d1", "", "d3"};
        rec::styles["pair"] = {"lj/cut"};
        QCOMPARE(w.idNames("dump"), (QStringList{"d1", "d3"}));
        QCOMPARE(w.styleNames("pair"), QStringList{"lj/cut"});
        rec::ids["variable"] = {"a", "b"};
        // Every name-style query copies these same 6 bytes ("a = 1" plus its NUL), so asking once
        // for each of the two variables yields "a = 1" twice.
        rec::nameBytes = std::string("a = 1\0", 6);
        QCOMPARE(w.variableInfos(), (QStringList{"a = 1", "a = 1"}));
    }

    void closedWrapperAnswersWithoutEngine()
    {
        VarnokWrapper w;
        // The preset text is checked again after the calls below, which shows that no raw-buffer
        // query wrote into buf while closed.
        char buf[16] = "untouched";
        QCOMPARE(w.version(), 0);
        QCOMPARE(w.isRunning(), false);
        QCOMPARE(w.idCount("compute"), 0);
        QCOMPARE(w.hasId("compute", "c1"), 0);
        QVERIFY(w.idName("compute", 0).isEmpty());
        QCOMPARE(w.idName("compute", 0, buf, 16), 0);
        QCOMPARE(w.styleCount("pair"), 0);
        QVERIFY(w.styleName("pair", 0).isEmpty());
        QCOMPARE(w.styleName("pair", 0, buf, 16), 0);
        QVERIFY(w.variableInfo(0).isEmpty());
        QCOMPARE(w.variableInfo(0, buf, 16), 0);
        QCOMPARE(w.extractSetting("box_exist"), 0);
        QVERIFY(!w.extractGlobal("units"));
        QVERIFY(!w.globalText("units"));
        QVERIFY(!w.extractPair("sigma"));
        QVERIFY(!w.extractAtom("mass"));
        QCOMPARE(w.extractVariableDatatype("x"), -1);
        QVERIFY(!w.extractCompute("c1", 1, 1));
        QVERIFY(!w.extractFix("f1", 1, 2, -1, -1));
        QCOMPARE(w.getThermo("step"), 0.0);
        QVERIFY(!w.lastThermo("line", 0));
        QVERIFY(!w.thermoRow(-1, "serial", 0));
        w.command("clear");
        w.commandsString("print hello");
        w.file("in.melt");
        w.forceTimeout();
        w.close();
        w.finalize();
        QCOMPARE(QByteArray(buf), QByteArray("untouched"));
        // An empty call list shows that none of the calls above reached the engine.
        QCOMPARE(rec::calls, Calls{});

        // The few calls that reach the engine while closed.
        QCOMPARE(w.extractVariable("x"), 0.0);
        // Error queries go to the engine even with a null handle, so what they report is the
        // engine's answer for that null handle.
        QCOMPARE(w.hasError(), false);
        QVERIFY(w.lastErrorMessage().isEmpty());
        rec::hasError = 1;
        // 21 characters of message plus the terminating NUL make 22 bytes.
        rec::nameBytes = std::string("Invalid VARNOK handle\0", 22);
        QCOMPARE(w.hasError(), true);
        QCOMPARE(w.lastErrorMessage(), QString("Invalid VARNOK handle"));
        QCOMPARE(w.getLastErrorMessage(buf, 16), 1);
        // extractVariable skips the extraction but still frees a null pointer; has_error appears
        // four times, from the two hasError calls and from the has_error check inside each of the
        // two lastErrorMessage calls, and the message is fetched with 1024 for lastErrorMessage
        // and 16 for the raw form.
        QCOMPARE(toList(rec::calls),
                 QStringList({"varnok_free(null)", "varnok_has_error(null)",
                              "varnok_has_error(null)", "varnok_has_error(null)",
                              "varnok_has_error(null)",
                              "varnok_get_last_error_message(null,1024)",
                              "varnok_get_last_error_message(null,16)"}));
    }

    void lifecycle()
    {
        VarnokWrapper w;
        // The failed open is still recorded as an engine call, but it leaves the wrapper closed,
        // so the version query just below records nothing.
        rec::failOpen = true;
        openWrapper(w);
        QCOMPARE(w.version(), 0); // failed open leaves it closed
        rec::failOpen = false;
        openWrapper(w);
        char b0[] = "other";
        char *argv2[] = {b0};
        // Ignored while open: no second open with argc 1 appears in the recorded list.
        w.open(1, argv2); // already open: ignored
        QCOMPARE(w.version(), 20260902);
        // The first finalize closes and then runs the three global finalize calls; the second
        // finalize and the close after it find nothing open and record nothing.
        w.finalize();
        w.finalize();
        w.close();
        QCOMPARE(w.version(), 0);
        QCOMPARE(toList(rec::calls),
                 QStringList({"varnok_open_no_mpi(3,VARNOK-GUI,-log,none,null)",
                              "varnok_open_no_mpi(3,VARNOK-GUI,-log,none,null)",
                              "varnok_version(h)", "varnok_close(h)", "varnok_mpi_finalize()",
                              "varnok_kokkos_finalize()", "varnok_python_finalize()"}));

        // A second close on an already closed wrapper records no further varnok_close.
        rec::reset();
        openWrapper(w);
        w.close();
        w.close();
        QCOMPARE(toList(rec::calls),
                 QStringList({"varnok_open_no_mpi(3,VARNOK-GUI,-log,none,null)",
                              "varnok_close(h)"}));
    }

    void openWrapperPassesThrough()
    {
        VarnokWrapper w;
        openWrapper(w);
        rec::reset();
        // Even an empty command is forwarded, recorded as "varnok_command(h,)".
        w.command("");
        // The text and the path reach the engine verbatim: UTF-8 bytes and the space in the path
        // arrive unchanged.
        w.commandsString(QString::fromUtf8("print \"\xc3\xa9t\xc3\xa9\"\nprint b"));
        w.file("/tmp/a b/in.x");
        // 7, 3, 4 and 2.5 are the recorder's canned answers, passed back unchanged by the wrapper.
        QCOMPARE(w.extractSetting("ntypes"), 7);
        QVERIFY(w.extractGlobal("units"));
        QVERIFY(w.extractPair("sigma"));
        QVERIFY(w.extractAtom("mass"));
        QCOMPARE(w.idCount("fix"), 3);
        QCOMPARE(w.hasId("fix", "f1"), 1);
        QCOMPARE(w.styleCount("pair"), 4);
        QCOMPARE(w.getThermo("cpu"), 2.5);
        QVERIFY(w.lastThermo("data", 3));
        QCOMPARE(w.isRunning(), true);
        w.forceTimeout();
        // The config queries take no handle, as their recorded form with empty parentheses shows.
        QCOMPARE(w.configHasPackage("OPT"), true);
        QCOMPARE(w.configAccelerator("KOKKOS", "api", "openmp"), true);
        QCOMPARE(w.configHasOmpSupport(), true);
        QCOMPARE(w.configHasPngSupport(), false);
        QCOMPARE(w.configHasJpegSupport(), true);
        QCOMPARE(w.configHasCurlSupport(), false);
        QCOMPARE(w.hasGpuDevice(), false);
        // hasPlugin and loadLib do not appear in the recorded list: they answer false and true
        // without any engine call.
        QCOMPARE(w.hasPlugin(), false);
        QCOMPARE(w.loadLib("/nowhere/libx.so"), true);
        QCOMPARE(toList(rec::calls),
                 QStringList({"varnok_command(h,)",
                              QString::fromUtf8("varnok_commands_string(h,print \"\xc3\xa9t\xc3\xa9\"\nprint b)"),
                              "varnok_file(h,/tmp/a b/in.x)",
                              "varnok_extract_setting(h,ntypes)",
                              "varnok_extract_global(h,units)", "varnok_extract_pair(h,sigma)",
                              "varnok_extract_atom(h,mass)", "varnok_id_count(h,fix)",
                              "varnok_has_id(h,fix,f1)", "varnok_style_count(h,pair)",
                              "varnok_get_thermo(h,cpu)", "varnok_last_thermo(h,data,3)",
                              "varnok_is_running(h)", "varnok_force_timeout(h)",
                              "varnok_config_has_package(OPT)",
                              "varnok_config_accelerator(KOKKOS,api,openmp)",
                              "varnok_config_has_omp_support()",
                              "varnok_config_has_png_support()",
                              "varnok_config_has_jpeg_support()",
                              "varnok_config_has_curl_support()", "varnok_has_gpu_device()"}));
    }

    // Styles 0 to 2 and types 0 to 2 pass unchanged, type 3 becomes 4 and type 4 becomes 5, and
    // any other style or type becomes -1 on its own; for example, style 1 with type 3 is sent as
    // "1,4".
    void styleAndTypeMapping_data()
    {
        QTest::addColumn<int>("style");
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("passed");
        QTest::newRow("global scalar") << 0 << 0 << "0,0";
        QTest::newRow("per-atom vector") << 1 << 1 << "1,1";
        QTest::newRow("local array") << 2 << 2 << "2,2";
        QTest::newRow("rows 3->4") << 1 << 3 << "1,4";
        QTest::newRow("columns 4->5") << 1 << 4 << "1,5";
        QTest::newRow("type 5 unknown") << 1 << 5 << "1,-1";
        QTest::newRow("type negative") << 0 << -1 << "0,-1";
        QTest::newRow("style 3 unknown") << 3 << 1 << "-1,1";
        QTest::newRow("style negative") << -1 << 2 << "-1,2";
    }
    void styleAndTypeMapping()
    {
        QFETCH(int, style);
        QFETCH(int, type);
        QFETCH(QString, passed);
        VarnokWrapper w;
        openWrapper(w);
        rec::reset();
        QVERIFY(w.extractCompute("c1", style, type));
        // extractFix uses the same mapping, while its two trailing indices pass through as given,
        // -1 included.
        QVERIFY(w.extractFix("f1", style, type, 2, 3));
        QVERIFY(w.extractFix("f1", style, type, -1, -1));
        QCOMPARE(toList(rec::calls), QStringList({"varnok_extract_compute(h,c1," + passed + ")",
                                                  "varnok_extract_fix(h,f1," + passed + ",2,3)",
                                                  "varnok_extract_fix(h,f1," + passed + ",-1,-1)"}));
    }

    // Engine datatypes 0 and 3 come back as they are; 4 and negative values are reported as -1.
    void variables_data()
    {
        QTest::addColumn<int>("engineType");
        QTest::addColumn<int>("type");
        QTest::newRow("scalar") << 0 << 0;
        QTest::newRow("string") << 3 << 3;
        QTest::newRow("unknown 4") << 4 << -1;
        QTest::newRow("negative") << -2 << -1;
    }
    void variables()
    {
        QFETCH(int, engineType);
        QFETCH(int, type);
        VarnokWrapper w;
        openWrapper(w);
        rec::datatype = engineType;
        QCOMPARE(w.extractVariableDatatype("temp"), type);

        rec::reset();
        // The double is read from the returned pointer, which is then freed; a null result gives
        // 0.0 and still calls varnok_free with null.
        rec::variableValue = 1.25;
        QCOMPARE(w.extractVariable("x"), 1.25);
        rec::variableNull = true;
        QCOMPARE(w.extractVariable("y"), 0.0);
        QCOMPARE(toList(rec::calls), QStringList({"varnok_extract_variable(h,x,<nullptr>)",
                                                  "varnok_free(variable)",
                                                  "varnok_extract_variable(h,y,<nullptr>)",
                                                  "varnok_free(null)"}));
    }

    void namesFromBuffers_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("result");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("message");
        const QByteArray full(1024, 'n');
        // A full 1024-byte buffer without a NUL still yields all 1024 characters, cut off at the
        // buffer size.
        QTest::newRow("1024 bytes without NUL") << full << 1 << QString(full) << QString(full);
        QTest::newRow("NUL at 10") << QByteArray("abcdefghij\0klm", 14) << 1 << "abcdefghij"
                                   << "abcdefghij";
        QTest::newRow("NUL first") << QByteArray("\0x", 2) << 1 << "" << "";
        // When the engine answers 0, the name queries return empty, while lastErrorMessage still
        // decodes the buffer and returns "stale".
        QTest::newRow("engine result 0") << QByteArray("stale\0", 6) << 0 << "" << "stale";
        QTest::newRow("utf-8") << QByteArray("caf\xc3\xa9\0", 6) << 1
                               << QString::fromUtf8("caf\xc3\xa9") << QString::fromUtf8("caf\xc3\xa9");
    }
    void namesFromBuffers()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, result);
        QFETCH(QString, name);
        QFETCH(QString, message);
        VarnokWrapper w;
        openWrapper(w);
        rec::reset();
        rec::nameBytes = bytes.toStdString();
        rec::nameResult = result;
        rec::hasError = 1;
        // Each name query asks for a 1024-byte buffer and decodes it as UTF-8, as the recorded
        // sizes and the utf-8 row show.
        QCOMPARE(w.idName("compute", 2), name);
        QCOMPARE(w.styleName("pair", 1), name);
        QCOMPARE(w.variableInfo(4), name);
        QCOMPARE(w.lastErrorMessage(), message); // reads the buffer whatever the result
        QCOMPARE(toList(rec::calls),
                 QStringList({"varnok_id_name(h,compute,2,1024)", "varnok_style_name(h,pair,1,1024)",
                              "varnok_variable_info(h,4,1024)", "varnok_has_error(h)",
                              "varnok_get_last_error_message(h,1024)"}));
        // The raw forms hand over the caller's buffer and size and return the result.
        char buf[8] = {};
        // Whatever the engine answers is returned unchanged to the caller.
        QCOMPARE(w.idName("group", 0, buf, 8), result);
        QCOMPARE(w.styleName("fix", 0, buf, 8), result);
        QCOMPARE(w.variableInfo(0, buf, 8), result);
        QCOMPARE(w.getLastErrorMessage(buf, 8), result);
    }

    // With has_error reporting nothing, lastErrorMessage stops after that single check and never
    // fetches the buffer.
    void noErrorReadsNoMessage()
    {
        VarnokWrapper w;
        openWrapper(w);
        rec::reset();
        rec::nameBytes = "should not be read";
        QVERIFY(w.lastErrorMessage().isEmpty());
        QCOMPARE(toList(rec::calls), QStringList({"varnok_has_error(h)"}));
    }
};

// Not the shared test main: that one pulls in the front-end library's resources,
// and this executable must not link the front-end library.
int main(int argc, char **argv)
{
    vgtest::initTestEnvironment();
    // A QCoreApplication is enough for this test; it needs no GUI application.
    QCoreApplication app(argc, argv);
    vgtest::initTestApplication();
    TestVarnokWrapperRec tc;
    return vgtest::exec(&tc, argc, argv);
}
#include "tst_varnokwrapper_rec.moc"
