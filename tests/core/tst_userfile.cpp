/*
 * Tests the helpers that read and write the files a user names. Paths that are not regular files
 * are refused with a reason before any read. Reads stop at a byte limit and report truncation.
 * Decoding picks UTF-8 or Latin-1 and reports which, and encoding writes back the same bytes. The
 * encoding is passed by reference to encodeUserText, which switches it to UTF-8 when Latin-1
 * cannot hold the text.
 */
#include "core/userfile.h"

#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TstUserFile : public QObject
{
    Q_OBJECT
private slots:
    // kind is either a name to create in a temporary folder or an absolute path used as is; expect
    // is a phrase the reason must contain.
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
        // For "missing" nothing is created, so the path names no file at all.
        QString path = kind.startsWith('/') ? kind : dir.filePath(kind);
        if (kind == "fifo")
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        else if (kind == "dir")
            QVERIFY(QDir(dir.path()).mkdir(kind));
        QVERIFY(userFileProblem(path).contains(expect));
        // Returns at once: a FIFO with no writer is never opened.
        const UserFileRead r = readUserFile(path, 1000);
        // A refused path gives no data, and its error carries the same phrase as userFileProblem.
        QVERIFY(!r.ok);
        QVERIFY(r.data.isEmpty());
        QVERIFY(r.error.contains(expect));
    }

    // The limit falls below, at, or above the file's size. The last row reads a 3145735-byte file
    // with a limit of 2097155, which must stop partway through.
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
        // Cycling letters a..z makes bytes from a wrong offset differ, where a constant fill would
        // hide them.
        for (int i = 0; i < size; ++i)
            bytes[i] = char('a' + i % 26);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        f.close();
        const UserFileRead r = readUserFile(path, limit);
        QVERIFY(r.ok);
        // Only a file longer than the limit is truncated: 20 bytes with a limit of 20 is not.
        QCOMPARE(r.truncated, size > limit);
        QCOMPARE(r.data, bytes.left(limit));
    }

    // Decoding and encoding give the same bytes back; only UTF-8 is taken as UTF-8.
    void textRoundTrip_data()
    {
        // latin1 tells whether decoding must choose Latin-1. Valid UTF-8, including plain ASCII,
        // is read as UTF-8. Any malformed sequence, such as a lone continuation byte or a sequence
        // cut at the end, makes the whole text Latin-1.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("latin1");
        QTest::newRow("ascii") << QByteArray("units lj\n") << false;
        QTest::newRow("utf-8") << QByteArray("print \"caf\xc3\xa9\"\n") << false;
        QTest::newRow("latin-1") << QByteArray("print \"caf\xe9\"\n") << true;
        QTest::newRow("lone continuation byte") << QByteArray("a\x80z\n") << true;
        QTest::newRow("cut sequence at the end") << QByteArray("a\xc3") << true;
        // This row holds each byte value from 1 to 255 once.
        QTest::newRow("every byte") << [] {
            QByteArray all;
            for (int i = 1; i < 256; ++i) all += char(i);
            return all;
        }() << true;
    }
    void textRoundTrip()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, latin1);
        const DecodedText decoded = decodeUserText(bytes);
        QCOMPARE(decoded.encoding == TextEncoding::Latin1, latin1);
        // No byte may be lost to a replacement character, whichever encoding is chosen.
        QVERIFY(!decoded.text.contains(QChar::ReplacementCharacter));
        TextEncoding encoding = decoded.encoding;
        // Encoding with the chosen encoding must return the original bytes and leave the encoding
        // unchanged.
        QCOMPARE(encodeUserText(decoded.text, encoding), bytes);
        QCOMPARE(encoding, decoded.encoding);
    }

    void textLatin1CannotHold()
    {
        // A character beyond Latin-1 typed into such a file: UTF-8, and said so.
        TextEncoding encoding = TextEncoding::Latin1;
        // The text is written as UTF-8 bytes rather than lossy Latin-1, and the caller's encoding
        // variable is switched to Utf8.
        QCOMPARE(encodeUserText(QString::fromUtf8("caf\xc3\xa9 \xe2\x82\xac"), encoding),
                 QByteArray("caf\xc3\xa9 \xe2\x82\xac"));
        QCOMPARE(encoding, TextEncoding::Utf8);
        // A byte-order mark is not part of the text.
        QCOMPARE(decodeUserText("\xEF\xBB\xBFunits").text, QString("units"));
    }
};

// The tests run without a GUI application object.
QTEST_GUILESS_MAIN(TstUserFile)
#include "tst_userfile.moc"
