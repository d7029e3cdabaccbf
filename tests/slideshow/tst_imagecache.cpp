/*
 * Tests the slide show's image cache. Formats the toolkit reads, such as PNG, are read directly
 * and never passed to a converter. Other files go through ImageMagick's convert into numbered PNGs
 * in the cache folder, which are reused until the source's modification time changes. Each test
 * builds its files in a temporary folder and chooses which outside programs a path fixture makes
 * reachable. It then checks the cache's counters, its folder and what it prints to standard error.
 * Failures are expected to be remembered, so a second read is silent, and the cache folder is
 * expected to vanish with the cache object.
 */
#include "slideshow/imagecache.h"
#include "slideshowtestutil.h"
#include "testsupport.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

class TestImageCache : public QObject
{
    Q_OBJECT

private:
    // Shared by every slot of this object, so a later test can meet files an earlier one left.
    // That is why bad.img and the like are opened with Truncate and the copy target is removed
    // before copying.
    QTemporaryDir work;
    QString file(const QString &name) const { return work.filePath(name); }

private slots:
    // Three reads of a PNG must give the same 7 x 5 image with no entry and no conversion.
    // Recorders sit under both converter names, so any call to either would show up in
    // recordedArgs.
    void pngIsNeverConverted()
    {
        vgtest::PathFixture path;
        path.addRecorder("convert");
        path.addRecorder("magick");
        path.isolate();
        const QString png = file("plain.png");
        QVERIFY(sstest::makePng(png, 7, 5));
        ImageCache cache;
        for (int i = 0; i < 3; ++i) QCOMPARE(cache.readImage(png).size(), QSize(7, 5));
        QCOMPARE(cache.imageSize(png), QSize(7, 5));
        QCOMPARE(cache.entryCount(), 0);
        QCOMPARE(cache.conversionCount(), 0);
        QVERIFY(cache.isNative(png));
        QVERIFY(path.recordedArgs("convert").isEmpty());
        QVERIFY(path.recordedArgs("magick").isEmpty());
    }

    void foreignImageIsConvertedOnceAndAgainAfterAChange()
    {
        vgtest::PathFixture path;
        // Only the system folders are reachable, so the real convert does this conversion.
        path.isolate(sstest::systemBin());
        const QString miff = file("red.miff");
        QVERIFY(sstest::makeForeignImage(miff, 9, 4));
        ImageCache cache;
        // A negative width means the size is unknown: the cache cannot read MIFF itself and has
        // not converted it yet.
        QVERIFY(cache.imageSize(miff).width() < 0); // unknown until converted
        QCOMPARE(cache.readImage(miff).size(), QSize(9, 4));
        // Conversions are named by a zero-padded five-digit serial, and the first one in a fresh
        // cache is 00001.
        const QString converted = cache.path() + "/convert_00001.png";
        QVERIFY(QFileInfo::exists(converted));
        QCOMPARE(cache.conversionCount(), 1);
        // conversionBytes is the size on disk of the converted PNGs; with one conversion it equals
        // that file's size.
        QCOMPARE(cache.conversionBytes(), QFileInfo(converted).size());
        QCOMPARE(cache.imageSize(miff), QSize(9, 4));
        QVERIFY(!cache.isNative(miff));

        // The second read uses the PNG: no converter is even reachable now.
        {
            // The inner fixture hides the real converter, so a successful read proves the cached
            // PNG was reused. When the block ends, the outer fixture applies again.
            vgtest::PathFixture none;
            none.addRecorder("convert");
            none.isolate();
            QCOMPARE(cache.readImage(miff).size(), QSize(9, 4));
            QVERIFY(none.recordedArgs("convert").isEmpty());
        }

        // Rewritten with another size: converted again under the same name.
        QVERIFY(sstest::makeForeignImage(miff, 6, 3, "green"));
        // The rewrite may fall within the same timestamp as the first file, so the modification
        // time is pushed 10 seconds on to make the change certain.
        sstest::touchLater(miff);
        QCOMPARE(cache.readImage(miff).size(), QSize(6, 3));
        // The count stays at 1 and the folder holds one file: the new conversion replaces the old
        // PNG under the same serial instead of adding one.
        QCOMPARE(cache.conversionCount(), 1);
        QCOMPARE(cache.conversionBytes(), QFileInfo(converted).size());
        QVERIFY(QFileInfo::exists(converted));
        QCOMPARE(QDir(cache.path()).entryList(QDir::Files).size(), 1);

        // A converted file that vanished is made again under its name.
        QFile::remove(converted);
        // The converted PNG was removed behind the cache's back, so this read must convert again
        // under the same name instead of failing.
        QCOMPARE(cache.readImage(miff).size(), QSize(6, 3));
        QVERIFY(QFileInfo::exists(converted));
        QCOMPARE(cache.conversionCount(), 1);
    }

    // Names that ImageMagick could take as an option (a leading dash) or as a coder prefix before
    // a colon. The cache must still convert the file named, giving the source's 5 x 8 size.
    void namesImageMagickWouldMisread_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("leading dash") << "-resize.pcx";
        QTest::newRow("coder prefix") << "xyz:frame.pcx";
        QTest::newRow("png prefix") << "png:frame.pcx";
    }

    void namesImageMagickWouldMisread()
    {
        QFETCH(QString, name);
        vgtest::PathFixture path;
        path.isolate(sstest::systemBin());
        QVERIFY(sstest::makeForeignImage(file("source.pcx"), 5, 8));
        // QFile::copy refuses to overwrite, so the name is removed first for reruns and later
        // rows.
        QFile::remove(file(name));
        QVERIFY(QFile::copy(file("source.pcx"), file(name)));
        // Given relative to the working folder, as a user's list would give it.
        const QString before = QDir::currentPath();
        // The working folder is switched only around the read and restored before any check, so a
        // failing comparison cannot leave it changed.
        QDir::setCurrent(work.path());
        ImageCache cache;
        const QImage image = cache.readImage(name);
        QDir::setCurrent(before);
        QCOMPARE(image.size(), QSize(5, 8));
        QCOMPARE(cache.conversionCount(), 1);
    }

    // Two unreadable inputs: plain text, and a real 64 x 64 PNG cut to a third of its bytes, so
    // the header is valid but the data ends early.
    void withoutImageMagickReportedOnce_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("not an image") << QByteArray("this is text, not pixels\n");
        QByteArray png;
        {
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            QImage(64, 64, QImage::Format_RGB32).save(&buffer, "PNG");
        }
        QTest::newRow("truncated png") << png.left(png.size() / 3);
    }

    void withoutImageMagickReportedOnce()
    {
        QFETCH(QByteArray, content);
        vgtest::PathFixture path;
        // No converter is reachable, so the report must end by suggesting ImageMagick.
        path.isolate();
        const QString bad = file("bad.img");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
        f.close();
        ImageCache cache;
        QImage first;
        // captureStderr redirects file descriptor 2, so lines from the cache and from libpng both
        // land in report.
        const QByteArray report = sstest::captureStderr([&] { first = cache.readImage(bad); });
        QVERIFY(first.isNull());
        // libpng itself may print a line before the report.
        QVERIFY2(report.contains("Cannot read image file " + bad.toUtf8() + ": "), report);
        // Only one report line from the cache, whatever libpng adds.
        QCOMPARE(report.count("Cannot read image file"), 1);
        QVERIFY(report.endsWith("\nInstall ImageMagick to convert it.\n"));
        QImage second;
        // A second read of the unchanged file prints nothing because the failure is remembered.
        QVERIFY(sstest::captureStderr([&] { second = cache.readImage(bad); }).isEmpty());
        QVERIFY(second.isNull());
        QCOMPARE(cache.imageSize(bad), QSize(-1, -1));
        QCOMPARE(cache.conversionCount(), 0);
        // A changed file is tried again.
        sstest::touchLater(bad);
        // After touchLater the remembered failure no longer matches the file, so the cache tries
        // again and prints again.
        QVERIFY(!sstest::captureStderr([&] { cache.readImage(bad); }).isEmpty());
    }

    void failedConversionRecordedAndReported()
    {
        vgtest::PathFixture path;
        // The script complains on standard error and exits with 1. The report must name the
        // convert actually found, by its full path in the fixture's folder.
        path.addScript("convert", "echo 'convert: no decode delegate' >&2\nexit 1");
        path.isolate();
        const QString bad = file("odd.xyz");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("garbage");
        f.close();
        ImageCache cache;
        // A failing QVERIFY inside the lambda returns only from the lambda; QTest still records
        // the failure.
        const QByteArray report = sstest::captureStderr([&] { QVERIFY(cache.readImage(bad).isNull()); });
        QVERIFY2(report.endsWith("\nConverting it with " + path.dir().toUtf8() + "/convert failed as well.\n"),
                 report);
        QVERIFY(sstest::captureStderr([&] { cache.readImage(bad); }).isEmpty());
        QCOMPARE(cache.conversionCount(), 0);
        // A failed conversion leaves no file in the cache folder.
        QCOMPARE(QDir(cache.path()).entryList(QDir::Files).size(), 0);
    }

    // A converter that never ends is stopped at the time limit and recorded as a failure
    // with the reason, so the file is not tried again.
    void hangingConversionStopped()
    {
        vgtest::PathFixture path;
        path.addScript("convert", "exec sleep 600");
        path.isolate(sstest::systemBin());
        const QString bad = file("slow.xyz");
        QFile f(bad);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("garbage");
        f.close();
        ImageCache cache;
        // 300 ms, which the report writes as 0.3 seconds.
        cache.setConversionTimeLimit(300);
        QElapsedTimer clock;
        clock.start();
        const QByteArray report =
            sstest::captureStderr([&] { QVERIFY(cache.readImage(bad).isNull()); });
        // The script would sleep 600 s, so finishing within a minute shows it was stopped.
        QVERIFY(clock.elapsed() < 60000);
        const QString stopped =
            "Converting it with " + path.dir() + "/convert was stopped after 0.3 seconds.";
        QVERIFY2(report.endsWith(stopped.toUtf8() + "\n"), report);
        // The stopped message is kept as the last line of the stored reason.
        QVERIFY(cache.unreadableReason(bad).endsWith("\n" + stopped));
        QVERIFY(sstest::captureStderr([&] { cache.readImage(bad); }).isEmpty());
        QCOMPARE(QDir(cache.path()).entryList(QDir::Files).size(), 0);
    }

    // A FIFO or a device is neither opened nor converted.
    void specialFilesNeverOpened()
    {
        vgtest::PathFixture path;
        path.addRecorder("convert");
        path.isolate();
        const QString fifo = file("pipe.png");
        // mkfifo returns 0 on success. The name ends in .png, so only the file type can keep the
        // cache from opening it; opening a FIFO for reading would wait for a writer.
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        ImageCache cache;
        // /dev/zero is a character device that would yield bytes without end if read.
        for (const QString &special : {fifo, QString("/dev/zero")}) {
            QCOMPARE(cache.imageSize(special), QSize(-1, -1));
            QVERIFY(cache.readImage(special).isNull());
            QVERIFY(!cache.isNative(special));
            QVERIFY(cache.unreadableReason(special).contains("is not a regular file"));
        }
        QVERIFY(path.recordedArgs("convert").isEmpty());
        QCOMPARE(cache.entryCount(), 0);
    }

    void hugeImageRefusedWithoutConversion()
    {
        vgtest::PathFixture path;
        path.addRecorder("convert");
        path.isolate();
        const QString huge = file("huge.png");
        // The header claims 20000 x 20000 while the pixel data is a 16-byte stub, so only the
        // header can supply the size.
        sstest::writePngHeaderOnly(huge, 20000, 20000);
        ImageCache cache;
        // The size is known from the header, yet the read is refused and no converter is tried.
        QCOMPARE(cache.imageSize(huge), QSize(20000, 20000));
        QImage image;
        const QByteArray report = sstest::captureStderr([&] { image = cache.readImage(huge); });
        QVERIFY(image.isNull());
        QVERIFY2(report.contains("too large"), report);
        QVERIFY(path.recordedArgs("convert").isEmpty());
        QVERIFY(sstest::captureStderr([&] { cache.readImage(huge); }).isEmpty());
        QCOMPARE(cache.unreadableReason(huge),
                 QString("The image is too large to be shown (20000 x 20000 pixels)."));
    }

    // The two MIFFs take serials 00001 and 00002. The text file fails, with its report swallowed,
    // and takes a serial as well.
    void purgeKeepsSerialsAndFailures()
    {
        vgtest::PathFixture path;
        path.isolate(sstest::systemBin());
        const QString a = file("a.miff"), b = file("b.miff"), text = file("notes.img");
        QVERIFY(sstest::makeForeignImage(a, 3, 3));
        QVERIFY(sstest::makeForeignImage(b, 4, 4));
        QFile t(text);
        QVERIFY(t.open(QIODevice::WriteOnly));
        t.write("no image");
        t.close();
        ImageCache cache;
        QVERIFY(!cache.readImage(a).isNull());
        QVERIFY(!cache.readImage(b).isNull());
        sstest::captureStderr([&] { QVERIFY(cache.readImage(text).isNull()); });
        QCOMPARE(cache.conversionCount(), 2);
        // Converted PNGs and their counters go, but the failure record stays, so reading the text
        // file again is silent.
        cache.purgeConversions();
        QCOMPARE(cache.conversionCount(), 0);
        QCOMPARE(cache.conversionBytes(), 0);
        QVERIFY(!QFileInfo::exists(cache.path() + "/convert_00001.png"));
        QVERIFY(!QFileInfo::exists(cache.path() + "/convert_00002.png"));
        QCOMPARE(cache.entryCount(), 1); // the recorded failure
        QVERIFY(sstest::captureStderr([&] { cache.readImage(text); }).isEmpty());
        QVERIFY(!cache.readImage(b).isNull());
        // A new serial: the failed attempt on the text file took one as well.
        const QStringList left = QDir(cache.path()).entryList(QDir::Files);
        QCOMPARE(left.size(), 1);
        // A string comparison works because serials are zero-padded. b's reconversion gets a
        // serial after 00002 and after the one the text file used.
        QVERIFY(left[0] > QString("convert_00002.png"));

        cache.forget(b);
        QCOMPARE(cache.conversionCount(), 0);
        QVERIFY(QDir(cache.path()).entryList(QDir::Files).isEmpty());
        QVERIFY(QFileInfo::exists(b)); // the source stays
    }

    // Expected folders: each character other than a letter, digit, '-' or '_' becomes '_', an
    // empty name becomes "movie", and the call's position is appended. For example, "my clip (1)"
    // as the first call becomes "my_clip__1_" plus "_1".
    void subFolderNames_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("folders");
        QTest::newRow("punctuation and empty") << QStringList{"my clip (1)", "", "clip"}
                                    << QStringList{"my_clip__1__1", "movie_2", "clip_3"};
        QTest::newRow("non-latin letters") << QStringList{QString::fromUtf8("Фильм-ё_1"), QString::fromUtf8("a€b")}
                                           << QStringList{QString::fromUtf8("Фильм-ё_1_1"), "a_b_2"};
    }

    void subFolderNames()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, folders);
        ImageCache cache;
        for (int i = 0; i < names.size(); ++i) {
            // The appended number counts calls on this cache, starting at 1.
            const QString dir = cache.makeSubDir(names[i]);
            QCOMPARE(QFileInfo(dir).fileName(), folders[i]);
            QVERIFY(QFileInfo(dir).isDir());
            // Every subfolder is a direct child of the cache folder.
            QCOMPARE(QFileInfo(dir).absolutePath(), QFileInfo(cache.path()).absoluteFilePath());
        }
    }

    void framesCountedAndFolderRemovedWithTheCache()
    {
        // Keeps the cache path after the object is gone, to check that the folder was removed.
        QString folder;
        {
            ImageCache cache;
            const QString dir = cache.makeSubDir("clip");
            QVERIFY(sstest::makePng(dir + "/frame_00001.png", 4, 4));
            QVERIFY(sstest::makePng(dir + "/frame_00002.png", 4, 4));
            // Counts the PNGs already in the folder; two equal 4 x 4 frames give twice one file's
            // size.
            cache.registerFrames(dir);
            QCOMPARE(cache.frameCount(), 2);
            QCOMPARE(cache.frameBytes(), QFileInfo(dir + "/frame_00001.png").size() * 2);
            // Frames are not conversions, so purging leaves them counted.
            cache.purgeConversions();
            QCOMPARE(cache.frameCount(), 2);
            folder = cache.path();
            QVERIFY(QFileInfo(folder).fileName().startsWith("varnokgui_cache"));
            QVERIFY(QFileInfo::exists(folder));
        }
        // Destroying the cache at the end of the block removed its whole folder.
        QVERIFY(!QFileInfo::exists(folder));
    }

    void missingFile()
    {
        ImageCache cache;
        // A missing file fails silently and, unlike an unreadable one, leaves no entry.
        QVERIFY(sstest::captureStderr([&] { QVERIFY(cache.readImage(file("nope.png")).isNull()); }).isEmpty());
        QCOMPARE(cache.imageSize(file("nope.png")), QSize(-1, -1));
        QCOMPARE(cache.entryCount(), 0);
    }
};

VG_TEST_MAIN_CORE(TestImageCache)
#include "tst_imagecache.moc"
