/*
 * Tests the file helpers: telling image, movie, binary and restart files apart, adding suffixes,
 * deriving stems, renaming to backups, purging folders, removing scratch entries of dead
 * processes, finding executables, splitting lines into words and comparing dates. initTestCase
 * fills one shared temporary folder with sample files, and the fileKinds rows name them by file
 * name. Other tests either make their own folders or overwrite one file per row. Most checks are
 * data-driven: each _data table feeds the slot with the same stem.
 */
#include "core/fileutils.h"
#include "core/imagefiles.h"

#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// If the open fails, QVERIFY records the failure and returns from this helper only, so the calling
// test carries on.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

class TstFileUtils : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Full path of a name inside the shared temporary folder; the file need not exist.
    QString at(const QString &name) const { return dir.filePath(name); }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(Qt::red);
        // Real PNG content under a name with no suffix, so detection has to read the file.
        QVERIFY(image.save(at("notes"), "png")); // a picture without suffix
        writeFile(at("plain"), "no picture\n");
        // Gzip-compressed bytes under a .gz name, used to check that gzip data is not taken for a
        // compressed SVG.
        writeFile(at("log.gz"), QByteArray::fromHex("1f8b08000000000000030b2e492d500849cd2de00200871aa7210a000000"));
        // Fixture copies; the rows below expect anim.gif to be animated and clip.gif to have a
        // single frame.
        QFile::copy(vgtest::fixturePath("core/data/anim.gif"), at("anim.gif"));
        QFile::copy(vgtest::fixturePath("core/data/clip.gif"), at("clip.gif"));
    }

    void fileKinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("image");
        QTest::addColumn<bool>("movie");
        // Together the rows show the rules. A known suffix decides on its own, in any letter case,
        // even for a missing file. Without a suffix the content decides. A .gif counts as a movie
        // only when the file exists and is animated.
        QTest::newRow("suffix upper case, no file") << "photo.JPG" << true << false;
        QTest::newRow("content without suffix") << "notes" << true << false;
        QTest::newRow("text without suffix") << "plain" << false << false;
        QTest::newRow("missing without suffix") << "absent" << false << false;
        QTest::newRow("movie suffix") << "clip.MKV" << false << true;
        QTest::newRow("one-frame gif") << "clip.gif" << true << false;
        QTest::newRow("animated gif") << "anim.gif" << true << true;
        QTest::newRow("missing gif") << "none.gif" << true << false;
        QTest::newRow("gzip is no svgz") << "log.gz" << false << false;
    }
    void fileKinds()
    {
        QFETCH(QString, name);
        QFETCH(bool, image);
        QCOMPARE(isImageFile(at(name)), image);
        QFETCH(bool, movie);
        QCOMPARE(isMovieFile(at(name)), movie);
    }

    void binaryFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("binary");
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("text") << QByteArray("units lj\n") << false;
        // Only the first 8192 bytes are scanned for a NUL: index 8191 is inside that range and
        // index 8192 is past it. An empty file counts as text.
        QTest::newRow("nul at start") << QByteArray("\0abc", 4) << true;
        QTest::newRow("nul at byte 8191") << QByteArray(8191, 'a') + QByteArray(1, '\0') << true;
        QTest::newRow("nul past 8192") << QByteArray(8192, 'a') + QByteArray(1, '\0') << false;
    }
    void binaryFiles()
    {
        QFETCH(QByteArray, content);
        writeFile(at("bin.dat"), content);
        QFETCH(bool, binary);
        QCOMPARE(looksLikeBinaryFile(at("bin.dat")), binary);
    }

    void restartFiles_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("restart");
        // The magic text must be followed either by the end of the file or by a NUL; any other
        // byte after it rejects the file.
        QTest::newRow("magic and nul") << QByteArray("VarnoK RestartT\0more", 20) << true;
        QTest::newRow("magic alone") << QByteArray("VarnoK RestartT") << true;
        QTest::newRow("magic and other byte") << QByteArray("VarnoK RestartTX") << false;
        QTest::newRow("short") << QByteArray("VarnoK") << false;
        QTest::newRow("other") << QByteArray("units lj\n") << false;
    }
    void restartFiles()
    {
        QFETCH(QByteArray, content);
        writeFile(at("r.restart"), content);
        QFETCH(bool, restart);
        QCOMPARE(isRestartFile(at("r.restart")), restart);
    }

    void unreadableFilesAreNeither()
    {
        QVERIFY(!isRestartFile(at("absent")));
        QVERIFY(!looksLikeBinaryFile(at("absent")));
        // A folder path can't be read as a file, so it is not reported as binary either.
        QVERIFY(!looksLikeBinaryFile(dir.path()));
    }

    void ensureSuffix_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("result");
        // A suffix is added only when the file name itself has none. A dot in a folder name
        // doesn't count, a trailing dot still gets .png appended after it, and an empty path stays
        // empty.
        QTest::newRow("plain") << "out/image" << "out/image.png";
        QTest::newRow("dot in folder") << "out.d/image" << "out.d/image.png";
        QTest::newRow("has suffix") << "image.jpg" << "image.jpg";
        QTest::newRow("final dot") << "image." << "image..png";
        QTest::newRow("empty") << "" << "";
    }
    void ensureSuffix()
    {
        QFETCH(QString, path);
        QFETCH(QString, result);
        QCOMPARE(ensureFileSuffix(path, "png"), result);
    }

    void defaultStem_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("stem");
        // As the rows show, the in. prefix is dropped before suffixes are looked at, so in.png
        // gives png. Known suffixes are then removed one after another, so run.log.txt gives run.
        // An unknown suffix such as gz stops the stripping. A name left empty falls back to
        // varnok, and a name that is only a dotted word stays as it is.
        QTest::newRow("input") << "/runs/in.melt" << "melt";
        QTest::newRow("input with suffix") << "in.melt.vnk" << "melt";
        QTest::newRow("two known suffixes") << "run.log.txt" << "run";
        QTest::newRow("movie upper case") << "movie.MP4" << "movie";
        QTest::newRow("unknown suffix") << "data.tar.gz" << "data.tar.gz";
        QTest::newRow("only prefix") << "in." << "varnok";
        QTest::newRow("empty") << "" << "varnok";
        QTest::newRow("leading dot") << ".png" << ".png";
        QTest::newRow("prefix then suffix word") << "in.png" << "png";
    }
    void defaultStem()
    {
        QFETCH(QString, path);
        QFETCH(QString, stem);
        QCOMPARE(defaultFileStem(path), stem);
    }

    void backupReplacesDeletableBackup()
    {
        QTemporaryDir d;
        const QString file = d.filePath("a.dat");
        writeFile(file, "new");
        writeFile(file + ".bak", "old");
        // An existing backup that can be deleted is replaced. The file itself is moved, not
        // copied, so its old name is gone afterwards.
        QCOMPARE(renameToBackup(file), file + ".bak");
        QVERIFY(!QFile::exists(file));
        QFile f(file + ".bak");
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), QByteArray("new"));
    }

    void backupSkipsUndeletableBackup()
    {
        QTemporaryDir d;
        const QString file = d.filePath("a.dat");
        writeFile(file, "new");
        // A non-empty folder under the first name cannot be deleted as a file.
        QVERIFY(QDir(d.path()).mkpath("a.dat.bak/inner"));
        // When the plain .bak name is held by something that can't be deleted, numbering starts at
        // .bak1 and the blocker is left in place.
        QCOMPARE(renameToBackup(file), file + ".bak1");
        QVERIFY(QFileInfo(file + ".bak").isDir());
    }

    void backupOfMissingFileFails()
    {
        QTemporaryDir d;
        // A missing source gives an empty string instead of a backup name.
        QCOMPARE(renameToBackup(d.filePath("none")), QString());
    }

    // A link to a folder outside is removed, never followed.
    void purgeKeepsFolderAndLinkTargets()
    {
        QTemporaryDir d, outside;
        writeFile(outside.filePath("keep.txt"), "x");
        QVERIFY(QDir(d.path()).mkpath("sub/deeper"));
        writeFile(d.filePath("sub/deeper/f"), "x");
        writeFile(d.filePath("top.txt"), "x");
        // The link points outside d. Purging must remove the link itself and leave keep.txt in its
        // target.
        QVERIFY(QFile::link(outside.path(), d.filePath("link")));
        purgeDirectory(d.path());
        QVERIFY(QDir(d.path()).exists());
        // Only the contents go; the folder itself survives. QDir::System also lists broken links,
        // so a leftover dangling link would show up here.
        QCOMPARE(QDir(d.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
                 QStringList());
        QVERIFY(QFile::exists(outside.filePath("keep.txt")));
    }

    // Scratch entries carry their process's id; only those of processes that are gone
    // are removed at the next start, whatever they hold.
    void staleScratchRemoved()
    {
        QTemporaryDir dir;
        QProcess finished;
        // A process that has already exited supplies the pid of a finished process.
        finished.start("true", {});
        QVERIFY(finished.waitForStarted(10000));
        const qint64 dead = finished.processId();
        QVERIFY(finished.waitForFinished(10000));
        QProcess running;
        // The sleeping child keeps its pid alive for the whole test and is killed at the end.
        running.start("sleep", {"60"});
        QVERIFY(running.waitForStarted(10000));
        const qint64 alive = running.processId();
        const qint64 self = QCoreApplication::applicationPid();

        // Names made from scratchTemplate begin with the stem, a dash, this process's pid and a
        // dash, as the check below shows. Auto-removal is off so that the folder stays to be
        // scanned.
        QTemporaryDir own(scratchTemplate(Scratch::CACHE, dir.path()));
        QVERIFY(own.isValid());
        own.setAutoRemove(false);
        QCOMPARE(QFileInfo(own.path()).fileName().left(QString("varnokgui_cache-%1-").arg(self).size()),
                 QString("varnokgui_cache-%1-").arg(self));
        const auto name = [](const QString &stem, qint64 pid, const char *tail) {
            return QString("%1-%2-%3").arg(stem).arg(pid).arg(tail);
        };
        const QStringList gone{name(Scratch::SPOOL, dead, "aB3xYz"), name(Scratch::SNAPSHOT, dead, "q1w2e3")};
        // Kept entries: those of living processes (the child and this test), a three-character
        // tail instead of the six of the removed ones, a stem that isn't in the list passed in, a
        // name without the dashes, and the folder just made from the template.
        const QStringList kept{name(Scratch::CACHE, alive, "abcdef"), name(Scratch::SNAPSHOT, self, "zzzzzz"),
                               name(Scratch::CACHE, dead, "abc"), name("other", dead, "abcdef"),
                               QString("varnokgui_cache%1abcdef").arg(dead), QFileInfo(own.path()).fileName()};
        writeFile(dir.filePath(gone.at(0)), "spooled output\n");
        // A non-empty nested folder of a dead process must be removed as a whole.
        QVERIFY(QDir(dir.path()).mkpath(gone.at(1) + "/deeper"));
        writeFile(dir.filePath(gone.at(1) + "/deeper/image.png"), "png");
        for (const QString &k : kept) QVERIFY(QDir(dir.path()).mkpath(k));

        // The return value counts the removed entries: here the two in gone.
        QCOMPARE(removeStaleScratch(dir.path(), {Scratch::SPOOL, Scratch::SNAPSHOT, Scratch::CACHE}), 2);
        QStringList left = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QStringList expected = kept;
        left.sort();
        expected.sort();
        QCOMPARE(left, expected);
        running.kill();
        running.waitForFinished(10000);
    }

    void executables()
    {
        vgtest::PathFixture path;
        const QString tool = path.addScript("vg-fake-tool", "exit 0");
        // findExe must return the full path of the script that the fixture added.
        QCOMPARE(findExe("vg-fake-tool"), tool);
        QVERIFY(hasExe("vg-fake-tool"));
        QVERIFY(!hasExe("vg-no-such-tool"));
    }

    void splitLineWords_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QStringList>("words");
        // Words split on space, tab, form feed, CR and LF outside quotes. Quotes stay in the
        // words, a quoted section may start or end in the middle of a word, and a backslash keeps
        // the quote after it from opening or closing a section.
        QTest::newRow("double quoted") << "print \"hello world\""
                                       << QStringList{"print", "\"hello world\""};
        QTest::newRow("single quoted mid-word") << "a 'b c'd e" << QStringList{"a", "'b c'd", "e"};
        // Triple quotes don't group words: the blank between them still splits.
        QTest::newRow("triple quotes") << "print \"\"\"multi line\"\"\""
                                       << QStringList{"print", "\"\"\"multi", "line\"\"\""};
        QTest::newRow("escaped quote inside") << "'it\\'s here' x" << QStringList{"'it\\'s here'", "x"};
        // An unclosed quote runs to the end of the line and keeps the rest as one word.
        QTest::newRow("unclosed quote") << "print 'open to end" << QStringList{"print", "'open to end"};
        QTest::newRow("separators") << " \t a\fb\r\n" << QStringList{"a", "b"};
        // Vertical tab is not a separator, so it stays inside the word.
        QTest::newRow("vertical tab is a character") << "a\vb" << QStringList{"a\vb"};
        QTest::newRow("empty") << "" << QStringList();
        QTest::newRow("blanks only") << "  \t " << QStringList();
        QTest::newRow("escaped quote opens nothing") << "a\\\"b c\"" << QStringList{"a\\\"b", "c\""};
        QTest::newRow("empty section") << "x\"\"y z" << QStringList{"x\"\"y", "z"};
        QTest::newRow("four quotes") << "\"\"\"\" z" << QStringList{"\"\"\"\"", "z"};
    }
    void splitLineWords()
    {
        QFETCH(QString, line);
        QFETCH(QStringList, words);
        QCOMPARE(splitLine(line), words);
    }

    void dates_data()
    {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("result");
        // dateCompare returns 1, 0 or -1, comparing year, then month, then day. Month names match
        // on their first three letters, so long and short forms are equal. A string lacking day,
        // month or year sorts before a well-formed one, and identical strings are equal whatever
        // they hold.
        QTest::newRow("month") << "2 September 2026" << "15 Aug 2026" << 1;
        QTest::newRow("cut months equal") << "2 Sept 2026" << "2 Sep 2026" << 0;
        QTest::newRow("year") << "1 Jan 2027" << "31 Dec 2026" << 1;
        QTest::newRow("day") << "1 Jan 2027" << "2 Jan 2027" << -1;
        QTest::newRow("first malformed") << "Jan 2027" << "2 Jan 2027" << -1;
        QTest::newRow("second malformed") << "2 Jan 2027" << "2027" << 1;
        QTest::newRow("identical") << "x" << "x" << 0;
    }
    void dates()
    {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, result);
        QCOMPARE(dateCompare(a, b), result);
    }
};

VG_TEST_MAIN(TstFileUtils)
#include "tst_fileutils.moc"
