// Readers of the settings store: damaged values give the default, sizes and lists
// are kept in range.
#include "core/settings.h"

#include "testsupport.h"

#include <QSettings>
#include <QtTest>

// Each test starts from an empty settings store, so the stored values of one row cannot reach
// another.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls init before every test function and before each of its data rows.
    void init() { vgtest::clearSettings(); }

    // Each row gives what settingInt, settingBool and settingDouble must return for one stored
    // value. The int reader takes only whole numbers that fit an int: "0.25" gives the default 7
    // there, yet 0.25 from the double reader.
    void readersFallBack_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("asInt");
        QTest::addColumn<bool>("asBool");
        QTest::addColumn<double>("asDouble");
        // Defaults used below: int 7, bool true, double 0.5.
        QTest::newRow("missing") << QVariant() << 7 << true << 0.5;
        QTest::newRow("int") << QVariant(3) << 3 << true << 3.0;
        QTest::newRow("text number") << QVariant("12") << 12 << true << 12.0;
        QTest::newRow("garbage") << QVariant("abc") << 7 << true << 0.5;
        // The text "false" is read as a bool but is no number, so the int and double readers give
        // their defaults.
        QTest::newRow("false text") << QVariant("false") << 7 << false << 0.5;
        QTest::newRow("zero text") << QVariant("0") << 0 << false << 0.0;
        QTest::newRow("fraction") << QVariant("0.25") << 7 << true << 0.25;
        QTest::newRow("bool") << QVariant(false) << 7 << false << 0.5;
        QTest::newRow("list") << QVariant(QStringList{"a", "b"}) << 7 << true << 0.5;
        // 99999999999 is above the int range, so the int reader gives 7 while the double reader
        // keeps it exactly.
        QTest::newRow("too large") << QVariant("99999999999") << 7 << true << 99999999999.0;
        QTest::newRow("infinite") << QVariant("inf") << 7 << true << 0.5;
    }
    void readersFallBack()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, asInt);
        QFETCH(bool, asBool);
        QFETCH(double, asDouble);
        QSettings settings;
        // For the missing row nothing is written, so the key is absent rather than holding an
        // invalid value.
        if (stored.isValid()) settings.setValue("k", stored);
        settings.sync();
        // Also read back through a fresh object, which sees the stored text form.
        for (int pass = 0; pass < 2; ++pass) {
            QSettings reader;
            // Pass 0 reads the object that did the write; pass 1 reads the fresh one.
            const QSettings &s = pass == 0 ? settings : reader;
            QCOMPARE(settingInt(s, "k", 7), asInt);
            QCOMPARE(settingBool(s, "k", true), asBool);
            QCOMPARE(settingDouble(s, "k", 0.5), asDouble);
        }
    }

    // With limits 4..72, too-small numbers are raised to 4. For example, "1" gives 4 from
    // settingInt and from settingSize, while the double reader clamps "12" to 1.0.
    void rangesAreKept_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<int>("clamped");  // settingInt(def 10, 4..72)
        QTest::addColumn<double>("dclamped"); // settingDouble(def 0.5, 0..1)
        QTest::addColumn<int>("size");     // settingSize(def 10, 4..72)
        QTest::newRow("in range") << QVariant("12") << 12 << 1.0 << 12;
        QTest::newRow("huge font") << QVariant("999999") << 72 << 1.0 << 72;
        QTest::newRow("int max") << QVariant("2147483647") << 72 << 1.0 << 72;
        QTest::newRow("tiny") << QVariant("1") << 4 << 1.0 << 4;
        // Zero and below differ between readers: settingInt raises them to 4, but settingSize
        // treats them as damaged and returns its default of 10.
        QTest::newRow("zero") << QVariant("0") << 4 << 0.0 << 10;
        QTest::newRow("negative") << QVariant("-5") << 4 << 0.0 << 10;
        QTest::newRow("damaged") << QVariant("big") << 10 << 0.5 << 10;
        QTest::newRow("missing") << QVariant() << 10 << 0.5 << 10;
    }
    void rangesAreKept()
    {
        QFETCH(QVariant, stored);
        QFETCH(int, clamped);
        QFETCH(double, dclamped);
        QFETCH(int, size);
        if (stored.isValid()) QSettings().setValue("k", stored);
        const QSettings s;
        QCOMPARE(settingInt(s, "k", 10, 4, 72), clamped);
        QCOMPARE(settingDouble(s, "k", 0.5, 0.0, 1.0), dclamped);
        QCOMPARE(settingSize(s, "k", 10, 4, 72), size);
    }

    // Front keeps the first n items and Back keeps the last n. A limit above the list's size
    // returns all of it, a plain text reads as a one-item list, and an absent key gives an empty
    // list.
    void listsAreTrimmedWhenRead()
    {
        QStringList many;
        for (int i = 0; i < 2000; ++i) many << QString::number(i);
        QSettings().setValue("list", many);
        QSettings().setValue("one", "only");
        QSettings().setValue("number", 42);
        const QSettings s;
        QCOMPARE(settingList(s, "list", 5, ListKeep::Front), (QStringList{"0", "1", "2", "3", "4"}));
        // The last three of the items 0..1999 are 1997, 1998 and 1999, in their stored order.
        QCOMPARE(settingList(s, "list", 3, ListKeep::Back), (QStringList{"1997", "1998", "1999"}));
        QCOMPARE(settingList(s, "list", 5000, ListKeep::Back).size(), 2000);
        QCOMPARE(settingList(s, "one", 5, ListKeep::Front), QStringList{"only"});
        QCOMPARE(settingList(s, "missing", 5, ListKeep::Front), QStringList());
        // A damaged entry gives at most a list of one text.
        QVERIFY(settingList(s, "number", 5, ListKeep::Front).size() <= 1);
    }
};

VG_TEST_MAIN_CORE(TestSettings)
#include "tst_settings.moc"
