/*
 * Checks the fixed keys and texts in Keys and Cfg: the dock-state settings key derived from a
 * toolkit version string, the status and documentation texts, and that one NAME key can be used
 * both in a settings group and in an array without the two clashing. Each _data table feeds the
 * slot with the same stem, which fetches its columns by name.
 */
#include "core/constants.h"

#include "testsupport.h"

#include <QSettings>
#include <QtTest>

class TstConstants : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dockStateKey_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("key");
        // Only major and minor are kept. For example, 6.11.2 becomes dockstate_6.11, and a
        // two-field version such as 7.0 is kept whole.
        QTest::newRow("patch") << "6.11.2" << "dockstate_6.11";
        QTest::newRow("zero") << "6.12.0" << "dockstate_6.12";
        QTest::newRow("two fields") << "7.0" << "dockstate_7.0";
    }
    void dockStateKey()
    {
        QFETCH(QString, version);
        QFETCH(QString, key);
        QCOMPARE(Keys::dockStateKeyFor(version.toLatin1().constData()), key);
    }

    void dockStateFollowsLoadedToolkit()
    {
        const QStringList parts = QString::fromLatin1(qVersion()).split('.');
        // DOCKSTATE is built from the runtime library version that qVersion() returns, not from a
        // compile-time one. parts[1] assumes that string has at least two fields.
        QCOMPARE(Keys::DOCKSTATE, "dockstate_" + parts[0] + "." + parts[1]);
    }

    void fixedTexts()
    {
        // The status text has a fixed width of eight characters, with the zero right-aligned in
        // the first four.
        QCOMPARE(Cfg::STATUS_ZERO_CPU.size(), 8);
        QVERIFY(Cfg::STATUS_ZERO_CPU.startsWith("   0"));
        // Users append paths that begin with "/".
        QVERIFY(Cfg::DOCS_URL.startsWith("https://"));
        QVERIFY(!Cfg::DOCS_URL.endsWith('/'));
        // Appending a path to the root must give exactly that path, with no doubled slash.
        QCOMPARE(QUrl(Cfg::DOCS_URL + "/latest/run.html").path(), QString("/latest/run.html"));
    }

    // NAME serves as a key of the "reformat" group and as a field of "aliases" entries.
    void nameInGroupAndArrayAreDistinct()
    {
        // Writer and reader both use the application's default settings store, and sync() makes
        // the written values visible to the second object.
        QSettings s;
        s.beginGroup(Keys::GROUP_REFORMAT);
        s.setValue(Keys::NAME, 16);
        s.endGroup();
        s.beginWriteArray(Keys::ALIASES);
        s.setArrayIndex(0);
        s.setValue(Keys::NAME, "ll");
        s.setValue(Keys::VALUE, "ls -l");
        s.endArray();
        s.sync();

        QSettings r;
        r.beginGroup(Keys::GROUP_REFORMAT);
        QCOMPARE(r.value(Keys::NAME).toInt(), 16);
        r.endGroup();
        QCOMPARE(r.beginReadArray(Keys::ALIASES), 1);
        r.setArrayIndex(0);
        QCOMPARE(r.value(Keys::NAME).toString(), QString("ll"));
        r.endArray();
    }
};

VG_TEST_MAIN_CORE(TstConstants)
#include "tst_constants.moc"
