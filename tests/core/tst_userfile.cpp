#include "core/userfile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TstUserFile : public QObject
{
    Q_OBJECT
private slots:
    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("expect");
        QTest::newRow("fifo") << "fifo" << "a FIFO";
        QTest::newRow("device") << "/dev/zero" << "a device";
        QTest::newRow("folder") << "dir" << "a folder";
        QTest::newRow("missing") << "missing" << "does not exist";
    }
    void refusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(QString, expect);
        QTemporaryDir dir;
        QString path = kind.startsWith('/') ? kind : dir.filePath(kind);
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "dir")
            QVERIFY(QDir(dir.path()).mkdir(kind));
        QVERIFY(userFileProblem(path).contains(expect));
        // Returns at once: a FIFO with no writer is never opened.
        const UserFileRead r = readUserFile(path, 1000);
        QVERIFY(!r.ok);
        QVERIFY(r.data.isEmpty());
        QVERIFY(r.error.contains(expect));
    }

    void readsAtMostTheLimit_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("limit");
        QTest::newRow("below") << 10 << 20;
        QTest::newRow("exact") << 20 << 20;
        QTest::newRow("above") << 21 << 20;
        QTest::newRow("empty") << 0 << 20;
        QTest::newRow("chunks") << 3 * 1024 * 1024 + 7 << 2 * 1024 * 1024 + 3;
    }
    void readsAtMostTheLimit()
    {
        QFETCH(int, size);
        QFETCH(int, limit);
        QTemporaryDir dir;
        const QString path = dir.filePath("f");
        QByteArray bytes(size, 'x');
        for (int i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 26);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const UserFileRead r = readUserFile(path, limit);
        QVERIFY(r.ok);
        QCOMPARE(r.truncated, size > limit);
        QCOMPARE(r.data, bytes.left(limit));
    }
};

QTEST_GUILESS_MAIN(TstUserFile)
#include "tst_userfile.moc"
