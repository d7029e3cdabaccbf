/*
 * Exercises the movie-frame import path from the parsing helpers up to adding frames to a
 * SlideShow. It covers frame-rate and ffprobe output parsing, frame-selection arithmetic and
 * ffmpeg arguments, progress parsing, warnings, probing and extraction through real and scripted
 * programs, the import dialog, and the import itself. initTestCase must run first, because it
 * renders the two 2-second 64x48 clips at 25 fps (50 frames each) that the probe, extraction,
 * dialog and import tests read. Tests that run programs narrow the executable search path with a
 * vgtest::PathFixture, and vgtest::AutoAnswer hooks drive the dialogs the code under test opens.
 */
#include "core/layoutmode.h"
#include "slideshow/frameextract.h"
#include "slideshow/movieexport.h"
#include "slideshow/movieimportdialog.h"
#include "slideshow/movieprobe.h"
#include "slideshow/slideshow.h"
#include "slideshowtestutil.h"
#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// Finds a spin box by the start of its tooltip and returns the first match in findChildren order,
// or nullptr when none matches.
QSpinBox *spin(QWidget *w, const QString &tipStart)
{
    for (QSpinBox *b : w->findChildren<QSpinBox *>())
        if (b->toolTip().startsWith(tipStart)) return b;
    return nullptr;
}

// Builds a successful MovieInfo whose rate is derived from count and duration, so 250 frames over
// 10 s gives 25 fps. A duration that is not positive leaves the rate 0 instead of dividing by
// zero.
MovieInfo movieInfo(int frames, double duration = 10, int w = 64, int h = 48)
{
    MovieInfo info;
    info.ok = true;
    info.width = w;
    info.height = h;
    info.frameCount = frames;
    info.frameRate = duration > 0 ? frames / duration : 0;
    info.duration = duration;
    return info;
}

} // namespace

class TestMovieImport : public QObject
{
    Q_OBJECT

private:
    // Holds the generated clips for the whole run; mp4 and webm hold their paths and are read by
    // most tests after initTestCase.
    QTemporaryDir work;
    QString mp4;
    QString webm;

    // Renders a 2-second 64x48 test pattern at 25 fps (50 frames) with the system ffmpeg,
    // overwriting any existing file; the container follows the path's extension. It succeeds only
    // if the process finishes within two minutes and exits normally with status 0.
    bool makeClip(const QString &path)
    {
        QProcess p;
        p.start("/usr/bin/ffmpeg", {"-y", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "testsrc=size=64x48:rate=25", "-t", "2", "-pix_fmt", "yuv420p", path});
        return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

private slots:
    void initTestCase()
    {
        forceLayout(false);
        mp4 = work.filePath("clip.mp4");
        webm = work.filePath("clip.webm");
        QVERIFY(makeClip(mp4));
        QVERIFY(makeClip(webm));
    }

    void frameRates_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("rate");
        // Rows cover the fraction form ffprobe reports, a bare number and the NTSC ratio; every
        // malformed text, including a zero denominator, must give 0.
        QTest::newRow("fraction") << "25/1" << 25.0;
        QTest::newRow("plain") << "25" << 25.0;
        QTest::newRow("ntsc") << "30000/1001" << 30000.0 / 1001.0;
        QTest::newRow("0/0") << "0/0" << 0.0;
        QTest::newRow("divide by zero") << "25/0" << 0.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("three parts") << "1/2/3" << 0.0;
        QTest::newRow("words") << "fast" << 0.0;
    }

    void frameRates()
    {
        QFETCH(QString, text);
        QFETCH(double, rate);
        QCOMPARE(parseFrameRate(text), rate);
    }

    void probeOutput_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("frames");
        QTest::addColumn<double>("duration");
        QTest::addColumn<QString>("error");
        // Numbers and numeric strings are both accepted, and a fractional width is truncated, so
        // 1920.7 becomes 1920.
        QTest::newRow("numbers and strings")
            << QByteArray(R"({"streams":[{"width":1920.7,"height":"1080","nb_frames":"250","r_frame_rate":"25/1","duration":"10.0"}]})")
            << true << 1920 << 250 << 10.0 << "";
        // When the stream duration is N/A, the duration of the format section is used, here 2.5.
        QTest::newRow("format duration")
            << QByteArray(R"({"streams":[{"width":64,"height":48,"duration":"N/A"}],"format":{"duration":"2.5"}})")
            << true << 64 << 0 << 2.5 << "";
        // An unreadable nb_frames leaves the count 0, yet the parse still succeeds, so a count of
        // 0 is not an error at this stage.
        QTest::newRow("no frame count") << QByteArray(R"({"streams":[{"width":64,"height":48,"nb_frames":"many"}]})")
                                        << true << 64 << 0 << 0.0 << "";
        QTest::newRow("no video") << QByteArray(R"({"streams":[],"format":{}})") << false << 0 << 0 << 0.0
                                  << "The file does not contain a video stream.";
        QTest::newRow("width not a number")
            << QByteArray(R"({"streams":[{"width":"wide","height":48}]})") << false << 0 << 0 << 0.0
            << "The video stream has no usable frame size.";
        // Only the start of the message is compared, since the parser's own error text follows the
        // colon.
        QTest::newRow("not json") << QByteArray("garbage") << false << 0 << 0 << 0.0
                                  << "Cannot parse the output of ffprobe: ";
    }

    void probeOutput()
    {
        QFETCH(QByteArray, json);
        QFETCH(bool, ok);
        QFETCH(int, width);
        QFETCH(int, frames);
        QFETCH(double, duration);
        QFETCH(QString, error);
        const MovieInfo info = parseProbeOutput(json);
        QCOMPARE(info.ok, ok);
        QCOMPARE(info.width, width);
        QCOMPARE(info.frameCount, frames);
        QCOMPARE(info.duration, duration);
        // An empty expected error means info.error must stay empty; otherwise the message only has
        // to begin with the expected text.
        if (error.isEmpty())
            QVERIFY2(info.error.isEmpty(), qPrintable(info.error));
        else
            QVERIFY2(info.error.startsWith(error), qPrintable(info.error));
    }

    void frameArithmetic()
    {
        // Frames are 1-based with a step: 1..10 by 3 picks 1, 4, 7, 10; an inverted range or a
        // step of 0 picks none; 10..20 by 5 picks 10, 15, 20.
        QCOMPARE(selectedFrameCount(1, 10, 3), 4);
        QCOMPARE(selectedFrameCount(5, 4, 1), 0);
        QCOMPARE(selectedFrameCount(1, 10, 0), 0);
        QCOMPARE(selectedFrameCount(10, 20, 5), 3);
        const MovieInfo info = movieInfo(250, 10);
        // Frame n maps to (n-1)/rate, so frame 126 at 25 fps is 125/25 = 5 s; frame 0 and an empty
        // MovieInfo both give 0.
        QCOMPARE(frameToSeconds(1, info), 0.0);
        QCOMPARE(frameToSeconds(126, info), 5.0);
        QCOMPARE(frameToSeconds(0, info), 0.0);
        QCOMPARE(frameToSeconds(5, MovieInfo()), 0.0);
        // The filter uses ffmpeg's 0-based n, so frames 10..20 become between(n,9,19) with the
        // modulus counted from 9; a step of 1 drops the mod term.
        QCOMPARE(frameSelectFilter(1, 1, 1), QString("select='between(n,0,0)'"));
        QCOMPARE(frameSelectFilter(10, 20, 5), QString("select='between(n,9,19)*not(mod(n-9,5))'"));
        QCOMPARE(frameSelectFilter(1, 100, 5), QString("select='between(n,0,99)*not(mod(n-0,5))'"));
        // The command reads the movie through the file: protocol, sends progress to stdout, passes
        // frames through with -vsync 0, stops after 5 frames for 3..7 and writes numbered PNGs
        // into the folder.
        QCOMPARE(frameExtractionArguments("/m/c.mp4", "/f", 3, 7, 1),
                 (QStringList{"-y", "-nostdin", "-nostats", "-loglevel", "error", "-progress",
                              "pipe:1", "-i", "file:/m/c.mp4", "-vf", "select='between(n,2,6)'",
                              "-vsync", "0", "-frames:v", "5", "/f/frame_%05d.png"}));
    }

    void progressLines()
    {
        int written = 0;
        // The buffer ends mid-line: only complete lines are consumed, lines other than frame= are
        // ignored, and the partial "fra" stays for the next read.
        QByteArray buffer("frame=  42\nfps=3\nfra");
        consumeProgressLines(buffer, written);
        QCOMPARE(written, 42);
        QCOMPARE(buffer, QByteArray("fra"));
        // Completing the line gives 43; a non-numeric frame= value leaves the count unchanged and
        // is still consumed, emptying the buffer.
        buffer += "me=43\nframe=x\n";
        consumeProgressLines(buffer, written);
        QCOMPARE(written, 43);
        QVERIFY(buffer.isEmpty());
    }

    void sampleThresholds_data()
    {
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("last");
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("frames");
        QTest::addColumn<bool>("outdated");
        // For 1..250 the middle is 125, so a sample 25 frames away is kept and one 26 away is
        // outdated; for 1..15 the middle is 8 and the tolerance is 1.
        QTest::newRow("250: by 25") << 1 << 250 << 100 << 250 << false;   // middle 125
        QTest::newRow("250: by 26") << 1 << 250 << 99 << 250 << true;
        QTest::newRow("15: by 1") << 1 << 15 << 7 << 15 << false;         // middle 8
        QTest::newRow("15: by 2") << 1 << 15 << 6 << 15 << true;
        // An inverted selection or a movie with no frames never marks the sample as outdated.
        QTest::newRow("empty selection") << 9 << 3 << 1 << 250 << false;
        QTest::newRow("no frames") << 1 << 5 << 100 << 0 << false;
    }

    void sampleThresholds()
    {
        QFETCH(int, first);
        QFETCH(int, last);
        QFETCH(int, sample);
        QFETCH(int, frames);
        QFETCH(bool, outdated);
        QCOMPARE(sampleOutdated(first, last, sample, frames), outdated);
    }

    void warnings()
    {
        const QLocale c = QLocale::c();
        const qint64 mib = 1024 * 1024;
        // 600 images of 2 MiB make 1200 MiB, which is 1200/1024 = 1.17 GiB in the C locale.
        QCOMPARE(importWarnings(600, 2 * mib, 0, c),
                 QStringList{"the images will need about 1.17 GiB of temporary disk space"});
        // The time warning starts above 1000 images: 1001 warns and 1000 does not.
        QCOMPARE(importWarnings(1001, 0, 0, c), QStringList{"extracting 1001 images will take a while"});
        QVERIFY(importWarnings(1000, 0, 0, c).isEmpty());
        // With a third argument of 100 MiB the space warning names that amount instead, and it
        // comes before the time warning.
        const QStringList both = importWarnings(2000, mib, 100 * mib, c);
        QCOMPARE(both.size(), 2);
        QVERIFY(both[0].startsWith("the images would use most of the 100.00 MiB"));
    }

    void probeWithFakePrograms()
    {
        // The ffprobe script logs each argument on its own line to ffprobe.args. It answers a
        // packet-count query with 250 and anything else with a header lacking nb_frames, so
        // probeMovie has to make a second, counting call.
        vgtest::PathFixture path;
        path.addRecorder("ffmpeg");
        // First pass: a header without a frame count; second pass: a packet count.
        path.addScript("ffprobe", QString("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1/ffprobe.args'; done\n"
                                          "case \"$*\" in *count_packets*) echo 250;; *) echo '{\"streams\":[{\"width\":64,"
                                          "\"height\":48,\"r_frame_rate\":\"25/1\"}],\"format\":{\"duration\":\"10.02\"}}';; esac")
                                      .arg(path.dir()));
        path.isolate(sstest::systemBin());
        MovieInfo info = probeMovie(mp4);
        QVERIFY(info.ok);
        QCOMPARE(info.frameCount, 250);
        const QStringList args = path.recordedArgs("ffprobe");
        // The first eleven logged arguments are the header query and the rest are the packet
        // count; both name the file through file:.
        QCOMPARE(args.mid(0, 11),
                 (QStringList{"-v", "error", "-select_streams", "v:0", "-show_entries",
                              "stream=width,height,nb_frames,r_frame_rate,duration",
                              "-show_entries", "format=duration", "-of", "json", "file:" + mp4}));
        QCOMPARE(
            args.mid(11),
            (QStringList{"-v", "error", "-select_streams", "v:0", "-count_packets", "-show_entries",
                         "stream=nb_read_packets", "-of", "csv=p=0", "file:" + mp4}));

        // A failing packet count falls back to rate x duration: 250.5 rounds to 251.
        path.addScript("ffprobe", "case \"$*\" in *count_packets*) exit 1;; *) echo '{\"streams\":[{\"width\":64,"
                                  "\"height\":48,\"r_frame_rate\":\"25/1\"}],\"format\":{\"duration\":\"10.02\"}}';; esac");
        info = probeMovie(mp4);
        QVERIFY(info.ok);
        QCOMPARE(info.frameCount, 251);

        path.addScript("ffprobe", "case \"$*\" in *count_packets*) exit 1;; *) echo '{\"streams\":[{\"width\":64,"
                                  "\"height\":48}]}';; esac");
        // With neither rate nor duration there is nothing to estimate from, so the probe fails.
        info = probeMovie(mp4);
        QVERIFY(!info.ok);
        QCOMPARE(info.error, QString("Could not determine the number of frames of the movie file."));

        path.addScript("ffprobe", "echo '  clip.mp4: Invalid data found  ' >&2\nexit 1");
        // ffprobe's stderr is trimmed of surrounding spaces and appended after the fixed message.
        info = probeMovie(mp4);
        QCOMPARE(info.error, QString("The ffprobe program failed to read the movie file:\nclip.mp4: Invalid data found"));

        // The ffprobe script is still present, so removing ffmpeg alone is enough to produce the
        // missing-programs message.
        path.isolate();
        QFile::remove(path.dir() + "/ffmpeg");
        info = probeMovie(mp4);
        QVERIFY(info.error.startsWith("Importing the frames of a movie file requires the ffmpeg and ffprobe programs"));
        // Missing files and FIFOs are reported by path and file type.
        QCOMPARE(probeMovie(work.filePath("none.mp4")).error,
                 QString("The file \"%1\" does not exist.").arg(work.filePath("none.mp4")));
        const QString fifo = work.filePath("fifo.mp4");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(probeMovie(fifo).error,
                 QString("\"%1\" is not a regular file (it is a FIFO).").arg(fifo));
        QFile::remove(fifo);
    }

    void probeRealClips()
    {
        vgtest::PathFixture path;
        path.isolate(sstest::systemBin());
        // Both containers must report 64x48, 25 fps and the 50 frames rendered by initTestCase.
        for (const QString &clip : {mp4, webm}) {
            const MovieInfo info = probeMovie(clip);
            QVERIFY2(info.ok, qPrintable(info.error));
            QCOMPARE(info.width, 64);
            QCOMPARE(info.height, 48);
            QCOMPARE(info.frameCount, 50);
            QCOMPARE(info.frameRate, 25.0);
        }
        const QString text = work.filePath("notes.mp4");
        QFile f(text);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a movie at all\n");
        f.close();
        // A text file with a movie extension reaches ffprobe and fails there with ffprobe's
        // message appended.
        const MovieInfo bad = probeMovie(text);
        QVERIFY(!bad.ok);
        QVERIFY2(bad.error.startsWith("The ffprobe program failed to read the movie file:\n"), qPrintable(bad.error));
    }

    void extractRealFrames()
    {
        vgtest::PathFixture path;
        path.isolate(sstest::systemBin());
        QTemporaryDir dir;
        QString error;
        // Frames 10..20 by 5 give three PNGs, numbered from 1, at the clip size.
        const QStringList frames = extractMovieFrames(nullptr, mp4, dir.path(), 10, 20, 5, error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(frames.size(), 3);
        QCOMPARE(QFileInfo(frames[0]).fileName(), QString("frame_00001.png"));
        QCOMPARE(QImage(frames[2]).size(), QSize(64, 48));

        // ffmpeg cannot write into a folder that does not exist. The prefix is 55 characters, so
        // requiring more than 60 asks for ffmpeg's own text after it.
        QVERIFY(extractMovieFrames(nullptr, mp4, dir.filePath("missing"), 1, 1, 1, error).isEmpty());
        QVERIFY2(error.startsWith("The ffmpeg program failed to extract the movie frames:\n") && error.size() > 60,
                 qPrintable(error));
        // An inverted range selects no frames and gets its own message.
        QVERIFY(extractMovieFrames(nullptr, mp4, dir.path(), 5, 4, 1, error).isEmpty());
        QCOMPARE(error, QString("No frames are selected for extraction."));
    }

    void extractionFailuresAndCancel()
    {
        vgtest::PathFixture path;
        QTemporaryDir dir;
        // Finds the last argument, the output pattern, and writes two frame files beside it, so
        // cleanup after a failure or a cancel can be checked.
        const QString writeTwo = "last=\"\"; for a in \"$@\"; do last=\"$a\"; done\nd=$(dirname \"$last\")\n"
                                 "printf x > \"$d/frame_00001.png\"; printf x > \"$d/frame_00002.png\"\n";
        QFile other(dir.filePath("other.txt"));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.close();
        // After the failure the two written frames are deleted, the unrelated other.txt remains,
        // and stderr follows the fixed message.
        path.addScript("ffmpeg", writeTwo + "echo 'frame=2'\necho 'Error: broken stream' >&2\nexit 1");
        path.isolate(sstest::systemBin());
        QString error;
        QVERIFY(extractMovieFrames(nullptr, mp4, dir.path(), 1, 10, 1, error).isEmpty());
        QCOMPARE(error, QString("The ffmpeg program failed to extract the movie frames:\nError: broken stream"));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"other.txt"});

        // A clean exit that leaves no frame files is still an error.
        path.addScript("ffmpeg", "exit 0");
        QVERIFY(extractMovieFrames(nullptr, mp4, dir.path(), 1, 10, 1, error).isEmpty());
        QCOMPARE(error, QString("The ffmpeg program did not extract any movie frames."));

        // Cancel: the frames written so far go, other files stay.
        path.addScript("ffmpeg", writeTwo + "echo 'frame=2'\nexec sleep 60");
        // With a shown parent, the hook finds the progress dialog and clicks its button, while the
        // script's sleep keeps ffmpeg running until then.
        QWidget parent;
        parent.show();
        vgtest::AutoAnswer answer;
        answer.setHook([](QWidget *w) {
            auto *progress = qobject_cast<QProgressDialog *>(w);
            if (!progress) return false;
            if (QPushButton *cancel = progress->findChild<QPushButton *>()) cancel->click();
            return true;
        });
        QVERIFY(extractMovieFrames(&parent, mp4, dir.path(), 1, 10, 1, error).isEmpty());
        QCOMPARE(error, QString("The extraction of the movie frames was canceled."));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{"other.txt"});

        // With the ffmpeg script removed and the path isolated, extraction reports that the
        // program cannot be found.
        QFile::remove(path.dir() + "/ffmpeg");
        path.isolate();
        QVERIFY(extractMovieFrames(nullptr, mp4, dir.path(), 1, 10, 1, error).isEmpty());
        QCOMPARE(error, QString("The ffmpeg program was not found in the executable search path."));
    }

    void dialogChoicesAndSample()
    {
        vgtest::PathFixture path;
        path.isolate(sstest::systemBin());
        // For a 50-frame, 2-second clip the sample starts at the middle frame, 25.
        MovieImportDialog dialog(mp4, movieInfo(50, 2.0), nullptr);
        QCOMPARE(dialog.windowTitle(), QString("VARNOK-GUI - Import Movie Frames"));
        QCOMPARE(dialog.sampleFrameNumber(), 25);
        QVERIFY(dialog.sampleSize() > 0);
        bool sampleShown = false;
        for (QLabel *l : dialog.findChildren<QLabel *>()) sampleShown |= l->text() == "Sample: frame 25";
        QVERIFY(sampleShown);
        QSpinBox *first = spin(&dialog, "First frame");
        QSpinBox *last = spin(&dialog, "Last frame");
        first->setValue(40);
        QVERIFY(dialog.samplePending()); // the middle moved by 20, threshold 5
        // Setting last below first pulls first down to 30, and setting first above last pushes
        // last up to 45, so first never exceeds last.
        last->setValue(30);
        QCOMPARE(dialog.firstFrame(), 30);
        QCOMPARE(dialog.lastFrame(), 30);
        first->setValue(45);
        QCOMPARE(dialog.lastFrame(), 45);
        // The new sample arrives later, so the test polls for it, bounded by the hang guard.
        QTRY_COMPARE_WITH_TIMEOUT(dialog.sampleFrameNumber(), 45, vgtest::HANG_GUARD_MS);
    }

    // Names that ffmpeg would read as a protocol or an option, given relative to the
    // working folder as a user types them: probe, sample and extraction all see the file.
    void awkwardMovieNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("protocol-like") << "run:1.mp4";
        QTest::newRow("option-like") << "-clip.mp4";
        QTest::newRow("concat-like") << "concat:clip.mp4";
    }

    void awkwardMovieNames()
    {
        QFETCH(QString, name);
        vgtest::PathFixture path;
        path.isolate(sstest::systemBin());
        QTemporaryDir dir;
        QVERIFY(QFile::copy(mp4, dir.filePath(name)));
        // Restores the working folder when the test returns, including the early return of a
        // failed QVERIFY.
        struct WorkingFolder {
            QString old = QDir::currentPath();
            ~WorkingFolder() { QDir::setCurrent(old); }
        } restore;
        QDir::setCurrent(dir.path());
        const MovieInfo info = probeMovie(name);
        QVERIFY2(info.ok, qPrintable(info.error));
        QCOMPARE(info.frameCount, 50);
        SlideShow show(name, nullptr);
        vgtest::AutoAnswer answer;
        qint64 sample = -1;
        answer.setHook([&sample](QWidget *w) {
            auto *dialog = qobject_cast<MovieImportDialog *>(w);
            if (!dialog) return false;
            sample = dialog->sampleSize();
            spin(dialog, "Last frame")->setValue(3);
            spin(dialog, "First frame")->setValue(1);
            dialog->accept();
            return true;
        });
        // Frames 1..3 at step 1 add three images, labelled with the name as the user typed it.
        QCOMPARE(show.addMovie(name), 3);
        QVERIFY(sample > 0);
        QCOMPARE(show.labels.first(), name + " [frame 1]");
        // The export names its (temporary) output by an absolute path: such names are
        // written as they are.
        const MovieExportResult exported =
            exportMovie(show.imagefiles, name + ".gif", MovieSettings());
        QVERIFY2(exported.ok, qPrintable(exported.informative));
        QVERIFY(QFileInfo(dir.filePath(name + ".gif")).size() > 0);
    }

    void importIntoTheShow()
    {
        vgtest::PathFixture path;
        path.isolate(sstest::systemBin());
        SlideShow show(mp4, nullptr);
        vgtest::AutoAnswer answer;
        // Selects 11..31 with "Extract only" set to 10, which gives frames 11, 21 and 31.
        answer.setHook([](QWidget *w) {
            auto *dialog = qobject_cast<MovieImportDialog *>(w);
            if (!dialog) return false;
            spin(dialog, "Last frame")->setValue(31);
            spin(dialog, "First frame")->setValue(11);
            spin(dialog, "Extract only")->setValue(10);
            dialog->accept();
            return true;
        });
        QCOMPARE(show.addMovie(mp4), 3);
        QCOMPARE(show.labels, (QStringList{"clip.mp4 [frame 11]", "clip.mp4 [frame 21]", "clip.mp4 [frame 31]"}));
        // Movie frames are held in the image cache, and its button is disabled with a tooltip
        // saying they stay until the window closes.
        QCOMPARE(show.imageCache().frameCount(), 3);
        QPushButton *cache = nullptr;
        for (QPushButton *b : show.findChildren<QPushButton *>())
            if (b->toolTip().startsWith("Image cache:")) cache = b;
        QVERIFY(cache && !cache->isEnabled());
        QVERIFY(cache->toolTip().endsWith("Movie frames are kept until this window is closed."));
        // The same selection again lands in a new folder, so its frames are added too.
        QCOMPARE(show.addMovie(mp4), 3);
        QCOMPARE(show.imagefiles.size(), 6);

        // A file that is no movie is reported and adds nothing.
        answer.setHook({});
        QCOMPARE(show.addMovie(work.filePath("absent.mp4")), 0);
        QCOMPARE(answer.seen.last().title, QString("Cannot Import Movie File"));
        // The message names the file by its file name only, not its full path.
        QCOMPARE(answer.seen.last().text, QString("\"absent.mp4\" cannot be imported:"));
    }
};

VG_TEST_MAIN(TestMovieImport)
#include "tst_movieimport.moc"
