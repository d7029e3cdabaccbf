// The HTTPS downloader against a local server: every outcome with its text, the
// checksum list, redirects, content encoding, runaway bodies and the file on disk.
#include "tutorials/urldownloader.h"

#include "core/constants.h"
#include "testhttpsserver.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &data)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray gzip(const QByteArray &data)
{
    QProcess p;
    p.start("gzip", {"-c", "-n"});
    p.write(data);
    p.closeWriteChannel();
    p.waitForFinished(30000);
    return p.readAllStandardOutput();
}

int messageBoxes(const vgtest::AutoAnswer &answer)
{
    int n = 0;
    for (const auto &seen : answer.seen)
        n += seen.className == QLatin1String("QMessageBox");
    return n;
}

} // namespace

class TestUrlDownloader : public QObject
{
    Q_OBJECT

    TestHttpsServer server;
    PlainListener plain;
    QTemporaryDir dir;

    QString url(const QByteArray &path) const { return server.base() + QString::fromLatin1(path); }
    QString local(const QString &name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        for (const char *name : {"https_proxy", "http_proxy", "all_proxy", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY"})
            qunsetenv(name);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(dir.isValid());

        server.file("/plain/a.txt", "alpha\n");
        server.file("/sums/good.txt", "good data\n");
        server.file("/sums/bad.txt", "tampered\n");
        server.file("/sums/SHA256SUMS", sha256Hex("good data\n").toUpper() + "  ./good.txt\n"
                                            + sha256Hex("original\n") + " *bad.txt\n");
        server.route("/err/404.txt", TestRoute{404, "gone", {}});
        server.route("/err/500.txt", TestRoute{500, "broken", {}});
        server.route("/err/short.txt", TestRoute{200, QByteArray(4000, 's'), {}, TestRoute::CloseMidBody});
        server.route("/err/stall.txt", TestRoute{200, {}, {}, TestRoute::Stall});
        server.route("/err/huge.bin", TestRoute{200, {}, {}, TestRoute::Endless, qint64(2) << 30});
        server.route("/err/endless.bin", TestRoute{200, {}, {}, TestRoute::Endless, -1});
        server.route("/redirect/ok.txt", TestRoute{302, {}, {{"Location", url("/plain/a.txt").toLatin1()}}});
        server.route("/redirect/insecure.txt",
                     TestRoute{302, {}, {{"Location", (plain.base() + "/a.txt").toLatin1()}}});
        const QByteArray text = QByteArray("compressed text\n").repeated(200);
        server.route("/enc/z.txt", TestRoute{200, gzip(text), {{"Content-Encoding", "gzip"}}});
        server.checksums("/enc/", {{"z.txt", text}});
        server.file("/slowsums/new.txt", "unverified\n");
        server.route("/slowsums/SHA256SUMS", TestRoute{200, {}, {}, TestRoute::Stall});
    }

    void init() { vgtest::clearSettings(); }

    void outcomes_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QByteArray>("stored");
        const QByteArray old = "old contents\n";
        QTest::newRow("no checksum list") << QByteArray("/plain/a.txt") << true << QString() << QByteArray("alpha\n");
        QTest::newRow("checksum upper case, ./ name") << QByteArray("/sums/good.txt") << true << QString() << QByteArray("good data\n");
        QTest::newRow("redirect https to https") << QByteArray("/redirect/ok.txt") << true << QString() << QByteArray("alpha\n");
        QTest::newRow("gzip encoded") << QByteArray("/enc/z.txt") << true << QString()
                                      << QByteArray("compressed text\n").repeated(200);
        QTest::newRow("404") << QByteArray("/err/404.txt") << false << QString("server replied: Not Found") << old;
        QTest::newRow("500") << QByteArray("/err/500.txt") << false << QString("server replied: Internal Server Error") << old;
        QTest::newRow("closed mid-body") << QByteArray("/err/short.txt") << false << QString() << old;
        QTest::newRow("redirect https to http") << QByteArray("/redirect/insecure.txt") << false << QString() << old;
        QTest::newRow("announced 2 GB") << QByteArray("/err/huge.bin") << false
                                        << QString("refused: larger than 1048576 bytes") << old;
        QTest::newRow("endless body") << QByteArray("/err/endless.bin") << false
                                      << QString("refused: larger than 1048576 bytes") << old;
    }
    // Every outcome: what is stored, and on failure the reason with the old file intact.
    void outcomes()
    {
        QFETCH(QByteArray, path);
        QFETCH(bool, ok);
        QFETCH(QString, error);
        QFETCH(QByteArray, stored);
        const QString target = local("outcome.txt");
        writeFile(target, "old contents\n");
        vgtest::AutoAnswer answer;
        URLDownloader downloader(nullptr);
        downloader.maxBytes = 1024 * 1024;
        const int plainBefore = plain.connections;

        QCOMPARE(downloader.download(url(path), target), ok);
        if (ok) QVERIFY(downloader.error.isEmpty());
        else QVERIFY2(!downloader.error.isEmpty(), "a failure has a reason");
        if (!error.isEmpty()) QVERIFY2(downloader.error.contains(error), qPrintable(downloader.error));
        QCOMPARE(readFile(target), stored);
        QCOMPARE(plain.connections, plainBefore);
        QCOMPARE(messageBoxes(answer), 0);
        // Nothing half-written is left beside the file.
        QCOMPARE(QDir(dir.path()).entryList({"outcome.txt*"}, QDir::Files | QDir::Hidden), QStringList{"outcome.txt"});
    }

    void checksumNames_data()
    {
        QTest::addColumn<QByteArray>("list");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two blanks") << QByteArray("abc123  in.x\n") << "abc123";
        QTest::newRow("binary mark") << QByteArray("abc123 *in.x\n") << "abc123";
        QTest::newRow("dot slash") << QByteArray("abc123  ./in.x\n") << "abc123";
        QTest::newRow("mark then dot slash") << QByteArray("abc123 *./in.x\n") << "";
        QTest::newRow("upper case hash") << QByteArray("ABC123  in.x\n") << "abc123";
        QTest::newRow("crlf and blanks") << QByteArray("\r\n  other  x\r\n\tdef456   in.x  \r\n") << "def456";
        QTest::newRow("other case name") << QByteArray("abc123  IN.X\n") << "";
        QTest::newRow("no blank") << QByteArray("abc123in.x\n") << "";
        QTest::newRow("first match wins") << QByteArray("aaa  in.x\nbbb  in.x\n") << "aaa";
        QTest::newRow("subfolder name is not the file") << QByteArray("abc  sub/in.x\n") << "";
    }
    void checksumNames()
    {
        QFETCH(QByteArray, list);
        QFETCH(QString, expected);
        QCOMPARE(checksumFromList(list, "in.x"), expected);
    }

    // A wrong checksum: one "Download Error" box, the reason, and the old file intact.
    void checksumMismatchKeepsOldFile()
    {
        const QString target = local("bad.txt");
        writeFile(target, "original\n");
        vgtest::AutoAnswer answer;
        URLDownloader downloader(nullptr);
        QVERIFY(!downloader.download(url("/sums/bad.txt"), target));
        QCOMPARE(downloader.error, QString("SHA-256 checksum mismatch for bad.txt"));
        QCOMPARE(readFile(target), QByteArray("original\n"));
        QCOMPARE(messageBoxes(answer), 1);
        QCOMPARE(answer.seen.first().title, QString("Download Error"));
        QCOMPARE(answer.seen.first().text,
                 QString("The SHA-256 checksum of the downloaded file \"bad.txt\" does not match the expected checksum."));
        QVERIFY(answer.seen.first().informative.contains(QString::fromLatin1(sha256Hex("tampered\n"))));
        QCOMPARE(downloader.getLocalChecksum(target), QString::fromLatin1(sha256Hex("original\n")));
        QCOMPARE(downloader.getLocalChecksum(local("no-such-file")), QString());
    }

    // The stalled server ends with the timeout text naming the clamped value.
    void stallTimesOut()
    {
        QSettings().setValue(Keys::DOWNLOAD_TIMEOUT, 2);
        URLDownloader downloader(nullptr);
        QCOMPARE(downloader.timeout, 5);
        QCOMPARE(downloader.manager->transferTimeout(), 5000);
        QVERIFY(!downloader.download(url("/err/stall.txt"), local("stall.txt")));
        QCOMPARE(downloader.error, QString("Connection timed out: no data received for 5 seconds"));
        QVERIFY(!QFile::exists(local("stall.txt")));

        QSettings().setValue(Keys::DOWNLOAD_TIMEOUT, 1000);
        QCOMPARE(URLDownloader(nullptr).timeout, 300);
        QSettings().setValue(Keys::DOWNLOAD_TIMEOUT, "soon");
        QCOMPARE(URLDownloader(nullptr).timeout, 10);
    }

    // Abort ends the request in flight and every later one, without traffic.
    void abortIsFinal()
    {
        URLDownloader downloader(nullptr);
        auto connection = connect(&server, &TestHttpsServer::requested, this,
                                  [&downloader](const QByteArray &) { downloader.abort(); });
        QVERIFY(!downloader.download(url("/err/stall.txt"), local("aborted.txt")));
        disconnect(connection);
        QCOMPARE(downloader.error, QString("Download canceled"));

        const int before = server.totalHits();
        QVERIFY(!downloader.download(url("/plain/a.txt"), local("aborted.txt")));
        QCOMPARE(downloader.error, QString("Download canceled"));
        QCOMPARE(downloader.fetchRawContent(url("/plain/a.txt")), QByteArray());
        QCOMPARE(server.totalHits(), before);
        QVERIFY(!QFile::exists(local("aborted.txt")));
    }

    // A cancel while the checksum list is fetched is a cancel, not "no checksum published":
    // the old file stays.
    void cancelDuringChecksumLookup()
    {
        const QString target = local("slowsums.txt");
        writeFile(target, "old contents\n");
        vgtest::AutoAnswer answer;
        URLDownloader downloader(nullptr);
        auto connection = connect(&server, &TestHttpsServer::requested, this, [&downloader](const QByteArray &path) {
            if (path.endsWith("SHA256SUMS")) downloader.abort();
        });
        QVERIFY(!downloader.download(url("/slowsums/new.txt"), target));
        disconnect(connection);
        QCOMPARE(server.hits("/slowsums/SHA256SUMS"), 1);
        QCOMPARE(downloader.error, QString("Download canceled"));
        QCOMPARE(readFile(target), QByteArray("old contents\n"));
        QCOMPARE(messageBoxes(answer), 0);
    }

    void localFailures()
    {
        writeFile(local("blocker"), "a file where a folder should be");
        QDir(dir.path()).mkpath("a-folder");
        URLDownloader downloader(nullptr);
        QVERIFY(!downloader.download(url("/plain/a.txt"), local("blocker/sub/a.txt")));
        QCOMPARE(downloader.error, "Cannot create directory: " + local("blocker/sub"));
        QVERIFY(!downloader.download(url("/plain/a.txt"), local("a-folder")));
        QCOMPARE(downloader.error, "Cannot open file for writing: " + local("a-folder"));
        // Missing folders are made.
        QVERIFY(downloader.download(url("/plain/a.txt"), local("new/deeper/a.txt")));
        QCOMPARE(readFile(local("new/deeper/a.txt")), QByteArray("alpha\n"));
    }

    void backupOfReplacedFile()
    {
        const QString target = local("kept.txt");
        writeFile(target, "first\n");
        URLDownloader downloader(nullptr);
        QVERIFY(downloader.download(url("/plain/a.txt"), target, false, true));
        QCOMPARE(readFile(target), QByteArray("alpha\n"));
        QCOMPARE(readFile(target + ".bak"), QByteArray("first\n"));
        // The next replacement keeps the file it replaces, not the older backup.
        writeFile(target, "second\n");
        QVERIFY(downloader.download(url("/plain/a.txt"), target, false, true));
        QCOMPARE(readFile(target + ".bak"), QByteArray("second\n"));
        // Without the option nothing is kept.
        QVERIFY(downloader.download(url("/plain/a.txt"), local("nobak.txt")));
        QVERIFY(downloader.download(url("/plain/a.txt"), local("nobak.txt")));
        QVERIFY(!QFile::exists(local("nobak.txt.bak")));
    }

    void proxies_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("full") << "http://ann:s%40cret@proxy.test:3128" << "proxy.test" << 3128 << "ann" << "s@cret";
        QTest::newRow("no port") << "http://proxy.test" << "proxy.test" << 8080 << "" << "";
        QTest::newRow("no scheme") << "proxy.test:3128" << "proxy.test" << 3128 << "" << "";
    }
    void proxies()
    {
        QFETCH(QString, text);
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        const QNetworkProxy proxy = proxyFromText(text);
        QCOMPARE(proxy.type(), QNetworkProxy::HttpProxy);
        QCOMPARE(proxy.hostName(), host);
        QCOMPARE(int(proxy.port()), port);
        QCOMPARE(proxy.user(), user);
        QCOMPARE(proxy.password(), password);
    }

    // The environment wins over the setting; neither leaves the manager alone.
    void proxySources()
    {
        QCOMPARE(URLDownloader(nullptr).manager->proxy().type(), QNetworkProxy::DefaultProxy);
        QSettings().setValue(Keys::HTTPS_PROXY, "http://setting.test:1");
        QCOMPARE(URLDownloader(nullptr).manager->proxy().hostName(), QString("setting.test"));
        qputenv("https_proxy", "http://env.test:2");
        const QNetworkProxy proxy = URLDownloader(nullptr).manager->proxy();
        qunsetenv("https_proxy");
        QCOMPARE(proxy.hostName(), QString("env.test"));
        QCOMPARE(int(proxy.port()), 2);
    }
};

VG_TEST_MAIN(TestUrlDownloader)
#include "tst_urldownloader.moc"
