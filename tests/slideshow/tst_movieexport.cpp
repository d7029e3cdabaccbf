/*
 * Tests movie export. First come the pure helpers: delay to frame rate, settings to an ffmpeg
 * filter, and paths to ffmpeg arguments, ImageMagick arguments and a concat list. Then whole
 * exports run against scripted programs and the real ffmpeg. The scripted runs expect ffmpeg to
 * write a hidden temporary file beside the target that replaces the target only on success. So
 * non-zero exits, crashes, cancels and full disks must leave the old movie untouched and no
 * temporary behind. When no ffmpeg is reachable, the export is expected to use ImageMagick's
 * convert.
 */
#include "slideshow/movieexport.h"
#include "slideshowtestutil.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Encoder options expected for MP4 and MKV output.
const QStringList X264{"-c:v", "libx264", "-preset", "slow", "-crf", "22", "-tune", "animation", "-pix_fmt", "yuv420p"};
// Encoder options expected for WebM; with libvpx-vp9, "-b:v 0" next to "-crf" makes the CRF alone
// set the quality.
const QStringList VP9{"-c:v", "libvpx-vp9", "-crf", "24", "-row-mt", "1", "-pix_fmt", "yuv420p", "-b:v", "0"};

// What follows the encoder options: the output rate, a metadata tag and, last, the output path.
QStringList tail(const QString &rate, const QString &out)
{
    return {"-r", rate, "-metadata", "encoding_tool=VARNOK-GUI v3.1.1", out};
}

// What precedes the filter: overwrite, "-safe 0" so absolute paths are accepted in the list, the
// input rate, and the list read by the concat demuxer. The list is therefore the ninth argument.
QStringList head(const QString &rate, const QString &list)
{
    return {"-y", "-safe", "0", "-r", rate, "-f", "concat", "-i", list};
}

// ffmpeg's streams as ffprobe counts them: width, height, frames.
QStringList probe(const QString &movie)
{
    // "-count_frames" decodes the whole stream, so nb_read_frames is the real count. "csv=p=0"
    // prints "width,height,frames" with no section name, and the line is split into those three
    // strings.
    QProcess p;
    p.start("/usr/bin/ffprobe", {"-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                 "stream=width,height,nb_read_frames", "-of", "csv=p=0", movie});
    p.waitForFinished(60000);
    return QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed().split(',');
}

} // namespace

class TestMovieExport : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir work;

    // Makes img_001.png onwards once. Later calls reuse existing files whatever size they ask for,
    // so every frame here is 33 x 21. The red channel i * 10 % 255 makes neighbouring frames
    // differ.
    QStringList frames(int n, int w = 33, int h = 21)
    {
        QStringList out;
        for (int i = 1; i <= n; ++i) {
            const QString path = work.filePath(QString("img_%1.png").arg(i, 3, 10, QChar('0')));
            if (!QFileInfo::exists(path)) sstest::makePng(path, w, h, QColor(i * 10 % 255, 40, 90));
            out << path;
        }
        return out;
    }

private slots:
    // Rate is 1000 divided by the delay in milliseconds, written with six significant digits: 40
    // ms gives 25, 30 ms gives 33.3333, 10000 ms gives 0.1.
    void frameRate_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("rate");
        QTest::newRow("100 ms") << 100 << "10";
        QTest::newRow("40 ms") << 40 << "25";
        QTest::newRow("30 ms") << 30 << "33.3333";
        QTest::newRow("10000 ms") << 10000 << "0.1";
    }

    void frameRate()
    {
        QFETCH(int, delay);
        QFETCH(QString, rate);
        QCOMPARE(movieFrameRate(delay), rate);
    }

    // Filter order is scale, then turns as transpose steps, then hflip and vflip. 90 gives
    // transpose=1, 270 gives transpose=2, and 180 gives transpose=1 twice. With even sizes, both
    // sides are rounded down to even when unzoomed. When zoomed, the width is rounded and "-2"
    // keeps the aspect with an even height.
    void filter_data()
    {
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<bool>("flipH");
        QTest::addColumn<bool>("flipV");
        QTest::addColumn<bool>("even");
        QTest::addColumn<QString>("filter");
        QTest::newRow("nothing") << 1.0 << 0 << false << false << false << "";
        QTest::newRow("zoom") << 1.1 << 0 << false << false << false << "scale=iw*1.1:-1";
        QTest::newRow("turn and mirrors") << 1.0 << 270 << true << true << false << "transpose=2,hflip,vflip";
        QTest::newRow("all") << 0.5 << 270 << true << true << false << "scale=iw*0.5:-1,transpose=2,hflip,vflip";
        QTest::newRow("half turn") << 1.0 << 180 << false << true << false << "transpose=1,transpose=1,vflip";
        QTest::newRow("quarter") << 1.0 << 90 << false << false << false << "transpose=1";
        QTest::newRow("even sizes") << 1.0 << 0 << false << false << true << "scale=trunc(iw/2)*2:trunc(ih/2)*2";
        QTest::newRow("even and zoom") << 0.5 << 90 << true << false << true
                                       << "scale=trunc(iw*0.5/2)*2:-2,transpose=1,hflip";
    }

    void filter()
    {
        QFETCH(double, zoom);
        QFETCH(int, rotation);
        QFETCH(bool, flipH);
        QFETCH(bool, flipV);
        QFETCH(bool, even);
        QFETCH(QString, filter);
        MovieSettings s;
        s.zoom = zoom;
        s.rotation = rotation;
        s.flipH = flipH;
        s.flipV = flipV;
        QCOMPARE(movieFilter(s, even), filter);
    }

    // Only mp4, mkv and webm get encoder options and the even-size filter. "MP4" gets only the
    // bitrate, so the suffix is matched case-sensitively. Default settings give rate 10, the rate
    // of a 100 ms delay.
    void ffmpegArguments_data()
    {
        QTest::addColumn<QString>("out");
        QTest::addColumn<QStringList>("middle");
        const QStringList even{"-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2"};
        QTest::newRow("mp4") << "/m/clip.mp4" << even + X264 + QStringList{"-b:v", "2M"};
        QTest::newRow("mkv") << "/m/clip.mkv" << even + X264 + QStringList{"-b:v", "2M"};
        QTest::newRow("webm") << "/m/clip.webm" << even + VP9;
        QTest::newRow("upper-case suffix") << "/m/clip.MP4" << QStringList{"-b:v", "2M"};
        QTest::newRow("gif") << "/m/clip.gif" << QStringList{"-b:v", "2M"};
    }

    void ffmpegArguments()
    {
        QFETCH(QString, out);
        QFETCH(QStringList, middle);
        MovieSettings s;
        QCOMPARE(ffmpegMovieArguments("/t/list", out, s), head("10", "/t/list") + middle + tail("10", out));
    }

    // Each path is written as file 'file:<path>', and a single quote inside it becomes '\''
    // (close, escaped quote, reopen). A line break would start a line of its own in the list, so
    // such a path gives empty output and an error.
    void concatListQuotesAndRefusesLineBreaks()
    {
        QString error;
        const QByteArray list = movieConcatList({"/a/it's.png", "/b/plain.png"}, &error);
        QVERIFY(error.isEmpty());
        QCOMPARE(list, QByteArray("file 'file:/a/it'\\''s.png'\nfile 'file:/b/plain.png'\n"));
        QVERIFY(movieConcatList({"/a/x.png\nfile '/etc/passwd'"}, &error).isEmpty());
        QVERIFY(error.contains("line break"));
        // Relative paths are made absolute against the working folder.
        QCOMPARE(movieConcatList({"rel.png"}, nullptr),
                 QString("file 'file:%1/rel.png'\n").arg(QDir::currentPath()).toUtf8());
    }

    // ImageMagick's delay is in hundredths of a second: 250 ms gives 25, and 15 ms gives 1,
    // rounded down. Options follow the input files, with -flop for the horizontal mirror and -flip
    // for the vertical.
    void imageMagickArguments()
    {
        MovieSettings s;
        s.delay = 250;
        s.rotation = 90;
        QCOMPARE(magickMovieArguments({"/f/1.png", "/f/2.png"}, "/m/a.gif", s),
                 (QStringList{"-delay", "25", "/f/1.png", "/f/2.png", "-rotate", "90", "/m/a.gif"}));
        s.delay = 15;
        s.rotation = 0;
        s.zoom = 0.5;
        s.flipH = s.flipV = true;
        QCOMPARE(magickMovieArguments({"/f/1.png"}, "/m/a.gif", s),
                 (QStringList{"-delay", "1", "/f/1.png", "-resize", "50%%", "-flop", "-flip", "/m/a.gif"}));
    }

    // The text from the first line starting with "Error" onwards; without such a line the whole
    // text is kept.
    void errorTextFromFirstError()
    {
        QCOMPARE(movieErrorText("ffmpeg version 5.1\nbuilt with gcc\nError opening output\n"),
                 QString("Error opening output\n"));
        QCOMPARE(movieErrorText("Error at start"), QString("Error at start"));
        QCOMPARE(movieErrorText("no such word"), QString("no such word"));
    }

    // The fake ffmpeg keeps a copy of the frame list and writes a recognisable movie.
    void exportThroughFfmpegReplacesTheTarget()
    {
        vgtest::PathFixture path;
        const QString copy = path.dir() + "/list.copy";
        // Each argument is appended to ffmpeg.args on a line of its own. The ninth argument, the
        // concat list, is copied before the export can delete it. "new movie" is written into the
        // last argument, the output file.
        path.addScript("ffmpeg", QString("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1/ffmpeg.args'; done\n"
                                         "cp \"$9\" '%2'\nlast=\"\"; for a in \"$@\"; do last=\"$a\"; done\n"
                                         "printf 'new movie' > \"$last\"\nexit 0")
                                     .arg(path.dir(), copy));
        path.isolate(sstest::systemBin());
        const QStringList all = frames(20);
        const QString out = work.filePath("clip.mp4");
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old movie");
        old.close();

        MovieSettings s;
        // Twelve frames, img_003 to img_014.
        const MovieExportResult result = exportMovie(all.mid(2, 12), out, s);
        QVERIFY2(result.ok, qPrintable(result.informative));
        QCOMPARE(result.program, path.dir() + "/ffmpeg");
        const QStringList args = path.recordedArgs("ffmpeg");
        // 9 head + 2 filter + 10 encoder + 2 bitrate + 5 tail = 28.
        QCOMPARE(args.size(), 28);
        const QString target = args.last();
        // ffmpeg wrote to another name in the same folder with the same suffix, and that file then
        // replaced out.
        QVERIFY(target != out);
        QCOMPARE(QFileInfo(target).absolutePath(), work.path());
        QVERIFY(target.endsWith(".mp4"));
        const QStringList expected = head("10", args[8]) + QStringList{"-vf", "scale=trunc(iw/2)*2:trunc(ih/2)*2"}
                                     + X264 + QStringList{"-b:v", "2M"} + tail("10", target);
        QCOMPARE(args, expected);
        QFile movie(out);
        QVERIFY(movie.open(QIODevice::ReadOnly));
        QCOMPARE(movie.readAll(), QByteArray("new movie"));
        QVERIFY(!QFileInfo::exists(target));
        // Neither the temporary movie nor the list remains after a successful export.
        QVERIFY(!QFileInfo::exists(args[8])); // the list is gone after the export
        QFile list(copy);
        QVERIFY(list.open(QIODevice::ReadOnly));
        const QList<QByteArray> lines = list.readAll().split('\n');
        // Twelve entries, each ending in '\n', so the split yields a thirteenth, empty piece.
        QCOMPARE(lines.size(), 13); // 12 lines and the empty rest
        QCOMPARE(lines.first(), ("file 'file:" + all[2] + "'").toUtf8());
        // The twelfth entry is all[13], because the slice starts at index 2.
        QCOMPARE(lines[11], ("file 'file:" + all[13] + "'").toUtf8());
    }

    void failuresAreReportedAndTheTargetKept_data()
    {
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("informative");
        // The banner line is dropped; informative starts at the first "Error" line.
        QTest::newRow("non-zero exit")
            << "echo 'ffmpeg version 5.1 banner' >&2\necho 'Error opening output /ro/x.mp4: Permission denied' >&2\nexit 1"
            << "FFMpeg returned:"
            << "Error opening output /ro/x.mp4: Permission denied\n";
        // The script kills itself with SIGSEGV, so the informative text starts with the crash line
        // followed by the error output.
        QTest::newRow("crash") << "echo 'Error: boom' >&2\nkill -SEGV $$"
                               << "FFMpeg returned:"
                               << "The program crashed.\nError: boom\n";
    }

    void failuresAreReportedAndTheTargetKept()
    {
        QFETCH(QString, script);
        QFETCH(QString, text);
        QFETCH(QString, informative);
        vgtest::PathFixture path;
        path.addScript("ffmpeg", script);
        path.isolate(sstest::systemBin());
        const QString out = work.filePath("kept.mp4");
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("precious");
        old.close();
        const MovieExportResult result = exportMovie(frames(3), out, MovieSettings());
        QVERIFY(!result.ok);
        QVERIFY(!result.warningOnly);
        QCOMPARE(result.title, QString("Movie Creation Error"));
        QCOMPARE(result.text, text);
        QCOMPARE(result.informative, informative);
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("precious"));
        // No hidden temporary starting with ".kept" is left beside the target.
        QCOMPARE(QDir(work.path()).entryList({".kept*"}, QDir::Files | QDir::Hidden).size(), 0);
    }

    // Error output of ffmpeg writing a GIF onto a full disk (it exits with 0), and of
    // runs that wrote everything.
    void writeFailuresInErrorOutput_data()
    {
        QTest::addColumn<QByteArray>("output");
        QTest::addColumn<QString>("failure");
        // Only the lines naming a failed write or close are kept, joined by newlines with no final
        // one. Progress, stream and timestamp lines are skipped, and a complete run or empty
        // output gives an empty string.
        QTest::newRow("gif onto a full disk")
            << QByteArray(
                   "Output #0, gif, to '/m/.out.Ab12Cd.gif':\n"
                   "DTS -230584300921369, next:40000 st:0 invalid dropping\n"
                   "Error writing trailer of /m/.out.Ab12Cd.gif: No space left on device\n"
                   "frame=   60 fps=0.0 q=-0.0 Lsize=      16kB time=00:00:05.91 bitrate=  "
                   "22.2kbits/s\r\n"
                   "video:185kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB\n"
                   "Error closing file /m/.out.Ab12Cd.gif: No space left on device\n")
            << "Error writing trailer of /m/.out.Ab12Cd.gif: No space left on device\n"
               "Error closing file /m/.out.Ab12Cd.gif: No space left on device";
        QTest::newRow("write of a frame")
            << QByteArray("[gif @ 0x5] av_interleaved_write_frame(): No space left on device\n")
            << "[gif @ 0x5] av_interleaved_write_frame(): No space left on device";
        QTest::newRow("complete run") << QByteArray(
            "ffmpeg version 5.1.6 Copyright (c) 2000-2024\n"
            "frame=   60 fps=0.0 q=-0.0 Lsize=     185kB time=00:00:05.91\n"
            "video:185kB audio:0kB subtitle:0kB other streams:0kB global headers:0kB\n")
                                      << QString();
        QTest::newRow("nothing") << QByteArray() << QString();
    }

    void writeFailuresInErrorOutput()
    {
        QFETCH(QByteArray, output);
        QFETCH(QString, failure);
        QCOMPARE(movieWriteFailure(output), failure);
    }

    // A program that reports a failed write and exits with 0 has left a truncated file.
    void failedWriteWithExitZeroKeepsTheTarget()
    {
        vgtest::PathFixture path;
        // The script leaves "part" in the temporary file, reports a trailer failure naming it, and
        // exits 0. Only the error output shows the failure, and the old movie must stay.
        path.addScript(
            "ffmpeg",
            "last=\"\"; for a in \"$@\"; do last=\"$a\"; done\nprintf 'part' > \"$last\"\n"
            "echo \"Error writing trailer of $last: No space left on device\" >&2\nexit 0");
        path.isolate(sstest::systemBin());
        const QString out = work.filePath("full.gif");
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly | QIODevice::Truncate));
        old.write("old movie");
        old.close();
        const MovieExportResult result = exportMovie(frames(3), out, MovieSettings());
        QVERIFY(!result.ok);
        QCOMPARE(result.title, QString("Movie Creation Error"));
        QCOMPARE(result.text, QString("Cannot write the movie file:"));
        // The informative text starts with the target's path and a colon, then the failure lines.
        QVERIFY2(result.informative.startsWith(out + ":\nError writing trailer of "),
                 qPrintable(result.informative));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old movie"));
        QCOMPARE(QDir(work.path()).entryList({".full*"}, QDir::Files | QDir::Hidden).size(), 0);
    }

    // The real ffmpeg onto a small file system mounted for the test: the GIF muxer
    // exits with 0 when the disk fills.
    void fullDiskKeepsTheOldMovie()
    {
        QTemporaryDir mountPoint;
        QProcess mount;
        // Mounting needs privileges; the test is skipped where it fails.
        mount.start("mount", {"-t", "tmpfs", "-o", "size=64k", "tmpfs", mountPoint.path()});
        if (!mount.waitForFinished(30000) || mount.exitStatus() != QProcess::NormalExit
            || mount.exitCode() != 0)
            QSKIP("A small file system cannot be mounted here.");
        // Declared after mountPoint, so it is destroyed first and unmounts on every later return,
        // even after a failed check, before the temporary folder is removed.
        struct Unmount {
            QString dir;
            ~Unmount() { QProcess::execute("umount", {dir}); }
        } unmount{mountPoint.path()};
        vgtest::PathFixture path;
        path.isolate(sstest::systemBin());
        // Small, detailed frames: their GIF needs about 180 KiB, and ffmpeg's GIF muxer
        // reports the full disk only at the trailer, exiting with 0.
        QStringList plasma;
        for (int i = 1; i <= 60; ++i) {
            const QString frame = work.filePath(QString("plasma_%1.png").arg(i, 2, 10, QChar('0')));
            // A seeded fractal per frame gives detailed frames that compress poorly and are the
            // same on each run.
            QVERIFY(QProcess::execute(
                        "/usr/bin/convert",
                        {"-size", "64x64", "-seed", QString::number(i), "plasma:fractal", frame})
                    == 0);
            plasma << frame;
        }
        // The file system holds 64 KiB, far less than the GIF needs.
        const QString out = mountPoint.filePath("movie.gif");
        QFile old(out);
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("old movie");
        old.close();
        const MovieExportResult result = exportMovie(plasma, out, MovieSettings());
        QVERIFY(!result.ok);
        QCOMPARE(result.title, QString("Movie Creation Error"));
        QVERIFY2(result.informative.contains("No space left on device"),
                 qPrintable(result.informative));
        QVERIFY(old.open(QIODevice::ReadOnly));
        QCOMPARE(old.readAll(), QByteArray("old movie"));
        // Hidden files are listed too, so a leftover temporary would show here.
        QCOMPARE(QDir(mountPoint.path()).entryList(QDir::Files | QDir::Hidden),
                 QStringList{"movie.gif"});
    }

    void programThatCannotStart()
    {
        vgtest::PathFixture path;
        // The file is executable but names an interpreter that does not exist, so the program
        // cannot be started; the informative text must begin with its path.
        const QString fake = path.dir() + "/ffmpeg";
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/no/such/interpreter\n");
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        path.isolate();
        const MovieExportResult result = exportMovie(frames(2), work.filePath("never.mp4"), MovieSettings());
        QVERIFY(!result.ok);
        QCOMPARE(result.title, QString("Movie Creation Error"));
        QCOMPARE(result.text, QString("FFMpeg could not be started:"));
        QVERIFY(result.informative.startsWith(fake + ": "));
        QVERIFY(!QFileInfo::exists(work.filePath("never.mp4")));
    }

    void noProgramAndNoFolder()
    {
        {
            // Nothing is reachable at all.
            vgtest::PathFixture path;
            path.isolate();
            const MovieExportResult result = exportMovie(frames(2), work.filePath("none.mp4"), MovieSettings());
            QVERIFY(!result.ok);
            QCOMPARE(result.text, QString("Cannot create a movie:"));
        }
        vgtest::PathFixture path;
        path.addRecorder("ffmpeg");
        path.isolate();
        // ffmpeg exists but the target's folder does not; the export must report this before ever
        // running the program.
        const MovieExportResult result =
            exportMovie(frames(2), work.filePath("missing/folder/x.mp4"), MovieSettings());
        QVERIFY(!result.ok);
        QCOMPARE(result.title, QString("Movie Creation Error"));
        QCOMPARE(result.text, QString("Cannot write the movie file:"));
        QVERIFY(path.recordedArgs("ffmpeg").isEmpty());
    }

    void imageMagickWithoutFfmpeg()
    {
        vgtest::PathFixture path;
        path.addRecorder("convert");
        path.isolate();
        MovieSettings s;
        s.delay = 250;
        s.rotation = 90;
        const QStringList two = frames(2);
        const QString out = work.filePath("anim.gif");
        const MovieExportResult result = exportMovie(two, out, s);
        QVERIFY(result.ok);
        const QStringList args = path.recordedArgs("convert");
        // Arguments are compared without the last two; the second to last, the temporary output,
        // must keep the .gif suffix.
        QCOMPARE(args.mid(0, args.size() - 2), (QStringList{"-delay", "25", two[0], two[1], "-rotate", "90"}));
        QVERIFY(args[args.size() - 2].endsWith(".gif"));
        QVERIFY(QFileInfo::exists(out));

        // A failing convert: the informative text starts at its first "Error" line, as with
        // ffmpeg.
        path.addScript("convert", "echo 'convert: banner' >&2\necho 'Error: no' >&2\nexit 1");
        const MovieExportResult failed = exportMovie(two, out, s);
        QCOMPARE(failed.text, QString("ImageMagick returned:"));
        QCOMPARE(failed.informative, QString("Error: no\n"));
    }

    void cancelKillsAndLeavesNothing()
    {
        vgtest::PathFixture path;
        path.addScript("ffmpeg", "exec sleep 60");
        path.isolate(sstest::systemBin());
        const QString out = work.filePath("cancelled.mp4");
        int asked = 0;
        // The cancel callback says yes at its first call, so the sleeping script is killed, and
        // neither the movie nor a hidden temporary may remain.
        const MovieExportResult result = exportMovie(frames(2), out, MovieSettings(), [&] { return ++asked >= 1; });
        QVERIFY(result.canceled);
        QVERIFY(!result.ok);
        QVERIFY(!QFileInfo::exists(out));
        QCOMPARE(QDir(work.path()).entryList({".cancelled*"}, QDir::Files | QDir::Hidden).size(), 0);
    }

    // The real ffmpeg: odd frame sizes give an even-sized movie with every frame.
    void realFfmpegWritesEvenSizes_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<double>("zoom");
        QTest::addColumn<int>("rotation");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("mp4") << "odd.mp4" << 1.0 << 0 << QStringList{"32", "20", "5"};
        // The frames are 33 x 21. For mp4, even rounding gives 32 x 20. For mkv, zoom 0.5 gives
        // width trunc(33 * 0.5 / 2) * 2 = 16 and an even height of 10 for the aspect, and the
        // quarter turn swaps them to 10 x 16. Both have 5 frames.
        QTest::newRow("mkv turned and zoomed") << "odd.mkv" << 0.5 << 90 << QStringList{"10", "16", "5"};
    }

    void realFfmpegWritesEvenSizes()
    {
        QFETCH(QString, name);
        QFETCH(double, zoom);
        QFETCH(int, rotation);
        QFETCH(QStringList, expected);
        vgtest::PathFixture path;
        path.isolate(sstest::systemBin());
        MovieSettings s;
        s.zoom = zoom;
        s.rotation = rotation;
        const QString out = work.filePath(name);
        const MovieExportResult result = exportMovie(frames(5), out, s);
        QVERIFY2(result.ok, qPrintable(result.informative));
        // Compares width, height and decoded frame count as strings.
        QCOMPARE(probe(out), expected);
    }
};

VG_TEST_MAIN_CORE(TestMovieExport)
#include "tst_movieexport.moc"
