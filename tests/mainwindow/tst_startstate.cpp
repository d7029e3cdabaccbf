// The main window's start-up folder and size and its recent-files list.
#include "mainwindow/startstate.h"

#include "testsupport.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestStartState : public QObject
{
    Q_OBJECT

private slots:
    void startDirectory_data()
    {
        QTest::addColumn<QString>("dir");
        QTest::addColumn<bool>("unsuitable");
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
        QCOMPARE(defaultMainWindowSize(true, QSize(1280, 720)), QSize(1280, 720));
        QCOMPARE(defaultMainWindowSize(false, QSize(1280, 720)), QSize(1024, 512));
        QCOMPARE(defaultMainWindowSize(true, QSize()), QSize(2048, 1024));
        // Frame and title fit on the screen too, so the status bar stays on it.
        QCOMPARE(defaultMainWindowSize(true, QSize(1280, 720), QMargins(4, 30, 4, 4)), QSize(1272, 686));
        QCOMPARE(defaultMainWindowSize(false, QSize(1280, 720), QMargins(4, 30, 4, 4)), QSize(1024, 512));
    }

    void recentList()
    {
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
        QCOMPARE(updatedRecentList({files[0], files[1]}, files[2]),
                 (QStringList{files[2], files[0], files[1]}));
        // Never more than five, even from an over-long stored list.
        QCOMPARE(updatedRecentList(files.mid(0, 5), files[5]).size(), 5);
        QCOMPARE(updatedRecentList(files.mid(0, 5), files[5]).first(), files[5]);
        QCOMPARE(updatedRecentList(files, QString()), files.mid(0, 5));
        QCOMPARE(updatedRecentList({}, QString()), QStringList());
    }
};

VG_TEST_MAIN_CORE(TestStartState)
#include "tst_startstate.moc"
