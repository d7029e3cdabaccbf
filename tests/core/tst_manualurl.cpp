// Addresses of the engine's online manual.
#include "core/manualurl.h"

#include "core/constants.h"
#include "testsupport.h"

#include <QtTest>

// Checks which manual path each build branch maps to, and how a page address is joined to the
// documentation root.
class TestManualUrl : public QObject
{
    Q_OBJECT

private slots:
    void branchPath_data()
    {
        QTest::addColumn<QString>("branch");
        QTest::addColumn<QString>("path");
        QTest::newRow("stable") << "stable" << "/stable/";
        QTest::newRow("maintenance") << "maintenance" << "/stable/";
        QTest::newRow("release") << "release" << "/";
        QTest::newRow("develop") << "develop" << "/latest/";
        // Matching is case sensitive. Only stable and maintenance give /stable/ and only release
        // gives the root; anything else, empty included, gives /latest/.
        QTest::newRow("case") << "Release" << "/latest/";
        QTest::newRow("none") << "" << "/latest/";
    }

    void branchPath()
    {
        QFETCH(QString, branch);
        QFETCH(QString, path);
        QCOMPARE(manualBranchPath(branch), path);
    }

    void address()
    {
        // A page name goes right after the branch path; without one, the address ends at the
        // branch folder.
        QCOMPARE(manualUrl("/stable/", "fix_nve.html"), QUrl(Cfg::DOCS_URL + "/stable/fix_nve.html"));
        QCOMPARE(manualUrl("/latest/"), QUrl(Cfg::DOCS_URL + "/latest/"));
    }
};

VG_TEST_MAIN_CORE(TestManualUrl)
#include "tst_manualurl.moc"
