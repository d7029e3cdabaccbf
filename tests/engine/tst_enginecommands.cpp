// Texts of the engine commands: quoting, predefined variables, commands that name files.
#include "engine/enginecommands.h"

#include "testsupport.h"

#include <QtTest>

class TestEngineCommands : public QObject
{
    Q_OBJECT

private slots:
    void quoting_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("quoted");
        QTest::newRow("plain") << "/tmp/a b/x.restart" << "'/tmp/a b/x.restart'";
        QTest::newRow("dollar in single") << "/tmp/$HOME" << "'/tmp/$HOME'";
        QTest::newRow("apostrophe") << "/tmp/it's" << "\"\"\"/tmp/it's\"\"\"";
        QTest::newRow("both quotes") << "/a'b\"c" << "\"\"\"/a'b\"c\"\"\"";
        QTest::newRow("ends in quote") << "/a'b\"" << QString();
        QTest::newRow("apostrophe, triple") << "a'\"\"\"" << QString();
        QTest::newRow("apostrophe and dollar, ends in quote") << "$a'\"" << QString();
        QTest::newRow("line break") << "a\nb" << QString();
    }

    void quoting()
    {
        QFETCH(QString, text);
        QFETCH(QString, quoted);
        QCOMPARE(quoteForEngine(text), quoted);
    }

    void valueWords_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("words");
        QTest::newRow("several values") << " 2  3 " << "2 3";
        QTest::newRow("user quoted") << "'a b' \"c d\"" << "'a b' \"c d\"";
        QTest::newRow("apostrophe inside") << "it's" << "\"\"\"it's\"\"\"";
        QTest::newRow("unmatched opening") << "\"abc" << "'\"abc'";
        QTest::newRow("comment sign") << "a#b" << "'a#b'";
        QTest::newRow("trailing comment") << "300 400 # two temperatures" << "300 400";
        QTest::newRow("comment only") << "# none" << QString();
        QTest::newRow("quoted comment sign kept") << "'#1' 2 #x" << "'#1' 2";
        QTest::newRow("reference kept") << "${x}" << "${x}";
        QTest::newRow("cannot quote") << "a'\"\"\"" << QString();
    }

    void valueWords()
    {
        QFETCH(QString, value);
        QFETCH(QString, words);
        QCOMPARE(engineValueWords(value), words);
    }

    void presetCommands()
    {
        const QList<VariableEntry> vars{{"a", "2 3", "1"},       {"b", "", ""},
                                        {"c", "   ", "1"},       {"bad name", "1", ""},
                                        {"q", "it's", ""},       {"z", "a'\"\"\"", ""}};
        QStringList skipped;
        QCOMPARE(presetVariableCommands(7, vars, &skipped),
                 (QStringList{"variable gui_run index 7", "variable a index 2 3",
                              "variable q index \"\"\"it's\"\"\""}));
        QCOMPARE(skipped, QStringList{"z"});
        // The input check must know exactly the variables a run defines.
        QCOMPARE(presetVariableNames(vars), (QStringList{"gui_run", "a", "q"}));
        QCOMPARE(presetVariableNames({}), QStringList{"gui_run"});
    }

    void deleteCommands()
    {
        QCOMPARE(deleteVariableCommands({"x", "", "y", "z"}),
                 (QStringList{"variable z delete", "variable y delete", "variable x delete"}));
        QCOMPARE(extendRunCommands(500), QStringLiteral("timer timeout off\nrun 500 start 0\n"));
        QCOMPARE(extendRunSeparator(500),
                 QStringLiteral("\n========== Extending run by 500 steps ==========\n\n"));
    }

    void pathCommands()
    {
        QCOMPARE(writeRestartCommand("/tmp/my run.restart"),
                 QStringLiteral("write_restart '/tmp/my run.restart'"));
        QCOMPARE(readRestartCommand("/tmp/it's"), QStringLiteral("read_restart \"\"\"/tmp/it's\"\"\""));
        QCOMPARE(writeDataCommand("/x y/d.data", "pair ij noinit"),
                 QStringLiteral("write_data '/x y/d.data' pair ij noinit"));
        QCOMPARE(writeDataCommand("/x/d.data"), QStringLiteral("write_data '/x/d.data'"));
        QVERIFY(writeRestartCommand("a'\"").isEmpty());
        QVERIFY(writeDataCommand("a\nb", "x").isEmpty());
    }

    void snapshotSetup_data()
    {
        QTest::addColumn<QString>("buffer");
        QTest::addColumn<QString>("setup");
        QTest::newRow("run in the middle") << "units lj\nlattice fcc 0.8\nrun 100\nprint x"
                                           << "units lj\nlattice fcc 0.8\nrun 0 pre yes post no";
        QTest::newRow("indented minimize after blank")
            << "units lj\n\n   minimize 1 2 3 4" << "units lj\n\nrun 0 pre yes post no";
        QTest::newRow("run first") << "run 10\nunits lj" << "\nrun 0 pre yes post no";
        QTest::newRow("only in a word") << "units lj\nprint 'run 5'\nrerun x" << QString();
        QTest::newRow("run without blank after") << "units lj\nrun" << QString();
    }

    void snapshotSetup()
    {
        QFETCH(QString, buffer);
        QFETCH(QString, setup);
        QCOMPARE(snapshotSetupText(buffer), setup);
    }
};

VG_TEST_MAIN_CORE(TestEngineCommands)
#include "tst_enginecommands.moc"
