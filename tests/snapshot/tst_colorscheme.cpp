// Colour-scheme files: the exact document, every warning of the reader, channel and
// light defaults, the atomic write, and loading and saving through the viewer's menu.
#include "core/outputsilencer.h"
#include "engine/varnokwrapper.h"
#include "snapshot/colorscheme.h"
#include "snapshot/imageviewer.h"
#include "snapshot/typecolorsdialog.h"
#include "testsupport.h"

#include <QFile>
#include <QFileDialog>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <unistd.h>

namespace {

// Builds a colors file from raw JSON fragments. The default head holds the three keys a readable
// file needs, and the reader tests pass a changed head to trigger rejection. For example,
// scheme("[]", "{}") gives {"application": "VARNOK", "format": "colors", "revision": 1, "colors":
// [], "lights": {}}.
QByteArray scheme(const QByteArray &colors, const QByteArray &lights,
                  const QByteArray &head = R"("application": "VARNOK", "format": "colors", "revision": 1)")
{
    return "{" + head + ", \"colors\": " + colors + ", \"lights\": " + lights + "}";
}

// An engine holding one atom in a 4 x 4 x 4 box of `types` atom types, at `at`.
void openOneAtomBox(VarnokWrapper &w, int types, const char *at)
{
    // Writable char arrays, because open takes a non-const argv.
    char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
    char *argv[] = {a0, a1, a2};
    w.open(3, argv);
    // Output is silenced only while the setup commands run and is restored right after, even if a
    // command fails. The caller then checks hasError.
    silenceStdout();
    // The box spans 0 to 4 in each direction in box units, so `at` must lie inside it. For
    // example, "1 1 1" places the single atom of type 1 there.
    w.commandsString(QString("units lj\nregion box block 0 4 0 4 0 4 units box\ncreate_box %1 box\n"
                             "create_atoms 1 single %2 units box\nmass * 1.0\npair_style zero 2.0\n"
                             "pair_coeff * *\n")
                         .arg(types)
                         .arg(at));
    restoreStdout();
}

} // namespace

class TstColorScheme : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // The writer sorts the keys, indents by four blanks, ends the text with a newline and adds the
    // schema key. Channels are written as fractions: 255 gives 1, 0 gives 0, and 34 gives 34/255,
    // printed as 0.13333334028720856 because redF returns a float. Default lights give ambient 0,
    // key 0.9, fill 0.45 and back 0.9.
    void documentText()
    {
        const QList<TypeColor> colors = {{"gray", QColor(34, 255, 0)}};
        const QByteArray doc = colorSchemeDocument(typeColorsToJson(colors), lightsToJson({}));
        const QByteArray expected = "{\n"
                                    "    \"application\": \"VARNOK\",\n"
                                    "    \"colors\": [\n"
                                    "        {\n"
                                    "            \"blue\": 0,\n"
                                    "            \"green\": 1,\n"
                                    "            \"name\": \"gray\",\n"
                                    "            \"red\": 0.13333334028720856\n"
                                    "        }\n"
                                    "    ],\n"
                                    "    \"format\": \"colors\",\n"
                                    "    \"lights\": {\n"
                                    "        \"ambient\": 0,\n"
                                    "        \"back\": 0.9,\n"
                                    "        \"fill\": 0.45,\n"
                                    "        \"key\": 0.9\n"
                                    "    },\n"
                                    "    \"revision\": 1,\n"
                                    "    \"schema\": \"" + kColorSchemaUrl.toUtf8() + "\"\n"
                                    "}\n";
        QCOMPARE(doc, expected);
        QVERIFY(kColorSchemaUrl.endsWith("/json/color-schema.json"));
    }

    // Each row gives the file text, the exact warning with F as the file name, and whether the
    // reader still returns an object. Header faults reject the file. An empty colors array or an
    // empty lights object only warns.
    void readerWarnings_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("usable");
        const QByteArray ok = R"([{"name": "red", "red": 1, "green": 0, "blue": 0}])";
        const QByteArray lights = R"({"ambient": 0.1, "key": 0.8, "fill": 0.4, "back": 0.7})";
        // A top-level array parses without error but is not an object, so the message carries the
        // parser's "no error occurred" text.
        QTest::newRow("array at the top") << QByteArray("[1, 2]") << "Invalid JSON colors file 'F': no error occurred" << false;
        QTest::newRow("broken") << QByteArray("{\"a\": ") << "Invalid JSON colors file 'F': unterminated object" << false;
        // The application value is matched case-sensitively.
        QTest::newRow("application case") << scheme(ok, lights, R"("application": "varnok", "format": "colors", "revision": 1)")
                                          << "JSON colors file 'F' is not a VARNOK colors file." << false;
        QTest::newRow("other format") << scheme(ok, lights, R"("application": "VARNOK", "format": "palette", "revision": 1)")
                                      << "JSON colors file 'F' is not a VARNOK colors file." << false;
        QTest::newRow("revision 2") << scheme(ok, lights, R"("application": "VARNOK", "format": "colors", "revision": 2)")
                                    << "JSON colors file 'F' has incompatible revision 2 instead of 1" << false;
        // The revision is read as an integer. A missing key or a string value reads as 0, and the
        // message reports that 0.
        QTest::newRow("revision missing") << scheme(ok, lights, R"("application": "VARNOK", "format": "colors")")
                                          << "JSON colors file 'F' has incompatible revision 0 instead of 1" << false;
        QTest::newRow("revision as text") << scheme(ok, lights, R"("application": "VARNOK", "format": "colors", "revision": "1")")
                                          << "JSON colors file 'F' has incompatible revision 0 instead of 1" << false;
        // An empty colors array is reported the same way as a missing colors entry, yet the object
        // is still usable.
        QTest::newRow("no colors") << scheme("[]", lights) << "JSON colors file 'F' contains no colors entry" << true;
        QTest::newRow("no lights") << scheme(ok, "{}") << "JSON colors file 'F' contains no lights entry" << true;
        QTest::newRow("complete") << scheme(ok, lights) << "" << true;
    }
    void readerWarnings()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, warning);
        QFETCH(bool, usable);
        // The second argument is the file name used in the messages.
        const ColorSchemeRead r = parseColorScheme(content, "F");
        QCOMPARE(r.warning, warning);
        // A usable result is exactly a non-empty object. Rejected files give an empty one.
        QCOMPARE(!r.object.isEmpty(), usable);
    }

    // Channels are clamped to [0, 1], so red 1.7 gives 1 and green -0.2 gives 0. The missing blue
    // channel becomes 1 and the missing name becomes empty.
    void entryDefaults()
    {
        const TypeColor c = typeColorFromJson(QJsonDocument::fromJson(R"({"red": 1.7, "green": -0.2})").object());
        QCOMPARE(c.name, QString());
        QCOMPARE(c.color, QColor::fromRgbF(1, 0, 1));
        // A value that is not an object gives white.
        QCOMPARE(typeColorFromJson(QJsonValue(3)).color, QColor(Qt::white));
        const SceneLights l = lightsFromJson(
            QJsonDocument::fromJson(R"({"key": 2.5, "fill": "x", "back": 1e308, "ambient": -1})").object());
        QCOMPARE(l.key, 2.5); // the engine's range, not the dialog's
        // The string "x" is not a number and reads as 0.
        QCOMPARE(l.fill, 0.0);
        // The value 1e308 is clamped to kLightMax, and the ambient value of -1 is clamped up to 0.
        QCOMPARE(l.back, kLightMax);
        QCOMPARE(l.ambient, 0.0);
    }

    // Growing from the defaults to 20 entries repeats them from the start, so entries 16 to 19
    // copy entries 0 to 3.
    void growingTheList()
    {
        QList<TypeColor> colors = deftypecolors;
        growTypeColors(colors, 20);
        QCOMPARE(colors.size(), 20);
        for (int j = 16; j < 20; ++j) QCOMPARE(colors[j].name, deftypecolors[j - 16].name);
        // Asking for fewer entries than the list holds leaves the list at 20 and never shrinks it.
        growTypeColors(colors, 8);
        QCOMPARE(colors.size(), 20);
    }

    // A write that cannot finish must not destroy the scheme saved before.
    void failedWriteKeepsTheOldFile()
    {
        // Directory permissions do not stop root, so the failing write could not be provoked.
        if (geteuid() == 0) QSKIP("the file system lets root write anywhere");
        QTemporaryDir dir;
        const QString path = dir.filePath("colors.json");
        // An empty return means the write succeeded. A non-empty return is the error message.
        QVERIFY(writeColorScheme(path, "old").isEmpty());
        // Once the folder loses its write permission, no new file can be created beside
        // colors.json. The write of "new" fails, and the file still holds "old".
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::ExeOwner);
        QVERIFY(!writeColorScheme(path, "new").isEmpty());
        // Write permission is restored before reading, so that QTemporaryDir can remove the folder
        // afterwards.
        QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("old"));
    }

    void writeToAFolderFails()
    {
        QTemporaryDir dir;
        // The folder must still exist afterwards: the failed write did not replace or remove it.
        QVERIFY(!writeColorScheme(dir.path(), "x").isEmpty());
        QVERIFY(QFileInfo(dir.path()).isDir());
    }

    // The viewer saves and loads through its menu slots. AutoAnswer fills in each file dialog and
    // records the messages shown.
    void menuSaveAndLoadThroughTheViewer()
    {
        VarnokWrapper w;
        openOneAtomBox(w, 5, "1 1 1");
        QVERIFY2(!w.hasError(), qPrintable(w.lastErrorMessage()));
        QTemporaryDir dir;
        {
            vgtest::AutoAnswer answer;
            ImageViewer v("in.five", &w, nullptr);
            // The answer has no extension, and the file checked afterwards is scheme.json, so the
            // save adds ".json".
            vgtest::answerFileDialog(answer, dir.filePath("scheme"));
            v.saveColors();
            QVERIFY(QFile::exists(dir.filePath("scheme.json")));

            QFile three(dir.filePath("three.json"));
            QVERIFY(three.open(QIODevice::WriteOnly));
            // Three colours and an empty lights object: the file is loaded with a warning.
            three.write(scheme(R"([{"name": "red", "red": 1, "green": 0, "blue": 0},
                                   {"name": "green", "red": 0, "green": 1, "blue": 0},
                                   {"name": "blue", "red": 0, "green": 0, "blue": 1}])",
                               "{}"));
            three.close();
            vgtest::answerFileDialog(answer, three.fileName());
            // The render count is taken before loading, to show that one load renders exactly
            // once.
            const int renders = v.renderCount();
            v.loadColors();
            QCOMPARE(answer.seen.last().text, "JSON colors file '" + three.fileName() + "' contains no lights entry");
            QCOMPARE(v.state().typeColors.size(), 3);
            // No lights entry leaves the key light at its default of 0.9.
            QCOMPARE(v.state().keyLight, 0.9);
            QCOMPARE(v.renderCount(), renders + 1);
            // Types 4 and 5 take the first two colours again.
            const QString modify = v.lastDumpModifyText();
            // Each check also passes when the default name for that type was already the same. In
            // that case the command needs no acolor for that type.
            QVERIFY2(deftypecolors[3].name == "red" || modify.contains(" acolor 4 red"), qPrintable(modify));
            QVERIFY2(deftypecolors[4].name == "green" || modify.contains(" acolor 5 green"), qPrintable(modify));

            // The first file brings the 16 defaults back.
            vgtest::answerFileDialog(answer, dir.filePath("scheme.json"));
            // Loading the saved defaults brings the list back to its full length, replacing the
            // three-entry list.
            v.loadColors();
            QCOMPARE(v.state().typeColors.size(), deftypecolors.size());
            QCOMPARE(v.state().typeColors[2].name, deftypecolors[2].name);
        }
        // The engine is closed only after the viewer's scope has ended.
        w.close();
    }

    void typeColorDialog()
    {
        VarnokWrapper w;
        char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
        char *argv[] = {a0, a1, a2};
        w.open(3, argv);
        silenceStdout();
        w.commandsString("units lj\nregion box block 0 4 0 4 0 4 units box\ncreate_box 20 box\n"
                         "create_atoms 1 single 1 1 1 units box\nmass * 1.0\npair_style zero 2.0\npair_coeff * *\n");
        restoreStdout();
        QVERIFY2(!w.hasError(), qPrintable(w.lastErrorMessage()));
        {
            vgtest::AutoAnswer answer;
            ImageViewer v("in.twenty", &w, nullptr);
            QString title, name17;
            // The hook is offered each dialog that opens. Returning false passes over dialogs that
            // lack the type17 field. Rows are named type<N>, red<N>, green<N> and blue<N>,
            // counting from 1.
            answer.setHook([&title, &name17](QWidget *dialog) {
                if (!dialog->findChild<QLineEdit *>("type17")) return false;
                title = dialog->windowTitle();
                name17 = dialog->findChild<QLineEdit *>("type17")->text();
                dialog->findChild<QLineEdit *>("type1")->setText("mytype");
                dialog->findChild<QLineEdit *>("red1")->setText("0.500");
                dialog->findChild<QLineEdit *>("green2")->setText("7"); // not acceptable: kept
                dialog->findChild<QLineEdit *>("type3")->setText("");
                // The accept is queued, so it runs from the dialog's own event loop after the hook
                // returns.
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                return true;
            });
            const int renders = v.renderCount();
            v.colorSettings();
            QCOMPARE(title, "VARNOK-GUI - Atom Type Colors");
            QCOMPARE(name17, "type17");
            // The list grew to the 20 types the engine holds, though the defaults are shorter.
            const QList<TypeColor> &colors = v.state().typeColors;
            QCOMPARE(colors.size(), 20);
            // New entries take the colours of the first ones and the names their rows showed.
            for (int j = 16; j < 20; ++j) {
                QCOMPARE(colors[j].name, QString("type%1").arg(j + 1));
                QCOMPARE(colors[j].color.rgb(), deftypecolors[j - 16].color.rgb());
            }
            // The red channel is compared within a tolerance, not for exact equality.
            QVERIFY(qAbs(colors[0].color.redF() - 0.5f) < 1e-4f);
            QCOMPARE(colors[1].color.rgb(), deftypecolors[1].color.rgb());
            // Clearing the name field stores an empty name and does not restore the default.
            QCOMPARE(colors[2].name, QString());
            QCOMPARE(v.renderCount(), renders + 1);

            // Cancel changes nothing and renders nothing.
            answer.setHook([](QWidget *dialog) {
                // Rejecting after an edit must leave the stored red channel at 0.5 and must not
                // render.
                if (!dialog->findChild<QLineEdit *>("red1")) return false;
                dialog->findChild<QLineEdit *>("red1")->setText("0.000");
                QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                return true;
            });
            v.colorSettings();
            QVERIFY(qAbs(v.state().typeColors[0].color.redF() - 0.5f) < 1e-4f);
            QCOMPARE(v.renderCount(), renders + 1);
        }
        w.close();
    }

    // A type named after a colour of the engine's list shows and draws that colour,
    // and never redefines it: a background of the same name keeps its own colour.
    void knownColourNames()
    {
        {
            // The settings object lives in its own scope, so it is destroyed before the viewer
            // reads these values.
            QSettings settings;
            settings.setValue("snapshot/backcolor", "skyblue");
            settings.setValue("snapshot/usegradient", false);
            settings.setValue("snapshot/box", false);
        }
        VarnokWrapper w;
        openOneAtomBox(w, 2, "2 2 2");
        QVERIFY2(!w.hasError(), qPrintable(w.lastErrorMessage()));
        {
            vgtest::AutoAnswer answer;
            ImageViewer v("in.two", &w, nullptr);
            QStringList shown;
            answer.setHook([&shown](QWidget *dialog) {
                auto field = [dialog](const QString &name) {
                    return dialog->findChild<QLineEdit *>(name);
                };
                // Returns false for any dialog without a type1 field.
                if (!field("type1")) return false;
                // Typing a known name shows its colour.
                field("type1")->clear();
                // keyClicks types key by key, unlike setText, so the dialog's handlers for typed
                // edits run. Skyblue is (135, 206, 235), shown as 135/255 = 0.529, 206/255 = 0.808
                // and 235/255 = 0.922.
                QTest::keyClicks(field("type1"), "skyblue");
                shown << field("red1")->text() + " " + field("green1")->text() + " "
                        + field("blue1")->text();
                // Channels made to differ from a known name's colour rename the row.
                field("green2")->clear();
                // Typing a green channel that differs from the row's named colour renames the row
                // to type2.
                QTest::keyClicks(field("green2"), "0.5");
                shown << field("type2")->text();
                // Even channels set without typing do not redefine the known name.
                field("red1")->setText("1.000");
                field("green1")->setText("0.000");
                field("blue1")->setText("0.000");
                QMetaObject::invokeMethod(dialog, "accept", Qt::QueuedConnection);
                return true;
            });
            v.colorSettings();
            // The first entry is the channels shown after typing skyblue. The second is the name
            // row 2 took after its green channel was typed.
            QCOMPARE(shown, QStringList({"0.529 0.808 0.922", "type2"}));
            QCOMPARE(v.state().typeColors[0].name, QString("skyblue"));
            QCOMPARE(v.state().typeColors[0].color, QColor(135, 206, 235));
            QCOMPARE(v.state().typeColors[1].name, QString("type2"));
            const QString modify = v.lastDumpModifyText();
            // The modify text holds no colour definition for skyblue, but it defines type2 and
            // assigns that name to type 2.
            QVERIFY2(!modify.contains(" color skyblue"), qPrintable(modify));
            QVERIFY2(modify.contains(" color type2 0.13") && modify.contains(" acolor 2 type2"),
                     qPrintable(modify));
            // The background is drawn skyblue, not the red typed into the channels.
            QCOMPARE(QColor(v.currentImage().pixel(2, 2)), QColor(135, 206, 235));
            // Only the colour dialog opened during this test.
            QCOMPARE(answer.count(), 1);
        }
        w.close();
        // Clears the settings written above, so the next test sees no skyblue background.
        vgtest::clearSettings();
    }
};

VG_TEST_MAIN(TstColorScheme)
#include "tst_colorscheme.moc"
