// Setting a tutorial up from a local HTTPS server: the manifest rules, solutions and
// their link files, refused entries, the closing messages, and the whole road from
// the main window's menu to the first input file in the editor.
#include "tutorials/tutorialsetup.h"

#include "core/constants.h"
#include "core/layoutmode.h"
#include "editor/codeeditor.h"
#include "mainwindow/varnokgui.h"
#include "testhttpsserver.h"
#include "testsupport.h"
#include "tutorials/downloadprogress.h"
#include "tutorials/tutorialcollections.h"
#include "tutorials/tutorialsetupui.h"
#include "tutorials/tutorialwizard.h"
#include "tutorials/urldownloader.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Path prefix of the tutorial files the server holds; tutorial n's files lie below SOFT + n + "/".
const QByteArray SOFT = "/varnoktutorials/varnoktutorials-article/main/files/tutorial";

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // A missing file reads as "<missing>", so a comparison fails with a readable value instead of
    // matching empty content.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList filesBelow(const QString &root)
{
    QStringList found;
    // Hidden files are included so a leftover dot file would show; the paths come back relative to
    // root and sorted, so comparisons do not depend on order.
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext())
        found << QDir(root).relativeFilePath(it.next());
    found.sort();
    return found;
}

QList<vgtest::SeenDialog> boxes(const vgtest::AutoAnswer &answer)
{
    QList<vgtest::SeenDialog> seen;
    // Only message boxes are kept: AutoAnswer records the visible progress dialog on every poll,
    // and counting that would depend on timing.
    for (const auto &d : answer.seen)
        if (d.className == QLatin1String("QMessageBox")) seen << d;
    return seen;
}

// Leaves the progress dialog alone; `clickReport` presses "&Report Issue..." in the
// missing-files box.
void ignoreProgress(vgtest::AutoAnswer &answer, bool clickReport = false)
{
    answer.setHook([clickReport](QWidget *w) {
        // The progress dialog counts as handled and stays open, so the download runs on; the tests
        // that want to cancel do so themselves.
        if (qobject_cast<DownloadProgress *>(w)) return true;
        auto *box = qobject_cast<QMessageBox *>(w);
        if (!clickReport || !box) return false;
        for (QAbstractButton *b : box->buttons())
            if (b->text() == QLatin1String("&Report Issue...")) {
                b->click();
                return true;
            }
        return false;
    });
}

} // namespace

class TestTutorialSetup : public QObject
{
    Q_OBJECT

    TestHttpsServer server;
    QTemporaryDir work;

    // Address of tutorial n's web page in collection 0, the page the set-up opens.
    QString page(int n) const { return tutorialPageUrl(0, n); }

private Q_SLOTS:
    void initTestCase()
    {
        // Proxy variables are removed so the downloads go straight to 127.0.0.1.
        for (const char *name : {"https_proxy", "http_proxy", "all_proxy", "HTTPS_PROXY", "HTTP_PROXY", "ALL_PROXY"})
            qunsetenv(name);
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        // All three address bases point at the local server, so every address the set-up builds
        // starts there.
        for (const char *name : {TUTORIAL_FILES_ENV, TUTORIAL_REPOS_ENV, TUTORIAL_WEB_ENV})
            qputenv(name, server.base().toLatin1());
        forceLayout(false);

        const QByteArray t1 = SOFT + "1/";
        // This manifest mixes the cases the set-up must handle: padded names, a comment and a
        // blank line, a data/ file that must not be fetched, paths that leave the folder, and
        // missing.txt, which the server lacks.
        server.file(t1 + ".manifest", "# files of tutorial 1\n\n"
                                      "  solution/in.lj  \n"
                                      "in.lj\n"
                                      "data/ignored.txt\n"
                                      "solution/in.second\n"
                                      "solution/../../escape.txt\n"
                                      "..\\escape.txt\n"
                                      "/tmp/absolute.txt\n"
                                      "in.second\n"
                                      "in.self\n"
                                      "missing.txt\n");
        const QByteArray lj = "# Lennard-Jones melt\nunits lj\n";
        server.file(t1 + "in.lj", lj);
        server.file(t1 + "in.second", "# part two\n");
        // in.self starts like a link file but lies outside solution/ and has a second line;
        // endToEnd expects it to be saved unchanged.
        server.file(t1 + "in.self", "../in.self\nrest\n");
        server.file(t1 + "data/ignored.txt", "never fetched\n");
        // in.self is not listed in the checksums and is still kept in endToEnd, so a file without
        // a listed sum is not refused.
        server.checksums(t1, {{"in.lj", lj}, {"in.second", "# part two\n"}});
        // solution/in.lj holds only "../in.lj", a link file; endToEnd expects the saved copy to
        // equal in.lj.
        server.file(t1 + "solution/in.lj", "../in.lj\n");
        server.file(t1 + "solution/in.second", "# solved\n");
        server.checksums(t1 + "solution/", {{"in.second", "# solved\n"}});

        // Tutorial 2's manifest has only comments and blank lines, so its set-up ends with no
        // files and no box.
        server.file(SOFT + "2/.manifest", "# nothing yet\n\n   \n#in.x\n");
        // Names that are not address-safe, each listed in its folder's checksums by
        // its own name; the one with "?" is listed with a wrong sum.
        const QByteArray t5 = SOFT + "5/";
        server.file(t5 + "a%23b.txt", "hash\n");
        server.file(t5 + "q%3Fx.txt", "question\n");
        server.file(t5 + "solution/50%25%20done.txt", "percent\n");
        // These routes are the unencoded prefixes of the names above: a hit on them would show
        // that a "#" or "?" was sent raw and cut the address short.
        server.file(t5 + "a", "the part before the hash\n");
        server.file(t5 + "q", "the part before the question mark\n");
        server.checksums(t5, {{"a#b.txt", "hash\n"}, {"q?x.txt", "other\n"}});
        server.checksums(t5 + "solution/", {{"50% done.txt", "percent\n"}});
        // Tutorial 4's manifest request is never answered, so a test can cancel while it waits;
        // tutorial 3 has no route at all, so its manifest is a 404.
        server.route(SOFT + "4/.manifest", TestRoute{200, {}, {}, TestRoute::Stall});
    }

    // Each test starts from an empty settings store, so nothing an earlier test stored carries
    // over.
    void init() { vgtest::clearSettings(); }

    void manifest_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("solution");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QStringList>("refused");
        // CRLF line ends, padding, a comment and a blank line. data/in.y is left out in both rows,
        // while solution/in.x and solutions/z are taken only with solutions on.
        const QByteArray mixed = "# c\r\n\r\nsolution/in.x\r\n in.x \ndata/in.y\nsolutions/z\nin.w\n";
        QTest::newRow("without solutions") << mixed << false << QStringList{"in.x", "in.w"} << "in.x" << QStringList{};
        // The first input is the first top-level input, in.x, even though solution/in.x comes
        // before it in the list.
        QTest::newRow("with solutions") << mixed << true
                                        << QStringList{"solution/in.x", "in.x", "solutions/z", "in.w"} << "in.x"
                                        << QStringList{};
        QTest::newRow("only comments") << QByteArray("# a\n\n  # b\n") << true << QStringList{} << "" << QStringList{};
        // Each entry with a ".." step, a leading slash, a backslash or a bare "." is refused, even
        // one such as solution/a/../b that would resolve inside the folder.
        QTest::newRow("leaving the folder")
            << QByteArray("../up\n..\nsolution/../../x\nsolution/./../in.x\n/etc/passwd\nsol\\in.x\nsolution/a/../b\n.\nin.x\n")
            << true << QStringList{"in.x"} << "in.x"
            << QStringList{"../up", "..", "solution/../../x", "solution/./../in.x", "/etc/passwd", "sol\\in.x",
                           "solution/a/../b", "."};
    }
    void manifest()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, solution);
        QFETCH(QStringList, files);
        QFETCH(QString, first);
        QFETCH(QStringList, refused);
        // Every parsed file must carry the tutorial number passed in, here 7.
        const TutorialManifest m = parseTutorialManifest(text, 7, solution);
        QStringList names;
        for (const TutorialFile &f : m.files) {
            QCOMPARE(f.tutorial, 7);
            names << f.file;
        }
        QCOMPARE(names, files);
        QCOMPARE(m.firstInput, first);
        QCOMPARE(m.refused, refused);
    }

    // A manifest of 100,000 lines is read whole (its speed is bench_tutorials' to show).
    void longManifest()
    {
        QByteArray text;
        // Even lines are inputs and odd lines are comments: 100,000 lines give 50,000 files, the
        // last at i = 99998.
        for (int i = 0; i < 100000; ++i)
            text += (i % 2 ? "# comment\n" : "in." + QByteArray::number(i) + "\n");
        const TutorialManifest m = parseTutorialManifest(text, 1, false);
        QCOMPARE(m.files.size(), 50000);
        QCOMPARE(m.firstInput, QString("in.0"));
        QCOMPARE(m.files.last().file, QString("in.99998"));
    }

    // Each path segment goes into the address percent-encoded, and the checksum is
    // looked up by the file's own name.
    void namesAreEncoded()
    {
        QTemporaryDir root;
        vgtest::AutoAnswer answer;
        URLDownloader downloader(nullptr);
        // The files are given directly, without a manifest. q?x.txt is served but listed with a
        // wrong sum, so it alone fails, is reported in one box and is not left on disk.
        const TutorialFilesResult result = downloadTutorialFiles(
            root.path(), {{5, "a#b.txt"}, {5, "q?x.txt"}, {5, "solution/50% done.txt"}}, downloader,
            tutorialCollection(0).fileUrlTemplate, {});
        QCOMPARE(result.failed, QStringList{"q?x.txt"});
        QCOMPARE(readFile(root.filePath("a#b.txt")), QByteArray("hash\n"));
        QCOMPARE(readFile(root.filePath("solution/50% done.txt")), QByteArray("percent\n"));
        QCOMPARE(filesBelow(root.path()), (QStringList{"a#b.txt", "solution/50% done.txt"}));
        QCOMPARE(server.hits(SOFT + "5/a") + server.hits(SOFT + "5/q"), 0);
        const QList<vgtest::SeenDialog> seen = boxes(answer);
        QCOMPARE(seen.size(), 1);
        QVERIFY2(seen.first().text.contains("\"q?x.txt\""), qPrintable(seen.first().text));
    }

    void reportTexts()
    {
        QCOMPARE(missingFilesText({"in.x"}),
                 QString("<p>The following tutorial file could not be downloaded:<br><code>in.x</code></p>"));
        QCOMPARE(missingFilesText({"a", "solution/<b>"}),
                 QString("<p>The following tutorial files could not be downloaded:<br><code>a</code>"
                         "<br><code>solution/&lt;b&gt;</code></p>"));
        QVERIFY(missingFilesInformative(1).contains("report the missing file by"));
        QVERIFY(missingFilesInformative(2).contains("report the missing files by"));
        QStringList many;
        for (int i = 0; i < 500; ++i)
            many << QString("f%1").arg(i);
        // 500 names still give a text under 3000 characters, far less than listing every one would
        // take, so the text must shorten long lists.
        QVERIFY(missingFilesText(many).size() < 3000);
    }

    void endToEnd_data()
    {
        QTest::addColumn<bool>("solution");
        QTest::addColumn<bool>("report");
        QTest::newRow("with solutions, report") << true << true;
        QTest::newRow("without solutions") << false << false;
    }
    // The folder after a set-up, the refused entries reported, nothing outside it.
    void endToEnd()
    {
        QFETCH(bool, solution);
        QFETCH(bool, report);
        QTemporaryDir root;
        // The target folder already exists and holds a stale file; the expected file list shows
        // that the set-up removes it.
        const QString folder = root.filePath("tutorial1");
        QVERIFY(QDir().mkpath(folder));
        QFile stale(folder + "/stale.txt");
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.close();

        vgtest::AutoAnswer answer;
        ignoreProgress(answer, report);
        vgtest::UrlRecorder urls;
        int done = 0;
        // For a set-up that yields files the callback must run exactly once; closingMessages
        // covers the endings where it does not.
        const QString first =
            runTutorialSetup(nullptr, {0, 1, folder, true, solution, true, {}}, [&done] { ++done; });

        // The result is the path of the manifest's first top-level input, in.lj.
        QCOMPARE(first, folder + QDir::separator() + "in.lj");
        QCOMPARE(done, 1);
        QStringList expected{"in.lj", "in.second", "in.self"};
        if (solution) expected << "solution/in.lj" << "solution/in.second";
        QCOMPARE(filesBelow(root.path()), (QStringList() << expected).replaceInStrings(QRegularExpression("^"), "tutorial1/"));
        QCOMPARE(readFile(folder + "/in.self"), QByteArray("../in.self\nrest\n"));
        if (solution) {
            QCOMPARE(readFile(folder + "/solution/in.lj"), readFile(folder + "/in.lj"));
            QCOMPARE(readFile(folder + "/solution/in.second"), QByteArray("# solved\n"));
        } else {
            QVERIFY(!QFileInfo::exists(folder + "/solution"));
        }
        // The data/ file lies outside what the set-up fetches, so it is never requested.
        QCOMPARE(server.hits(SOFT + "1/data/ignored.txt"), 0);

        const QList<vgtest::SeenDialog> seen = boxes(answer);
        // One box lists the refused manifest entries and the file the server lacks, in manifest
        // order.
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().title, QString("VARNOK-GUI Warning"));
        QCOMPARE(seen.first().text,
                 QString("<p>The following tutorial files could not be downloaded:<br><code>solution/../../escape.txt"
                         "</code><br><code>..\\escape.txt</code><br><code>/tmp/absolute.txt</code>"
                         "<br><code>missing.txt</code></p>"));
        QList<QUrl> opened{QUrl(page(1))};
        // With report on, the box's "&Report Issue..." button opens the repository's issues page
        // after the tutorial page.
        if (report) opened << QUrl(tutorialCollection(0).repoUrl + "/issues");
        QCOMPARE(urls.urls, opened);
    }

    void closingMessages_data()
    {
        QTest::addColumn<int>("collection");
        QTest::addColumn<int>("tutorial");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("informative");
        QTest::addColumn<int>("done");
        // Tutorial 3 has no manifest (a 404), tutorial 4 stalls and is cancelled, and collection 2
        // is not published; only the comments-only manifest counts as done.
        QTest::newRow("only comments") << 0 << 2 << "" << "" << "" << 1;
        QTest::newRow("no manifest") << 0 << 3 << "VARNOK-GUI Error"
                                     << "<p>Download of the tutorial files over the network is currently failing. "
                                        "Please try again in a while.</p>"
                                     << "server replied: Not Found" << 0;
        QTest::newRow("cancel during manifest") << 0 << 4 << "" << "" << "" << 0;
        QTest::newRow("not published") << 2 << 1 << "VARNOK-GUI Error" << "Tutorial files are not available:"
                                       << "The \"Granular / DEM\" tutorial collection is not yet published for download."
                                       << 0;
    }
    // Endings without files: which box (if any), and whether the status was restored.
    void closingMessages()
    {
        QFETCH(int, collection);
        QFETCH(int, tutorial);
        QFETCH(QString, title);
        QFETCH(QString, text);
        QFETCH(QString, informative);
        QFETCH(int, done);
        QTemporaryDir root;
        vgtest::AutoAnswer answer;
        ignoreProgress(answer);
        // Cancel as the user would, once the server has the request.
        auto cancel = connect(&server, &TestHttpsServer::requested, this, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<DownloadProgress *>(w); p && p->isVisible()) p->reject();
        });
        if (tutorial != 4) disconnect(cancel);
        int called = 0;
        const QString first =
            runTutorialSetup(nullptr, {collection, tutorial, root.path(), false, false, false, {}}, [&called] { ++called; });
        // The connection must not outlive this row, or later downloads would be cancelled too.
        disconnect(cancel);

        QVERIFY(first.isEmpty());
        QCOMPARE(called, done);
        // No ending leaves any file behind, not even the empty manifest's.
        QCOMPARE(filesBelow(root.path()), QStringList());
        const QList<vgtest::SeenDialog> seen = boxes(answer);
        if (title.isEmpty()) {
            QCOMPARE(seen.size(), 0);
            return;
        }
        QCOMPARE(seen.size(), 1);
        QCOMPARE(seen.first().title, title);
        QVERIFY2(seen.first().text.startsWith(text), qPrintable(seen.first().text));
        QVERIFY2(seen.first().informative.contains(informative), qPrintable(seen.first().informative));
    }

    void failedSetUpLeavesNoFolder_data()
    {
        QTest::addColumn<int>("tutorial");
        QTest::addColumn<bool>("madeForIt");
        QTest::newRow("no manifest, folders made for it") << 3 << true;
        QTest::newRow("cancel, folders made for it") << 4 << true;
        QTest::newRow("no manifest, folder existed") << 3 << false;
    }
    // Without a browser the page's address is shown; a set-up that fails removes the
    // empty folders it made (and only those).
    void failedSetUpLeavesNoFolder()
    {
        QFETCH(int, tutorial);
        QFETCH(bool, madeForIt);
        QTemporaryDir root;
        const QString folder = root.filePath("made/deeper/tutorial");
        QString created;
        if (madeForIt) {
            // firstMissingFolder gives the topmost folder that mkpath will create, here "made";
            // passing it tells the set-up what it may remove on failure.
            created = firstMissingFolder(folder);
            QCOMPARE(created, root.filePath("made"));
        }
        QVERIFY(QDir().mkpath(folder));
        // Once the whole path exists nothing is missing, so the name is empty.
        QCOMPARE(firstMissingFolder(folder), QString());

        vgtest::PathFixture path;
        // PATH holds only the empty fixture folder and BROWSER is unset, so no browser can be
        // started and the set-up shows the page address in a warning instead.
        path.isolate();
        const QByteArray browser = qgetenv("BROWSER");
        qunsetenv("BROWSER");
        vgtest::AutoAnswer answer;
        ignoreProgress(answer);
        auto cancel = connect(&server, &TestHttpsServer::requested, this, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *p = qobject_cast<DownloadProgress *>(w); p && p->isVisible()) p->reject();
        });
        if (tutorial != 4) disconnect(cancel);
        const QString first = runTutorialSetup(nullptr, {0, tutorial, folder, false, true, true, created}, {});
        disconnect(cancel);
        // BROWSER is restored only if it was set before; a null value means it was unset.
        if (!browser.isNull()) qputenv("BROWSER", browser);

        QVERIFY(first.isEmpty());
        const QList<vgtest::SeenDialog> seen = boxes(answer);
        // The browser warning is the first box; any further boxes depend on how the download
        // ended.
        QVERIFY(!seen.isEmpty());
        QCOMPARE(seen.first().title, QString("VARNOK-GUI Warning"));
        QCOMPARE(seen.first().text, QString("Cannot open a web browser for the address:"));
        QVERIFY2(seen.first().informative.contains(page(tutorial)), qPrintable(seen.first().informative));
        // "made" is removed only when the set-up was told it made that folder; a folder that
        // already existed is left.
        QCOMPARE(QFileInfo::exists(root.filePath("made")), !madeForIt);
        QVERIFY(!QFileInfo::exists(folder + "/solution"));
        QVERIFY(QFileInfo::exists(root.path()));

        // A folder that holds a file is never removed.
        QVERIFY(QDir().mkpath(folder));
        QFile kept(folder + "/kept.txt");
        QVERIFY(kept.open(QIODevice::WriteOnly));
        kept.close();
        // Even given the top folder, the removal keeps a folder that holds a file.
        removeEmptyTutorialFolders(folder, root.filePath("made"), true);
        QVERIFY(kept.exists());
    }

    // From the Tutorials menu through the wizard to the first input in the editor.
    void fromMenuToEditor()
    {
        QTemporaryDir root;
        // With both the current folder and the window's folder at the temporary root, the wizard
        // proposes root/tutorial1.
        QDir::setCurrent(root.path());
        vgtest::AutoAnswer answer;
        ignoreProgress(answer);
        vgtest::UrlRecorder urls;
        VarnokGui gui;
        gui.currentDir = root.path();
        // The first entry of the first submenu opens the wizard for the tutorial whose files the
        // server holds under SOFT + "1/".
        QMenu *soft = gui.tutorialsMenu->actions().at(0)->menu();
        soft->actions().at(0)->trigger();
        TutorialWizard *wizard = gui.tutorialWizard;
        QVERIFY(wizard && wizard->isVisible());
        const QString folder = root.filePath("tutorial1");
        QCOMPARE(wizard->findChild<QLineEdit *>("t_directory")->text(), folder);
        // Unchecking t_webopen keeps the tutorial page from opening, which the empty address list
        // below confirms.
        wizard->findChild<QCheckBox *>("t_webopen")->setChecked(false);
        wizard->next();
        // The set-up has finished by the time click() returns, so the checks below do not wait.
        wizard->button(QWizard::FinishButton)->click();

        QVERIFY(!wizard->isVisible());
        QCOMPARE(gui.editor->toPlainText(), QString("# Lennard-Jones melt\nunits lj\n"));
        QCOMPARE(gui.currentDir, folder);
        QCOMPARE(gui.statusLabel->text(), Cfg::STATUS_READY);
        QVERIFY(!gui.runProgress->isVisible());
        QVERIFY(urls.urls.isEmpty());
        // The one box is the report of the refused and missing files from tutorial 1's manifest.
        QCOMPARE(boxes(answer).size(), 1);
    }
};

VG_TEST_MAIN(TestTutorialSetup)
#include "tst_tutorialsetup.moc"
