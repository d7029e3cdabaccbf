/*
 * Exercises the file viewer against real files in a temporary folder. It checks how a
 * decompression program and its arguments are chosen from a file's last suffix. It checks what
 * readViewerText and FileViewer show for plain, compressed, truncated, corrupt, binary, special,
 * very long and oversized input, and for a decompressor that is missing, hangs or is cancelled.
 * initTestCase writes the shared UTF-8 sample once, before any other slot runs, and later slots
 * compress it or compare against it. Tests that need a missing or scripted gzip set it up through
 * a vgtest::PathFixture that lasts for that test's scope.
 */
#include "output/fileviewer.h"

#include "core/constants.h"
#include "output/longlines.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QProcess>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>

#include <sys/stat.h>

namespace {
using RecordingGui = vgtest::FakeHost;

// Succeeds only if the file opens and every byte is written, so a short write counts as a failure
// rather than leaving a half-written input.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// An unreadable file yields an empty array instead of an error.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Text of about 1.5 MB with multi-byte characters throughout, so that reads of
// the decompressor's output end inside characters.
QString sampleText()
{
    QString text;
    // The emoji takes two QChars in a QString but four bytes in UTF-8, so character counts and
    // byte counts of the sample differ, and byte-sized reads can stop mid-character.
    for (int i = 0; i < 20000; ++i)
        text += QString("%1 Temp=%2 \u00c5ngstr\u00f6m \u03b5=1 \u2192 \U0001F600 done\n").arg(i).arg(i * 0.5);
    return text;
}

// Compresses `plain` with the real program into `out`.
bool compress(const QString &program, const QStringList &options, const QString &plain,
              const QString &out)
{
    QProcess p;
    p.setStandardOutputFile(out);
    // The program gets its options, then -c, then the input path, so the compressed stream goes to
    // standard output, which is redirected into `out`.
    p.start(program, options + QStringList{"-c", plain});
    // A program that cannot start, takes longer than 60 s, crashes or exits non-zero makes this
    // return false, so the calling QVERIFY fails before the viewer is tried.
    return p.waitForFinished(60000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}
} // namespace

// Each private slot is one test; a slot with a _data twin runs once for each row the twin adds.
class TestFileViewer : public QObject
{
    Q_OBJECT

    QTemporaryDir dir;
    // Set once by initTestCase and only read afterwards; the compressed copies and the viewer's
    // output are compared against it.
    QString text;
    QString plainPath;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        text = sampleText();
        plainPath = dir.filePath("log.txt");
        QVERIFY(writeFile(plainPath, text.toUtf8()));
    }

    void choosesDecompressor_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        // Each row gives a file name, the expected program and the full argument list; an empty
        // program means no decompressor should be chosen.
        QTest::newRow("gz") << "log.gz" << "gzip" << QStringList{"-cdf", "log.gz"};
        QTest::newRow("bz2") << "/d/log.bz2" << "bzip2" << QStringList{"-cdf", "/d/log.bz2"};
        QTest::newRow("zst") << "a.zst" << "zstd" << QStringList{"-cdf", "a.zst"};
        QTest::newRow("xz") << "a.xz" << "xz" << QStringList{"-cdf", "a.xz"};
        // The .lzma suffix maps to xz, which then needs the format option placed before the file
        // name.
        QTest::newRow("lzma") << "a.b.lzma" << "xz" << QStringList{"-cdf", "--format=lzma", "a.b.lzma"};
        QTest::newRow("lz4") << "a.lz4" << "lz4" << QStringList{"-cdf", "a.lz4"};
        // A name starting with a dash gets ./ in front, so the program cannot read it as an
        // option.
        QTest::newRow("dash name") << "-rf.gz" << "gzip" << QStringList{"-cdf", "./-rf.gz"};
        // Suffix matching is case-sensitive: an upper-case GZ is treated as a plain file.
        QTest::newRow("capitals") << "log.GZ" << "" << QStringList{};
        // Only the last suffix decides; a .gz earlier in the name does not count.
        QTest::newRow("last suffix only") << "log.gz.txt" << "" << QStringList{};
        // A name that equals a suffix but has no dot is not matched.
        QTest::newRow("no suffix") << "gz" << "" << QStringList{};
    }

    void choosesDecompressor()
    {
        QFETCH(QString, file);
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const auto dec = decompressorFor(file);
        // has_value must agree with whether the row names a program; for the rows without one
        // nothing more is checked.
        QCOMPARE(dec.has_value(), !program.isEmpty());
        if (!dec) return;
        QCOMPARE(dec->program, program);
        QCOMPARE(decompressorArguments(*dec, file), args);
    }

    void realDecompressors_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("options");
        // The options are used only when compressing; the lzma row makes xz write that format.
        QTest::newRow("gzip") << "gz" << "gzip" << QStringList{};
        QTest::newRow("bzip2") << "bz2" << "bzip2" << QStringList{};
        QTest::newRow("zstd") << "zst" << "zstd" << QStringList{"-q"};
        QTest::newRow("xz") << "xz" << "xz" << QStringList{};
        QTest::newRow("lzma") << "lzma" << "xz" << QStringList{"--format=lzma"};
        QTest::newRow("lz4") << "lz4" << "lz4" << QStringList{"-q"};
    }

    void realDecompressors()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, program);
        QFETCH(QStringList, options);
        // Named log.txt.<suffix>, so the viewer picks the decompressor from the last suffix alone.
        const QString packed = dir.filePath("log.txt." + suffix);
        QVERIFY(compress(program, options, plainPath, packed));
        // The whole text, to its last byte, with no character broken between reads.
        const QString shown = readViewerText(packed);
        // Sizes are compared first, so lost or duplicated characters show up as a size mismatch
        // before the full comparison.
        QCOMPARE(shown.size(), text.size());
        QVERIFY(shown == text);

        // A truncated file shows what could be decompressed and says it is incomplete.
        const QByteArray bytes = readBytes(packed);
        const QString cut = dir.filePath("cut." + suffix);
        // Half of the compressed bytes: the decompressor produces part of the text and then fails
        // on the missing rest.
        QVERIFY(writeFile(cut, bytes.left(bytes.size() / 2)));
        const QString partial = readViewerText(cut);
        QVERIFY(partial.contains(QString("Decompression of file %1 with program %2 failed").arg(cut, program)));
        // The body ends at the line break that opens the failure message.
        const QString body = partial.left(partial.lastIndexOf("\nDecompression of file"));
        QVERIFY(body.size() < text.size());
        // Up to the last whole line, what is shown is the file's text.
        QVERIFY(text.startsWith(body.left(body.lastIndexOf('\n') + 1)));
    }

    void corruptFile()
    {
        const QString bad = dir.filePath("bad.xz");
        // The explicit length keeps the embedded zero byte and the bytes after it, which a
        // C-string conversion would drop; xz cannot decompress the result.
        QVERIFY(writeFile(bad, QByteArray("\xfd" "7zXZ\0garbage garbage", 20)));
        QVERIFY(readViewerText(bad).contains("Decompression of file " + bad + " with program xz failed"));
    }

    void missingDecompressor_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::addColumn<QString>("program");
        // Each suffix is paired with the program the failure message must name; .lzma names xz.
        for (const auto &[suffix, program] : {std::pair{"gz", "gzip"}, {"bz2", "bzip2"}, {"zst", "zstd"},
                                               {"xz", "xz"}, {"lzma", "xz"}, {"lz4", "lz4"}})
            QTest::newRow(suffix) << QString(suffix) << QString(program);
    }

    void missingDecompressor()
    {
        QFETCH(QString, suffix);
        QFETCH(QString, program);
        const QString packed = dir.filePath("gone." + suffix);
        QVERIFY(writeFile(packed, "x"));
        vgtest::PathFixture path;
        // With the fixture isolated the decompressor cannot be started, and the viewer shows a
        // single message line surrounded by line breaks.
        path.isolate();
        FileViewer viewer(packed);
        QCOMPARE(viewer.toPlainText(), "\nCould not open compressed file " + packed
                                           + " with decompression program " + program + "\n");
        QVERIFY(viewer.isReadOnly());
    }

    // A decompressor that neither writes nor ends is stopped after the wait.
    void hangingDecompressor()
    {
        const QString packed = dir.filePath("slow.gz");
        QVERIFY(writeFile(packed, "x"));
        vgtest::PathFixture path;
        // The gzip script prints one line and then sleeps, so output arrives but the process never
        // ends.
        path.addScript("gzip", "echo partial\nexec sleep 600");
        QElapsedTimer clock;
        clock.start();
        // A 1000 ms wait: the read must return well within the hang guard, keep the line already
        // read and add the failure message.
        const QString shown = readViewerText(packed, 1000);
        QVERIFY(clock.elapsed() < vgtest::HANG_GUARD_MS);
        QVERIFY(shown.startsWith("partial\n"));
        QVERIFY(shown.contains("Decompression of file " + packed + " with program gzip failed"));
    }

    // The user can stop a slow decompressor; the viewer keeps what it wrote.
    void cancelledDecompressor()
    {
        const QString packed = dir.filePath("stuck.gz");
        QVERIFY(writeFile(packed, "x"));
        vgtest::PathFixture path;
        path.addScript("gzip", "echo partial\nexec sleep 600");
        int asked = 0;
        // The callback is asked repeatedly while the decompressor runs; it returns true on its
        // third call, and the count of three shows it was not asked again after the cancel.
        const QString shown = readViewerText(packed, 60000, [&] { return ++asked >= 3; });
        QCOMPARE(asked, 3);
        QVERIFY(shown.startsWith("partial\n"));
        QVERIFY(shown.contains("with program gzip failed (cancelled)"));

        // In the viewer, through the busy dialog that appears while it waits.
        QStringList dialogs;
        vgtest::AutoAnswer answers;
        // Only progress dialogs are handled: the hook records the label, cancels the dialog and
        // returns true; for any other widget it returns false.
        answers.setHook([&](QWidget *w) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            if (!progress) return false;
            dialogs << progress->labelText();
            progress->cancel();
            return true;
        });
        QElapsedTimer clock;
        clock.start();
        FileViewer viewer(packed);
        QVERIFY(clock.elapsed() < vgtest::HANG_GUARD_MS);
        // Exactly one busy dialog appears, labelled with the path.
        QCOMPARE(dialogs, QStringList{"Decompressing " + packed + " ..."});
        QVERIFY(viewer.toPlainText().startsWith("partial\n"));
        QVERIFY(viewer.toPlainText().contains("(cancelled)"));
    }

    void plainFiles()
    {
        // Binary bytes are shown as text; nothing is refused here.
        const QString binary = dir.filePath("data.bin");
        // The length of 8 keeps the zero byte; 0xff and 0xfe never occur in valid UTF-8, so
        // fromUtf8 turns them into replacement characters, and the viewer must show the same
        // string.
        QVERIFY(writeFile(binary, QByteArray("ab\0\xff\xfe" "cd\n", 8)));
        QCOMPARE(readViewerText(binary), QString::fromUtf8(QByteArray("ab\0\xff\xfe" "cd\n", 8)));

        const QString missing = dir.filePath("nothere.log");
        // The system's reason follows the colon and varies, so only the message's start and its
        // final line break are checked.
        QVERIFY(readViewerText(missing).startsWith("\nCould not open file " + missing + ": "));
        QVERIFY(readViewerText(missing).endsWith("\n"));
    }

    // A line of megabytes stays one line: shown shortened, the lines around it whole.
    void longLine()
    {
        const QString path = dir.filePath("long.txt");
        // Twice maxShownLineLength plus five bytes, so the line is well past what is shown.
        const QByteArray line(2 * maxShownLineLength + 5, 'x');
        QVERIFY(writeFile(path, "first\n" + line + "\nlast\n"));
        FileViewer viewer(path);
        // Loading can go on after the constructor returns, so the test waits until isLoading turns
        // false.
        QVERIFY(QTest::qWaitFor([&] { return !viewer.isLoading(); }, 60000));
        const QTextDocument *doc = viewer.document();
        // Four blocks: first, the shortened line, last, and the empty block after the final line
        // break.
        QCOMPARE(doc->blockCount(), 4);
        QCOMPARE(doc->findBlockByNumber(0).text(), "first");
        QCOMPARE(doc->findBlockByNumber(1).text(),
                 QString(maxShownLineLength, 'x') + shortenedLineMark());
        QCOMPARE(doc->findBlockByNumber(2).text(), "last");
    }

    // A large file shows its first lines at once and the rest as it comes, the view
    // staying at the top; a viewer closed meanwhile stops loading.
    void largeFileShowsAtOnce()
    {
        QString big;
        // At least three times SHOW_PIECE characters, so the first part shown cannot hold the
        // whole file.
        for (int i = 0; big.size() < 3 * FileViewer::SHOW_PIECE; ++i) big += QString("%1 line of the log\n").arg(i);
        const QString path = dir.filePath("large.log");
        QVERIFY(writeFile(path, big.toUtf8()));
        {
            FileViewer viewer(path);
            // The spy is made before any event runs, while the viewer is still loading, so the
            // loaded signal cannot have been emitted yet.
            QSignalSpy loaded(&viewer, &FileViewer::loaded);
            QVERIFY(viewer.isLoading());
            const QString first = viewer.toPlainText();
            QVERIFY(!first.isEmpty() && first.size() < big.size());
            // The part shown at once ends after a whole line and is a prefix of the file.
            QVERIFY(first.endsWith('\n') && big.startsWith(first));
            QVERIFY(loaded.wait(60000));
            QVERIFY(!viewer.isLoading());
            QCOMPARE(viewer.toPlainText(), big);
            // Appending the rest moves neither the cursor nor the scroll position, and leaves no
            // undo history.
            QCOMPARE(viewer.textCursor().position(), 0);
            QCOMPARE(viewer.verticalScrollBar()->value(), 0);
            QVERIFY(!viewer.document()->isUndoAvailable());
        }
        auto *closed = new FileViewer(path);
        QVERIFY(closed->isLoading());
        // The viewer is deleted while still loading; the 50 ms wait lets any queued loading work
        // run after it is gone.
        delete closed;
        QTest::qWait(50);
    }

    // Only so much is read: a huge file, or a small one that unpacks to gigabytes,
    // shows its head and a line that says so; the decompressor is stopped there.
    void readLimit_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("plain") << QString();
        QTest::newRow("gzip") << "gzip";
        QTest::newRow("zstd") << "zstd";
    }
    void readLimit()
    {
        QFETCH(QString, program);
        // A limit of 1 MiB, which the note calls 1 MB.
        const qint64 limit = 1 << 20;
        QString big;
        // All ASCII, so three times the limit in characters is also three times the limit in
        // bytes.
        for (int i = 0; big.size() < 3 * limit; ++i) big += QString("%1 line of the log\n").arg(i);
        const QString plain = dir.filePath("big.log");
        QVERIFY(writeFile(plain, big.toUtf8()));
        QString path = plain;
        if (!program.isEmpty()) {
            path = plain + (program == "gzip" ? ".gz" : ".zst");
            QVERIFY(compress(program, program == "zstd" ? QStringList{"-q"} : QStringList{}, plain, path));
        }
        // A 30000 ms wait, no cancel callback and the read limit as the fourth argument.
        const QString shown = readViewerText(path, 30000, {}, limit);
        const QString note = QString("\n[Only the first 1 MB of %1 are shown.]\n").arg(path);
        QVERIFY2(shown.endsWith(note), qPrintable(shown.right(200)));
        const QString head = shown.chopped(note.size());
        // Lines here are about twenty characters, so cutting at the last whole line before the
        // limit loses fewer than 100 characters.
        QVERIFY(head.size() <= limit && head.size() > limit - 100);
        // Cut after a whole line.
        QVERIFY(head.endsWith('\n'));
        QVERIFY(big.startsWith(head));
    }

    // Short lines cost the view far more than their bytes: the lines are capped too.
    void lineLimit()
    {
        const QString path = dir.filePath("many.log");
        // Ten lines past viewerLineLimit, each line "x" and a line break.
        QVERIFY(writeFile(path, QByteArray("x\n").repeated(viewerLineLimit + 10)));
        const QString shown = readViewerText(path);
        const QString note = QString("\n[Only the first %1 lines of %2 are shown.]\n").arg(viewerLineLimit).arg(path);
        QVERIFY(shown.endsWith(note));
        // Exactly viewerLineLimit line breaks come before the note.
        QCOMPARE(shown.chopped(note.size()).count('\n'), viewerLineLimit);
        // Exactly at the limit nothing is cut.
        QVERIFY(writeFile(path, QByteArray("x\n").repeated(viewerLineLimit)));
        // At two characters a line with no note, the size is exactly twice the limit.
        QCOMPARE(readViewerText(path).size(), 2 * viewerLineLimit);
    }

    void decompressionBomb()
    {
        // Zeros unpack to binary: refused at the first block, whatever their size.
        const QString zeros = dir.filePath("zeros.gz");
        QProcess shell;
        // 200,000,000 zero bytes through gzip give a small file that decompresses to a very large
        // output.
        shell.start("sh", {"-c", QString("head -c 200000000 /dev/zero | gzip -c > '%1'").arg(zeros)});
        QVERIFY(shell.waitForFinished(120000) && shell.exitCode() == 0);
        QElapsedTimer clock;
        clock.start();
        QCOMPARE(readViewerText(zeros),
                 QString("\nThe decompressed contents of %1 look binary; they are not shown.\n").arg(zeros));
        // The refusal comes from the first block of output, so it finishes within the hang guard
        // instead of decompressing everything.
        QVERIFY(clock.elapsed() < vgtest::HANG_GUARD_MS);
        // Text that unpacks past the limit stops there; the program does not run on.
        const QString yes = dir.filePath("yes.gz");
        shell.start("sh", {"-c", QString("yes 'text line' | head -c 300000000 | gzip -c > '%1'").arg(yes)});
        QVERIFY(shell.waitForFinished(120000) && shell.exitCode() == 0);
        // Limit 1 MiB: the result is the head plus a note, under 200 characters more than the
        // limit.
        const QString shown = readViewerText(yes, 30000, {}, 1 << 20);
        QVERIFY(shown.endsWith(QString("\n[Only the first 1 MB of %1 are shown.]\n").arg(yes)));
        QVERIFY(shown.size() < (1 << 20) + 200);
    }

    // A FIFO would block the open until a writer comes, a device never ends: both are
    // refused before anything opens them.
    void specialFiles_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::newRow("fifo") << "fifo.log" << "a FIFO";
        // A FIFO with a compressed suffix is refused the same way, before any decompressor is
        // started.
        QTest::newRow("compressed fifo") << "fifo.log.gz" << "a FIFO";
        QTest::newRow("device") << "/dev/zero" << "a device";
        QTest::newRow("folder") << "folder" << "a folder";
    }
    void specialFiles()
    {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        // A fresh folder for each row, so a FIFO or folder from an earlier row never gets in the
        // way.
        QTemporaryDir here;
        const QString path = name.startsWith('/') ? name : here.filePath(name);
        // Owner-only permissions; mkfifo must succeed for the row to test anything.
        if (name.startsWith("fifo")) QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        if (name == "folder") QVERIFY(QDir().mkdir(path));
        const QString expect = QString("\n\"%1\" is not a regular file (it is %2).\n").arg(path, kind);
        // The helper and the viewer both show the same one-line message.
        QCOMPARE(readViewerText(path), expect);
        FileViewer viewer(path);
        QCOMPARE(viewer.toPlainText(), expect);
    }

    void standAloneViewer()
    {
        const QString empty = dir.filePath("empty.txt");
        QVERIFY(writeFile(empty, ""));
        // Without a main window the viewer stands alone.
        FileViewer viewer(empty);
        QCOMPARE(viewer.toPlainText(), QString());
        QVERIFY(viewer.isReadOnly());
        QCOMPARE(viewer.lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(viewer.windowTitle(), "VARNOK-GUI - Viewer - " + empty);
        QCOMPARE(viewer.minimumSize(), QSize(800, 500));
        auto *bar = viewer.findChild<QMenuBar *>();
        QVERIFY(bar);
        // Only the viewer's own File menu is in the bar.
        QCOMPARE(bar->actions().size(), 1);
        QMenu *file = bar->actions().first()->menu();
        QCOMPARE(file->objectName(), Cfg::VIEW_FILE_MENU);
        QStringList visible;
        // Hidden actions are skipped: Close is the only visible one without a main window.
        for (const QAction *a : file->actions())
            if (a->isVisible()) visible << a->text();
        QCOMPARE(visible, QStringList{"&Close"});
        // Without a main window these calls are made only to show that they return.
        viewer.stopRun();
        viewer.quit();
    }

    void withMainWindow()
    {
        const QString copy = dir.filePath("copy.log");
        QVERIFY(QFile::copy(plainPath, copy));
        RecordingGui gui;
        QMenu run("&Run");
        QMenu *runMenu = &run;
        gui.menus = {runMenu};
        // With a host, the title is the given text, and the host's menus follow the viewer's File
        // menu.
        FileViewer viewer(copy, &gui, "VARNOK-GUI: restart info for x");
        // The text is read once: deleting the file leaves the view as it was.
        QVERIFY(QFile::remove(copy));
        QVERIFY(QTest::qWaitFor([&] { return !viewer.isLoading(); }, 60000));
        QVERIFY(viewer.toPlainText() == text);
        QCOMPARE(viewer.textCursor().position(), 0);
        QCOMPARE(viewer.windowTitle(), QString("VARNOK-GUI: restart info for x"));
        auto *bar = viewer.findChild<QMenuBar *>();
        QCOMPARE(bar->actions().size(), 2);
        // The host's own Run menu object is second in the bar.
        QCOMPARE(bar->actions().at(1)->menu(), runMenu);
        viewer.show();
        QApplication::setActiveWindow(&viewer);
        QVERIFY(QTest::qWaitForWindowActive(&viewer));
        viewer.setFocus();
        // Ctrl+/ and then Ctrl+Q reach the host in that order.
        QTest::keyClick(&viewer, Qt::Key_Slash, Qt::ControlModifier);
        QTest::keyClick(&viewer, Qt::Key_Q, Qt::ControlModifier);
        QCOMPARE(gui.calls, (QStringList{"stopRun", "quit"}));
        // Ctrl+W hides the viewer.
        QTest::keyClick(&viewer, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!viewer.isVisible());
    }
};

VG_TEST_MAIN(TestFileViewer)
#include "tst_fileviewer.moc"
