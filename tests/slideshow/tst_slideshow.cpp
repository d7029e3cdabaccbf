/*
 * Tests the slide show window and the plain functions it is built on. The stepping, fallback and
 * text helpers are checked directly against data tables. Each SlideShow test builds a window over
 * small PNG series and drives it through its public slots and through child widgets found by
 * tooltip, label text or object name. The images live in one temporary directory shared by every
 * test, and each image's width tells which one is on display. Tests that call outside programs
 * swap the search path for a fixture, and the prefetcher is tested on its own budget and
 * worker-thread decoding.
 */
#include "core/layoutmode.h"
#include "slideshow/imageprefetch.h"
#include "slideshow/slideshow.h"
#include "slideshow/slideshowlogic.h"
#include "slideshowtestutil.h"
#include "testsupport.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QFileDialog>
#include <QIcon>
#include <QLabel>
#include <QMenuBar>
#include <QMutex>
#include <QPushButton>
#include <QSet>
#include <QSlider>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <sys/stat.h>
#include <thread>

namespace {

// Returns the first spin box whose tooltip starts with the prefix, or nullptr when none does.
// Callers use the result without a check, so the prefixes here must match the window's tooltips.
QSpinBox *box(SlideShow &show, const QString &tipStart)
{
    for (QSpinBox *b : show.findChildren<QSpinBox *>())
        if (b->toolTip().startsWith(tipStart)) return b;
    return nullptr;
}

// The range boxes count from 1: a start value of 4 selects the image at index 3.
QSpinBox *startBox(SlideShow &show)
{
    return box(show, "First image");
}

QSpinBox *stopBox(SlideShow &show)
{
    return box(show, "Last image");
}

// The counter is found by the "Image " prefix that slideCounterText puts in front of every count.
QLabel *counter(SlideShow &show)
{
    for (QLabel *l : show.findChildren<QLabel *>())
        if (l->text().startsWith("Image ")) return l;
    return nullptr;
}

// Unlike the spin box lookup, this needs the tooltip to match in full.
QPushButton *button(SlideShow &show, const QString &tip)
{
    for (QPushButton *b : show.findChildren<QPushButton *>())
        if (b->toolTip() == tip) return b;
    return nullptr;
}

} // namespace

class TestSlideShow : public QObject
{
    Q_OBJECT

private:
    // Kept for the whole test case, so images made by one test are still there for the next.
    QTemporaryDir work;
    QStringList images;

    // Image i is (10 + i) x 8 pixels, so that the one on display can be told by its width.
    QString imageAt(int i)
    {
        // Three-digit zero padding keeps the names in order: i = 7 gives img_007.png.
        return work.filePath(QString("img_%1.png").arg(i, 3, 10, QChar('0')));
    }

    QStringList series(int n)
    {
        QStringList out;
        for (int i = 0; i < n; ++i) {
            // Only missing files are written. A test that deletes one of these images must call
            // series again afterwards to bring it back.
            if (!QFileInfo::exists(imageAt(i))) sstest::makePng(imageAt(i), 10 + i, 8);
            out << imageAt(i);
        }
        return out;
    }

    void fill(SlideShow &show, const QStringList &files)
    {
        // An empty label makes the show use the file name, as addingImages checks.
        for (const QString &f : files) show.addImage(f, QString());
    }

    // Gives 10 + i for image i, but only at zoom 1 and without a turn.
    int shownWidth(SlideShow &show) { return show.displayedImage().width(); }

private slots:
    // Every test runs in the undocked layout. dockedLayoutHidesMenusAndFitting switches it back
    // once it is done.
    void initTestCase() { forceLayout(false); }

    void steppingRules_data()
    {
        QTest::addColumn<int>("current");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("stop");
        QTest::addColumn<bool>("looping");
        QTest::addColumn<int>("next");
        QTest::addColumn<bool>("stops");
        QTest::addColumn<int>("prev");
        // Each row starts at current within start..stop. Next gives the index and whether playback
        // stops there, and prev gives the index before it. In "end, looping", 4 is the stop, so
        // next wraps to the start 2 and playback goes on.
        QTest::newRow("inside") << 3 << 2 << 4 << true << 4 << false << 2;
        QTest::newRow("end, looping") << 4 << 2 << 4 << true << 2 << false << 3;
        QTest::newRow("end, not looping") << 4 << 2 << 4 << false << 4 << true << 3;
        QTest::newRow("start, looping") << 2 << 2 << 4 << true << 3 << false << 4;
        QTest::newRow("start, not looping") << 2 << 2 << 4 << false << 3 << false << 2;
        QTest::newRow("before the range") << 0 << 2 << 4 << true << 1 << false << 4;
        QTest::newRow("after the range") << 7 << 2 << 4 << false << 4 << true << 6;
    }

    void steppingRules()
    {
        QFETCH(int, current);
        QFETCH(int, start);
        QFETCH(int, stop);
        QFETCH(bool, looping);
        QFETCH(int, next);
        QFETCH(bool, stops);
        QFETCH(int, prev);
        // Next returns both the new index and the stop flag. Prev returns only an index.
        const SlideStep step = nextSlide(current, start, stop, looping);
        QCOMPARE(step.index, next);
        QCOMPARE(step.stopPlayback, stops);
        QCOMPARE(previousSlide(current, start, stop, looping), prev);
    }

    void shownSlideIsTheNearestReadableAtOrBefore_data()
    {
        QTest::addColumn<QString>("readable"); // one letter per image: G readable, X not
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("shown");
        QTest::newRow("readable itself") << "GXG" << 2 << 2;
        QTest::newRow("falls back past several") << "GXXG" << 2 << 0;
        QTest::newRow("none before") << "XXG" << 1 << -1;
        QTest::newRow("last unreadable") << "GGX" << 2 << 1;
    }

    void shownSlideIsTheNearestReadableAtOrBefore()
    {
        QFETCH(QString, readable);
        QFETCH(int, index);
        QFETCH(int, shown);
        QList<int> asked;
        // The predicate records every index it is asked about, so the test can check the order of
        // the search as well as its result.
        const int k = shownSlide(index, [&](int i) {
            asked << i;
            return readable[i] == 'G';
        });
        QCOMPARE(k, shown);
        // Asked from the index downwards, up to the first readable one.
        for (int i = 0; i < asked.size(); ++i) QCOMPARE(asked[i], index - i);
        // When nothing is readable, the search ends at index 0. In "none before" it asks about 1
        // and then 0, and returns -1.
        QCOMPARE(asked.last(), shown < 0 ? 0 : shown);
    }

    void texts()
    {
        // Both numbers are padded to at least three characters, and wider numbers are not cut:
        // 1234 and 99999 appear in full.
        QCOMPARE(slideCounterText(3, 12), QString("Image   3 /  12 :"));
        QCOMPARE(slideCounterText(1234, 99999), QString("Image 1234 / 99999 :"));
        QCOMPARE(deleteQuestionText(4, 4), QString("Delete 1 image file (image 4 to 4) from disk?"));
        QCOMPARE(deleteQuestionText(1, 3), QString("Delete 3 image files (image 1 to 3) from disk?"));
        const QLocale c = QLocale::c();
        // 1536 * 1024 bytes is 1.50 MiB. Sizes use binary units with two decimals, in the given
        // locale.
        QCOMPARE(purgeQuestionText(c, 1, 1536 * 1024), QString("Discard 1 converted image (1.50 MiB) from the image cache?"));
        QCOMPARE(cacheIndicatorTip(c, 0, 0, 0, 0), QString("The image cache is empty"));
        QCOMPARE(cacheIndicatorTip(c, 2, 2048, 1, 1024),
                 QString("Image cache: 2 converted images (2.00 KiB), 1 movie frame (1.00 KiB).\n"
                         "Click to discard the converted images. They are converted again when needed."));
        QVERIFY(cacheIndicatorTip(c, 0, 0, 3, 10).endsWith("Movie frames are kept until this window is closed."));
        QCOMPARE(slideFitLimit(QSize(1920, 1040)), QSize(1440, 806));
        // Twelve file names give text with exactly ten line breaks.
        QCOMPARE(undeletedFilesText(QStringList(12, "f")).count('\n'), 10);
    }

    void addingImages()
    {
        const QStringList files = series(3);
        SlideShow show(files[0], nullptr);
        // The title comes from the file passed to the constructor, not from the images added
        // later.
        QCOMPARE(show.windowTitle(), QString("VARNOK-GUI - Slide Show: img_000.png"));
        fill(show, files);
        // Adding a path that is already in the show changes neither the files nor the labels, even
        // with a new label.
        show.addImage(files[1], "again");
        QCOMPARE(show.imagefiles, files);
        QCOMPARE(show.labels, (QStringList{"img_000.png", "img_001.png", "img_002.png"}));
        // Only the first image is shown by a show opened from files.
        QCOMPARE(counter(show)->text(), QString("Image   1 /   3 :"));
        QCOMPARE(shownWidth(show), 10);
        // The stop box follows the last image that was added.
        QCOMPARE(stopBox(show)->value(), 3);
        // Without a main window: no stop, no delete, no quit.
        QVERIFY(button(show, "Stop running simulation")->isHidden());
        QVERIFY(button(show, "Delete image files in the selected range")->isHidden());
        bool quitVisible = true;
        for (QAction *a : show.findChildren<QAction *>())
            if (a->text() == "&Quit") quitVisible = a->isVisible();
        QVERIFY(!quitVisible);
    }

    void rangeGrowsOnlyWhileItsEndIsTheLast()
    {
        const QStringList files = series(11);
        SlideShow show(files[0], nullptr);
        fill(show, files.mid(0, 10));
        // The stop is moved off the last image, so a new image must leave it where it is.
        stopBox(show)->setValue(5);
        show.addImage(files[10], QString());
        QCOMPARE(startBox(show)->value(), 1);
        QCOMPARE(stopBox(show)->value(), 5);
        // The maximum still grows to the new count of 11.
        QCOMPARE(stopBox(show)->maximum(), 11);

        SlideShow other(files[0], nullptr);
        fill(other, files.mid(0, 10));
        // This stop was on the last image, 10, so it follows the new image to 11.
        other.addImage(files[10], QString());
        QCOMPARE(stopBox(other)->value(), 11);

        // The boxes pull each other along.
        startBox(show)->setValue(8);
        QCOMPARE(stopBox(show)->value(), 8);
        stopBox(show)->setValue(3);
        QCOMPARE(startBox(show)->value(), 3);
    }

    void stepping()
    {
        const QStringList files = series(6);
        SlideShow show(files[0], nullptr);
        fill(show, files);
        // The boxes 3..5 select indices 2..4.
        startBox(show)->setValue(3);
        stopBox(show)->setValue(5);
        show.last();
        QCOMPARE(show.currentIndex(), 4);
        // The show loops by default, so next from the stop wraps to the start: index 2, width 12.
        show.next();
        QCOMPARE(show.currentIndex(), 2);
        QCOMPARE(shownWidth(show), 12);
        QCOMPARE(counter(show)->text(), QString("Image   3 /   6 :"));
        // Prev from the start wraps to the stop as well.
        show.prev();
        QCOMPARE(show.currentIndex(), 4);
        // Loop toggles the setting, so this call turns looping off.
        show.loop();
        QVERIFY(!show.isLooping());
        // Without looping, next at the stop stays at 4.
        show.next();
        QCOMPARE(show.currentIndex(), 4);
        show.first();
        // Prev at the start also stays put when not looping.
        show.prev();
        QCOMPARE(show.currentIndex(), 2);
    }

    void playback()
    {
        const QStringList files = series(6);
        SlideShow show(files[0], nullptr);
        fill(show, files);
        auto *delay = show.findChild<QSpinBox *>("delay");
        auto *play = show.findChild<QPushButton *>("play");
        delay->setValue(10);
        // The delay is committed on editingFinished. setValue alone would leave playDelay
        // unchanged.
        emit delay->editingFinished();
        QCOMPARE(show.playDelay(), 10);
        show.loop(); // not looping
        startBox(show)->setValue(2);
        stopBox(show)->setValue(4);
        // Play moves to the start of the range, index 1 from box value 2, but the picture is not
        // redrawn: it still shows image 0, of width 10.
        show.play();
        QVERIFY(show.isPlaying());
        QVERIFY(play->isChecked());
        QVERIFY(!delay->isEnabled());
        QCOMPARE(show.currentIndex(), 1); // reset to the range's first image, not redrawn
        QCOMPARE(shownWidth(show), 10);
        // Runs to the range's end and stops there by itself.
        QTRY_VERIFY_WITH_TIMEOUT(!show.isPlaying(), vgtest::HANG_GUARD_MS);
        QCOMPARE(show.currentIndex(), 3);
        QCOMPARE(shownWidth(show), 13);
        QVERIFY(!play->isChecked());
        QVERIFY(delay->isEnabled());

        // Looping plays on until stopped.
        show.loop();
        // Calling play while playing stops playback, which the lines below rely on.
        show.play();
        QTRY_VERIFY_WITH_TIMEOUT(show.currentIndex() == 1, vgtest::HANG_GUARD_MS);
        show.play();
        QVERIFY(!show.isPlaying());
    }

    void zoomAndTurns()
    {
        const QStringList files = series(2);
        SlideShow show(files[0], nullptr);
        fill(show, files);
        // Each zoom in multiplies the factor by 1.1.
        show.zoomIn();
        QCOMPARE(show.zoomFactor(), 1.1);
        show.zoomIn();
        QVERIFY(qFuzzyCompare(show.zoomFactor(), 1.21));
        // Sizes are truncated: 10 * 1.21 gives 12 and 8 * 1.21 gives 9.
        QCOMPARE(show.displayedImage().size(), QSize(int(10 * show.zoomFactor()), int(8 * show.zoomFactor())));
        // Forty steps out would go far below 0.1, so this checks that the factor stops at 0.1.
        for (int i = 0; i < 40; ++i) show.zoomOut();
        QCOMPARE(show.zoomFactor(), 0.1);
        show.normalSize();
        QCOMPARE(show.zoomFactor(), 1.0);

        // A quarter turn swaps the 10 x 8 image to 8 x 10.
        show.doImageRotateCw();
        QCOMPARE(show.rotationAngle(), 90);
        QCOMPARE(show.displayedImage().size(), QSize(8, 10));
        show.doImageRotateCcw();
        QCOMPARE(show.rotationAngle(), 0);
        // Three turns back from 0 give 90, so angles are kept within 0..359.
        for (int i = 0; i < 3; ++i) show.doImageRotateCcw();
        QCOMPARE(show.rotationAngle(), 90);
        show.doImageRotateCw();
        show.doImageRotateCw();
        show.doImageRotateCw();
        QCOMPARE(show.rotationAngle(), 0);

        // A mirrored two-pixel image swaps its pixels.
        QImage pair(2, 1, QImage::Format_RGB32);
        pair.setPixel(0, 0, qRgb(255, 0, 0));
        pair.setPixel(1, 0, qRgb(0, 0, 255));
        const QString pairFile = work.filePath("pair.png");
        QVERIFY(pair.save(pairFile));
        SlideShow mirror(pairFile, nullptr);
        mirror.addImage(pairFile, QString());
        mirror.doImageFlipH();
        QVERIFY(mirror.mirroredH());
        QCOMPARE(mirror.displayedImage().pixel(0, 0), qRgb(0, 0, 255));
        mirror.doImageFlipH();
        QCOMPARE(mirror.displayedImage().pixel(0, 0), qRgb(255, 0, 0));
        QImage column(1, 2, QImage::Format_RGB32);
        column.setPixel(0, 0, qRgb(255, 0, 0));
        column.setPixel(0, 1, qRgb(0, 0, 255));
        // The same file is overwritten with a one-pixel column, red above blue.
        QVERIFY(column.save(pairFile));
        // Marks the file as changed, so the show reads the new column instead of the picture it
        // already has.
        sstest::touchLater(pairFile);
        // Redraws the picture from the changed file, so the vertical flip below acts on the
        // column.
        mirror.normalSize();
        mirror.doImageFlipV();
        QCOMPARE(mirror.displayedImage().pixel(0, 0), qRgb(0, 0, 255));

        // Copying takes the image as displayed.
        show.doImageRotateCw();
        // The zoom was reset and the angle is 0 before this turn, so the clipboard gets the 8 x 10
        // picture.
        show.copy();
        QCOMPARE(QGuiApplication::clipboard()->image().size(), QSize(8, 10));

        // After clearing, a turn shows a black picture, not an image of the old series.
        show.clear();
        QCOMPARE(counter(show)->text(), QString("Image   0 /   0 :"));
        QVERIFY(show.imagefiles.isEmpty());
        // With no images left, a turn must draw a black picture instead of reusing the last image.
        show.doImageRotateCw();
        QVERIFY(!show.displayedImage().isNull());
        QCOMPARE(show.displayedImage().pixel(0, 0), qRgb(0, 0, 0));
    }

    void unreadableImageShowsThePreviousOne()
    {
        QStringList files = series(3);
        const QString broken = work.filePath("broken.png");
        QFile f(broken);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("not a png");
        f.close();
        // The order becomes img_000, img_001, broken, img_002, so the broken file sits at index 2.
        files.insert(2, broken);
        vgtest::PathFixture path;
        // The isolated search path leaves out any converter, so the broken file stays unreadable.
        path.isolate();
        SlideShow show(files[0], nullptr);
        fill(show, files);
        show.next();
        // Error output is captured so that the expected failure does not show in the test log.
        sstest::captureStderr([&] { show.next(); });
        // The position is the broken image; the picture is the one before it.
        QCOMPARE(show.currentIndex(), 2);
        QCOMPARE(counter(show)->text(), QString("Image   3 /   4 :"));
        // Width 11 is image 1, the nearest readable image before the broken one.
        QCOMPARE(shownWidth(show), 11);
        // Deleting image 1 means the fallback from index 1 has to reach image 0.
        QFile::remove(imageAt(1));
        // The show moves to the last entry, index 3, img_002.
        show.last();
        sstest::captureStderr([&] { show.prev(); });
        QCOMPARE(show.currentIndex(), 2);
        sstest::captureStderr([&] { show.prev(); });
        QCOMPARE(show.currentIndex(), 1);
        // Index 1 is the deleted file, so the picture falls back to image 0, of width 10.
        QCOMPARE(shownWidth(show), 10);
        // Restores the deleted image for the tests that run later on the shared directory.
        series(3);
    }

    // Stepping and playback move on past images that cannot be shown, whatever the reason,
    // wherever they sit: every readable image is reached with its own picture, and the
    // counter and the notice name the image meant. Each letter of `kinds` is one entry:
    // G a readable image, F a FIFO, Z a link to /dev/zero, D a damaged file, X a file
    // deleted after it was added.
    void steppingPastUnreadableImages_data()
    {
        QTest::addColumn<QString>("kinds");
        QTest::addColumn<QString>("action");
        // Each layout puts its unreadable entries at a different place in the list.
        const QStringList layouts = {"FGGG", "GFZG", "GGDG", "GGGX"};
        const QStringList names = {"at the start", "in the middle", "damaged in the middle",
                                   "at the end"};
        // Four actions times four layouts make sixteen rows.
        for (const QString &action : QStringList{"next", "prev", "play looping", "play once"})
            for (int i = 0; i < layouts.size(); ++i)
                QTest::newRow(qPrintable(action + ", " + names[i])) << layouts[i] << action;
    }

    void steppingPastUnreadableImages()
    {
        QFETCH(QString, kinds);
        QFETCH(QString, action);
        QTemporaryDir dir;
        QStringList files;
        QList<int> widths; // of each entry's picture, 0 when it cannot be shown
        for (int i = 0; i < kinds.size(); ++i) {
            const QString path = dir.filePath(QString("entry_%1.png").arg(i));
            const QChar kind = kinds[i];
            // Readable entries get width 20 + i, so each one's own picture can be told apart from
            // the others.
            widths << (kind == 'G' ? 20 + i : 0);
            if (kind == 'G') QVERIFY(sstest::makePng(path, 20 + i, 8));
            // The FIFO has no writer, so opening it for reading would block.
            if (kind == 'F') QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
            if (kind == 'Z') QVERIFY(QFile::link("/dev/zero", path));
            if (kind == 'D' || kind == 'X') {
                QFile f(path);
                QVERIFY(f.open(QIODevice::WriteOnly));
                f.write("not an image");
            }
            files << path;
        }
        vgtest::PathFixture path;
        path.isolate(); // no converter: a damaged file stays unreadable
        SlideShow show(files[0], nullptr);
        QLabel *notice = show.findChild<QLabel *>("notice");
        QVERIFY(notice);
        // Adding the entries may already report the bad ones, so that output is captured.
        sstest::captureStderr([&] { fill(show, files); });
        for (int i = 0; i < kinds.size(); ++i)
            if (kinds[i] == 'X') QVERIFY(QFile::remove(files[i]));
        const int n = int(files.size());

        QList<int> positions;
        QSet<int> reached;
        // Checks that the counter names the entry the show stands on, and that the notice is
        // hidden exactly when that entry is readable. An entry counts as reached only when its own
        // picture is on display.
        auto record = [&] {
            const int at = show.currentIndex();
            positions << at;
            QCOMPARE(counter(show)->text(), slideCounterText(at + 1, n));
            QCOMPARE(notice->isHidden(), widths[at] > 0);
            if (widths[at] > 0 && shownWidth(show) == widths[at]) reached << at;
        };
        QSet<int> readable;
        for (int i = 0; i < n; ++i)
            if (widths[i] > 0) readable << i;

        if (action == "next" || action == "prev") {
            const bool forward = action == "next";
            sstest::captureStderr([&] { forward ? show.first() : show.last(); });
            record();
            // Two full rounds of 2n steps pass every entry twice and cross the wrap in both
            // directions.
            for (int step = 0; step < 2 * n; ++step) {
                sstest::captureStderr([&] { forward ? show.next() : show.prev(); });
                record();
            }
            for (int step = 0; step < 2 * n; ++step)
                QCOMPARE(positions[step + 1], (positions[step] + (forward ? 1 : n - 1)) % n);
        } else {
            const bool looping = action == "play looping";
            if (!looping) show.loop();
            sstest::captureStderr([&] { show.first(); });
            record();
            // The playback timer is found as the only QTimer child that play creates.
            const QList<QTimer *> before = show.findChildren<QTimer *>();
            show.play();
            QTimer *timer = nullptr;
            for (QTimer *t : show.findChildren<QTimer *>())
                if (!before.contains(t)) timer = t;
            QVERIFY(timer);
            // Connected after the window's own step: sees the state each tick leaves.
            connect(timer, &QTimer::timeout, this, record);
            if (looping) {
                // More than 2n positions means the loop has wrapped at least twice.
                QTRY_VERIFY_WITH_TIMEOUT(positions.size() > 2 * n, 20000);
                // Stops playback before the recorded positions are checked.
                show.play();
                for (int step = 0; step < 2 * n; ++step)
                    QCOMPARE(positions[step + 1], (positions[step] + 1) % n);
            } else {
                // Runs through to the last image and stops by itself.
                QTRY_VERIFY_WITH_TIMEOUT(!show.isPlaying(), 20000);
                QCOMPARE(show.currentIndex(), n - 1);
                for (int step = 1; step < positions.size(); ++step)
                    QCOMPARE(positions[step], qMin(step, n - 1));
            }
        }
        // Every readable entry was shown with its own picture. Unreadable entries cannot be in
        // reached, because record needs a width above zero.
        QCOMPARE(reached, readable);
    }

    // What cannot be shown is listed with its reason in the window, and nothing that is
    // not a regular file is ever opened: a FIFO would block the window for good.
    void unreadableFilesListedWithTheReason()
    {
        const QStringList files = series(2);
        QTemporaryDir dir;
        const QString fifo = dir.filePath("fifo.png");
        QCOMPARE(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        const QString zero = dir.filePath("zero.png");
        QVERIFY(QFile::link("/dev/zero", zero));
        const QString huge = dir.filePath("huge.png");
        // The PNG header claims 20000 x 20000 pixels.
        sstest::writePngHeaderOnly(huge, 20000, 20000);
        vgtest::PathFixture path;
        // Records any call to convert. The final check demands that there were none.
        path.addRecorder("convert");
        path.isolate();
        SlideShow show(files[0], nullptr);
        QLabel *notice = show.findChild<QLabel *>("notice");
        QSlider *slider = show.findChild<QSlider *>();
        QVERIFY(notice && slider);
        // The show is built from files[0], so the first entry's picture is on display and the
        // notice starts hidden.
        fill(show, {files[0], fifo, zero, huge, files[1]});
        QVERIFY(notice->isHidden());
        const QStringList reasons = {"\"" + fifo + "\" is not a regular file (it is a FIFO).",
                                     "\"" + zero + "\" is not a regular file (it is a device).",
                                     "The image is too large to be shown (20000 x 20000 pixels)."};
        for (int i = 0; i < reasons.size(); ++i) {
            // Moving the slider selects the entry. Its value is the entry's index.
            sstest::captureStderr([&] { slider->setValue(i + 1); });
            QCOMPARE(show.currentIndex(), i + 1);
            // Each unreadable entry leaves image 0, of width 10, on display.
            QCOMPARE(shownWidth(show), 10);
            QVERIFY(!notice->isHidden());
            // The notice numbers images from 1, so entry i + 1 is image i + 2.
            QCOMPARE(notice->text(), unreadableImageText(i + 2, show.labels[i + 1], reasons[i]));
        }
        QCOMPARE(unreadableImageText(3, "zero.png", "Why."),
                 QString("Image 3 (zero.png) cannot be shown:\nWhy."));
        show.last();
        // files[1] is image 1, of width 11, and showing it hides the notice again.
        QCOMPARE(shownWidth(show), 11);
        QVERIFY(notice->isHidden());
        QVERIFY(path.recordedArgs("convert").isEmpty());
    }

    // Enter in a number box only commits its value, also after buttons were pressed (a
    // pressed button of a dialog would become its default); Escape there keeps the window.
    void numberBoxKeys()
    {
        const QStringList files = series(5);
        // With a host the stop and delete buttons are available, which the clicks below need.
        vgtest::FakeHost host;
        SlideShow show(files[0], &host);
        fill(show, files);
        show.show();
        QVERIFY(QTest::qWaitForWindowExposed(&show));
        vgtest::AutoAnswer answer(QMessageBox::No, false);
        QPushButton *play = show.findChild<QPushButton *>("play");
        // Two clicks start and then stop playback, so buttons have been pressed before the keys
        // are tried.
        QTest::mouseClick(play, Qt::LeftButton);
        QTest::mouseClick(play, Qt::LeftButton);
        QTest::mouseClick(button(show, "Delete image files in the selected range"), Qt::LeftButton);
        // The delete question is answered No, so every file stays.
        QTRY_COMPARE(answer.count(), 1);
        answer.seen.clear();
        QVERIFY(!show.isPlaying());
        int fired = 0;
        // Counts button releases. Any key that set off a button would show up here.
        for (QPushButton *b : show.findChildren<QPushButton *>())
            connect(b, &QAbstractButton::released, &show, [&fired] { ++fired; });
        auto *delay = show.findChild<QSpinBox *>("delay");
        for (QSpinBox *b : {delay, startBox(show), stopBox(show)}) {
            b->setFocus();
            // Return, Enter and Escape are each pressed in all three number boxes.
            for (const auto key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape})
                QTest::keyClick(b, key);
        }
        QVERIFY(show.isVisible());
        QCOMPARE(fired, 0);
        QVERIFY(!show.isPlaying());
        QCOMPARE(show.imagefiles.size(), 5);
        QCOMPARE(answer.count(), 0);
        delay->setFocus();
        // Selecting all first makes the typed text replace the old value instead of adding to it.
        delay->selectAll();
        QTest::keyClicks(delay, "250");
        QTest::keyClick(delay, Qt::Key_Return);
        QCOMPARE(show.playDelay(), 250);
        // Elsewhere Escape still closes the window.
        play->setFocus();
        QTest::keyClick(play, Qt::Key_Escape);
        QVERIFY(!show.isVisible());
    }

    void deletingImages()
    {
        QTemporaryDir dir;
        QStringList files;
        for (int i = 0; i < 10; ++i) {
            files << dir.filePath(QString("d%1.png").arg(i));
            QVERIFY(sstest::makePng(files.last(), 20 + i, 5));
        }
        SlideShow show(files[0], nullptr);
        fill(show, files);
        // Selects the single image at index 3.
        startBox(show)->setValue(4);
        stopBox(show)->setValue(4);
        show.first();
        QCOMPARE(show.currentIndex(), 3);
        {
            vgtest::AutoAnswer answer(QMessageBox::No);
            show.deleteImages();
            QCOMPARE(answer.count(), 1);
            // The question states the range in 1-based numbers.
            QCOMPARE(answer.seen[0].text, QString("Delete 1 image file (image 4 to 4) from disk?"));
        }
        QVERIFY(QFileInfo::exists(files[3]));
        {
            vgtest::AutoAnswer answer(QMessageBox::Yes);
            show.deleteImages();
        }
        QVERIFY(!QFileInfo::exists(files[3]));
        // After the delete the range is reset to the whole show, 1..9.
        QCOMPARE(show.imagefiles.size(), 9);
        QCOMPARE(startBox(show)->value(), 1);
        QCOMPARE(stopBox(show)->value(), 9);
        QCOMPARE(show.currentIndex(), 3);
        // The current index stays 3, which now holds the former d4, of width 24.
        QCOMPARE(shownWidth(show), 24);

        // A path that cannot be deleted (a folder) stays in the show and is reported.
        const QString folder = dir.filePath("folder.png");
        QVERIFY(QDir().mkdir(folder));
        // This folder becomes the tenth entry. The stop was on the last image, so the range grows
        // to cover it.
        show.addImage(folder, QString());
        {
            vgtest::AutoAnswer answer(QMessageBox::Yes);
            show.deleteImages();
            // The second answer is the report of the failure, after the question.
            QCOMPARE(answer.count(), 2);
            QCOMPARE(answer.seen[1].title, QString("Delete Images"));
            QVERIFY(answer.seen[1].text.startsWith("Could not delete 1 of the 10 image files"));
            QVERIFY(answer.seen[1].informative.contains("folder.png"));
        }
        // Only the folder, which could not be removed, stays in the show.
        QCOMPARE(show.imagefiles, QStringList{folder});
        for (int i = 0; i < 10; ++i) QVERIFY(!QFileInfo::exists(files[i]));
    }

    void purgingConversions()
    {
        vgtest::PathFixture path;
        // Keeps the system's programs on the path, so the foreign image can be converted.
        path.isolate(sstest::systemBin());
        const QString miff = work.filePath("shown.miff");
        QVERIFY(sstest::makeForeignImage(miff, 6, 6));
        SlideShow show(miff, nullptr);
        show.addImage(miff, QString());
        // Showing the MIFF image stored one conversion in the cache.
        QCOMPARE(show.imageCache().conversionCount(), 1);
        QPushButton *cache = nullptr;
        for (QPushButton *b : show.findChildren<QPushButton *>())
            if (b->toolTip().startsWith("Image cache:")) cache = b;
        QVERIFY(cache);
        QVERIFY(cache->isEnabled());
        {
            // Answering with NoButton takes the dialog's default, Yes.
            vgtest::AutoAnswer answer(QMessageBox::NoButton); // the default button: Yes
            QImage picture;
            qreal ratio = 1;
            // Captures the question's icon and pixel ratio, so that the icon can be compared with
            // the same picture rendered at that ratio.
            answer.setHook([&](QWidget *w) {
                if (auto *box = qobject_cast<QMessageBox *>(w)) {
                    picture = box->iconPixmap().toImage();
                    ratio = box->devicePixelRatio();
                }
                return false;
            });
            show.purgeCache();
            QCOMPARE(answer.count(), 1);
            QVERIFY(answer.seen[0].text.startsWith("Discard 1 converted image ("));
            // The question shows the image cache's picture, not the warning.
            const auto shown = [&](const char *path) {
                // Renders the icon at 64 x 64 and at the ratio of the message box.
                return QIcon(path).pixmap(QSize(64, 64), ratio).toImage();
            };
            QVERIFY(!picture.isNull());
            QCOMPARE(picture, shown(":/icons/image-cache.svg"));
            QVERIFY(picture != shown(":/icons/warning.svg"));
        }
        QCOMPARE(show.imageCache().conversionCount(), 0);
        // Once the cache is empty, the button is disabled and its tooltip says so.
        QCOMPARE(cache->toolTip(), QString("The image cache is empty"));
        QVERIFY(!cache->isEnabled());
    }

    void movieOfTheActiveRange()
    {
        vgtest::PathFixture path;
        const QString copy = path.dir() + "/list.copy";
        // The fake ffmpeg writes each argument as one line of ffmpeg.args and copies its ninth
        // argument, the image list, to list.copy.
        path.addScript("ffmpeg", QString("for a in \"$@\"; do printf '%s\\n' \"$a\" >> '%1/ffmpeg.args'; done\n"
                                         "cp \"$9\" '%2'\nexit 0")
                                     .arg(path.dir(), copy));
        path.isolate(sstest::systemBin());
        const QStringList files = series(20);
        // The show is named after a different path than its images, to show that the movie is
        // built from the images that were added.
        SlideShow show(work.filePath("in.melt"), nullptr);
        fill(show, files);
        startBox(show)->setValue(3);
        // The range 3..14 holds 12 images.
        stopBox(show)->setValue(14);
        const QString out = work.filePath("clip");
        vgtest::AutoAnswer answer;
        // The file dialog gets "clip" without an extension, and the show adds ".mp4".
        vgtest::answerFileDialog(answer, out);
        show.movie();
        const QStringList args = path.recordedArgs("ffmpeg");
        QVERIFY(!args.isEmpty());
        QVERIFY(args.last().endsWith(".mp4"));
        QVERIFY(QFileInfo::exists(out + ".mp4"));
        QFile list(copy);
        QVERIFY(list.open(QIODevice::ReadOnly));
        // One line for each image in the range, 12 in all.
        QCOMPARE(list.readAll().count('\n'), 12);

        // A failing program is reported, not taken for success.
        path.addScript("ffmpeg", "echo 'banner' >&2\necho 'Error writing trailer' >&2\nexit 1");
        show.movie();
        QCOMPARE(answer.seen.last().title, QString("Movie Creation Error"));
        QCOMPARE(answer.seen.last().text, QString("FFMpeg returned:"));
        QVERIFY(answer.seen.last().informative.contains("Error writing trailer"));
        // The report includes the error line but leaves out the first, "banner".
        QVERIFY(!answer.seen.last().informative.contains("banner"));
    }

    void dockedLayoutHidesMenusAndFitting()
    {
        forceLayout(true);
        const QStringList files = series(2);
        SlideShow show(files[0], nullptr);
        QVERIFY(show.findChild<QMenuBar *>()->isHidden());
        QVERIFY(button(show, "Resize window to fit the displayed image size")->isHidden());
        // Restores the layout that initTestCase set for the tests after this one.
        forceLayout(false);
    }

    void prefetchDecodesAheadWithinABudget()
    {
        const QStringList files = series(8);
        // Image 7 is the widest of the series, so a budget of three times its size holds any three
        // of them.
        const qint64 one = QImage(imageAt(7)).sizeInBytes();
        ImagePrefetcher prefetch(one * 3);
        prefetch.request(files.mid(0, 3));
        // Decoding runs in the background, so the count is polled.
        QTRY_COMPARE_WITH_TIMEOUT(prefetch.imagesHeld(), 3, vgtest::HANG_GUARD_MS);
        QCOMPARE(prefetch.take(files[1]).width(), 11);
        prefetch.request(files.mid(3, 3));
        // Five images would remain without a limit, but the budget keeps the count held at three.
        QTRY_VERIFY_WITH_TIMEOUT(prefetch.decodesUnderWay() == 0 && prefetch.imagesHeld() == 3,
                                 vgtest::HANG_GUARD_MS);
        QVERIFY(prefetch.bytesHeld() <= prefetch.budget());
        QCOMPARE(prefetch.take(files[5]).width(), 15);
        // A file changed after its decode is not served.
        sstest::touchLater(files[5]);
        QVERIFY(prefetch.take(files[5]).isNull());
        // Waits for a decode under way instead of decoding twice.
        prefetch.request({files[6]});
        QCOMPARE(prefetch.take(files[6]).width(), 16);
        prefetch.clear();
        QCOMPARE(prefetch.bytesHeld(), 0);
    }

    // A damaged image decoded ahead on a worker prints nothing: the show reports it
    // once when it reads the file itself.
    void workerDecodesQuietly()
    {
        QByteArray jpeg;
        {
            QBuffer buffer(&jpeg);
            buffer.open(QIODevice::WriteOnly);
            QImage image(64, 64, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            QVERIFY(image.save(&buffer, "JPEG"));
        }
        const QString damaged = work.filePath("damaged.jpg");
        QFile f(damaged);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpeg.left(jpeg.size() / 2));
        f.close();
        // Static, because a message handler is a plain function pointer and cannot capture. The
        // mutex guards the list, since the handler runs on the worker thread.
        static QMutex lock;
        static QStringList seen;
        seen.clear();
        const QtMessageHandler before =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) {
                const QMutexLocker locker(&lock);
                seen << m;
            });
        // A decode on a worker thread must log nothing, even for half a JPEG.
        std::thread worker([&damaged] { decodeForPrefetch(damaged); });
        worker.join();
        // Puts the previous handler back before the check, so a failure is reported in the normal
        // way.
        qInstallMessageHandler(before);
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join('\n')));
    }

    void showDecodesAhead()
    {
        const QStringList files = series(8);
        SlideShow show(files[0], nullptr);
        fill(show, files);
        show.next();
        // One step is enough to start decoding ahead. Six images held cover the steps that follow.
        QTRY_VERIFY_WITH_TIMEOUT(show.prefetcher().imagesHeld() >= 6, vgtest::HANG_GUARD_MS);
        for (int i = 0; i < 6; ++i) show.next();
        QCOMPARE(show.currentIndex(), 7);
        // Index 7 is image 7, of width 17, taken from the images that were decoded ahead.
        QCOMPARE(shownWidth(show), 17);
    }
};

VG_TEST_MAIN(TestSlideShow)
#include "tst_slideshow.moc"
