/*
 * Keeps an ordered list of image paths with their labels, plus a set of the same paths for
 * duplicate tests, and shows one entry at a time. addImage and importMovie grow the list, the
 * range boxes and the slider. Every navigation slot sets current and direction, then calls
 * loadImage. loadImage reads through the prefetcher and then the cache, turns the decoded
 * sourceImage into the displayed image with applyImageTransform, resizes the window and queues the
 * next images for decoding. Movie import and export run nested event loops; the busy counter,
 * closeEvent, dispose and disposeWhenIdle together keep the window alive until they return.
 */
#include "slideshow/slideshow.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/imageexport.h"
#include "core/layoutmode.h"
#include "core/messages.h"
#include "core/rangeslider.h"
#include "core/viewhost.h"
#include "core/windowplacement.h"
#include "slideshow/frameextract.h"
#include "slideshow/movieexport.h"
#include "slideshow/movieimportdialog.h"
#include "slideshow/movieprobe.h"
#include "slideshow/slideshowlogic.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QTransform>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Program output shown as the informative text of a box, which is rich text.
QString asRichText(const QString &text)
{
    // Escaping first makes markup characters in the program output show literally; newlines then
    // become breaks, since rich text would fold them into spaces. For example, "a<b\nc" becomes
    // "a&lt;b<br>c".
    QString html = text.toHtmlEscaped();
    html.replace(QLatin1Char('\n'), QLatin1String("<br>"));
    return html;
}

} // namespace

SlideShow::~SlideShow() = default;

void SlideShow::clear()
{
    imageFiles.clear();
    imageLabels.clear();
    listed.clear();
    prefetch.clear();
    // The old image is blanked in place rather than dropped, so the display keeps its last size
    // while showing black; when there was no image, the label gets a null pixmap.
    if (!image.isNull()) image.fill(Qt::black);
    imageLabel->setPixmap(QPixmap::fromImage(image));
    imageLabel->resize(image.size());
    sourceImage = QImage();
    maxWidth = 0;
    maxHeight = 0;
    // A negative fitted size marks the window as not yet fitted, so the next fit, or the one
    // showEvent schedules, starts afresh.
    fittedSize = QSize(-1, -1);
    counterLabel->setText(QStringLiteral("Image   0 /   0 :"));
    nameLabel->setText(QStringLiteral("(none)"));
    nameLabel->setToolTip(QString());
    noticeLabel->clear();
    noticeLabel->hide();
    {
        // Blocked so that the slider clamping its value cannot emit valueChanged and reach
        // loadImage through the connected lambda.
        const QSignalBlocker blocker(imageSlider);
        imageSlider->setMaximum(1);
    }
    // Back to the 1..1 ranges the constructor sets; the boxes are 1-based image numbers.
    startBox->setRange(1, 1);
    stopBox->setRange(1, 1);
    startBox->setValue(1);
    stopBox->setValue(1);
    imageSlider->setActiveRange(0, 0);
    updateCacheIndicator();
    repaint();
}

void SlideShow::addImage(const QString &path, const QString &label)
{
    // An exact string match on the path: the same file written another way is added a second time.
    if (listed.contains(path)) return;
    const QSize s = cache.imageSize(path);
    // A negative component means the cache cannot tell the size yet; only known sizes widen the
    // maxima that the window fit uses.
    if (s.width() >= 0 && s.height() >= 0) {
        maxWidth = qMax(maxWidth, s.width());
        maxHeight = qMax(maxHeight, s.height());
    }
    const int i = int(imageFiles.size());
    imageFiles.append(path);
    imageLabels.append(label.isEmpty() ? QFileInfo(path).fileName() : label);
    listed.insert(path);
    const int n = i + 1;
    {
        const QSignalBlocker blocker(imageSlider);
        imageSlider->setMaximum(i);
    }
    // Read before the maximum grows. A stop box that sat on the last image follows the list, while
    // a narrower range is kept: with 5 images, stop 5 becomes 6 when a sixth is added, but stop 3
    // stays 3.
    const bool stopAtEnd = stopBox->value() == stopBox->maximum();
    startBox->setMaximum(n);
    stopBox->setMaximum(n);
    if (stopAtEnd) stopBox->setValue(n);
    updateSliderRange();
    // A show with a host loads every new image at once; otherwise only the first is loaded, and
    // later additions just refresh the counter for the unchanged position and refit the window.
    if (host() || i == 0) {
        loadImage(i);
    } else {
        counterLabel->setText(slideCounterText(current + 1, n));
        adjustWindowSize();
    }
}

int SlideShow::addMovie(const QString &path)
{
    // The import runs local event loops (the dialog, the extraction's progress): the
    // window must stay until it returns.
    ++busy;
    const int added = importMovie(path);
    --busy;
    // If dispose was called during the import, the window is deleted now that busy has dropped
    // back to zero.
    disposeWhenIdle();
    return added;
}

int SlideShow::importMovie(const QString &path)
{
    const QString title = QStringLiteral("Cannot Import Movie File");
    const QString name = QFileInfo(path).fileName();
    const MovieInfo info = probeMovie(path);
    if (!info.ok) {
        warning(this, title, QStringLiteral("\"%1\" cannot be imported:").arg(name), info.error.toHtmlEscaped());
        return 0;
    }
    int first = 0;
    int last = 0;
    int interval = 0;
    {
        // Scoped so that the dialog is gone before the extraction opens its own progress loop.
        MovieImportDialog dialog(path, info, this);
        if (dialog.exec() != QDialog::Accepted) return 0;
        first = dialog.firstFrame();
        last = dialog.lastFrame();
        interval = dialog.frameInterval();
    }
    // An empty path from the cache means the folder could not be made.
    const QString dir = cache.makeSubDir(QFileInfo(path).completeBaseName());
    if (dir.isEmpty()) {
        warning(this, title, QStringLiteral("Cannot create a temporary folder for the frames of \"%1\"").arg(name));
        return 0;
    }
    QString error;
    const QStringList frames = extractMovieFrames(this, path, dir, first, last, interval, error);
    if (frames.isEmpty()) {
        warning(this, title, QStringLiteral("No frames were extracted from \"%1\"").arg(name), asRichText(error));
        return 0;
    }
    // Registering the folder lets the cache count and size the frames, which updateCacheIndicator
    // shows.
    cache.registerFrames(dir);
    for (int i = 0; i < frames.size(); ++i)
        addImage(frames[i], QStringLiteral("%1 [frame %2]").arg(name).arg(first + i * interval));
    updateCacheIndicator();
    return int(frames.size());
}

void SlideShow::closeEvent(QCloseEvent *event)
{
    // While an import or export runs its own loop with this window as parent, closing is refused.
    if (busy > 0) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void SlideShow::keyPressEvent(QKeyEvent *event)
{
    // Without this, Escape typed in a number box would reach QDialog, which rejects the dialog and
    // so closes the window.
    if (event->key() == Qt::Key_Escape && qobject_cast<QAbstractSpinBox *>(focusWidget())) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void SlideShow::dispose()
{
    if (busy == 0) {
        // Idle, so it is deleted at once; otherwise it is hidden and flagged, and disposeWhenIdle
        // finishes the job when busy reaches zero.
        delete this;
        return;
    }
    disposeRequested = true;
    hide();
}

void SlideShow::disposeWhenIdle()
{
    // deleteLater, because the caller is still running inside a member function of this window.
    if (busy == 0 && disposeRequested) deleteLater();
}

QImage SlideShow::readImage(int index)
{
    const QString &path = imageFiles.at(index);
    // take removes the entry, so a prefetched decode is used at most once; a null result means it
    // was not prefetched, and the cache then decodes it synchronously.
    QImage decoded = prefetch.take(path);
    if (decoded.isNull()) decoded = cache.readImage(path);
    return decoded;
}

void SlideShow::loadImage(int index)
{
    const int n = int(imageFiles.size());
    // Also the path taken when the list is empty.
    if (index < 0 || index >= n) return;
    // The position is the image asked for, also when it cannot be shown, so that the
    // next step moves on from it; the picture is the nearest earlier readable one.
    current = index;
    QImage found;
    // The lambda leaves the last decoded image in found; k equal to index means the requested
    // image itself is readable, and a negative k means nothing is shown.
    const int k = shownSlide(index, [&](int i) {
        found = readImage(i);
        return !found.isNull();
    });
    if (k == index) {
        noticeLabel->clear();
        noticeLabel->hide();
    } else {
        // The notice names the 1-based number and label of the requested image and the cache's
        // reason for it, not the image shown in its place.
        noticeLabel->setText(unreadableImageText(index + 1, imageLabels.at(index),
                                                 cache.unreadableReason(imageFiles.at(index))));
        noticeLabel->show();
    }
    if (k >= 0) {
        sourceImage = found;
        // Widened with the decoded size, for files whose size the cache could not tell when they
        // were added.
        maxWidth = qMax(maxWidth, found.width());
        maxHeight = qMax(maxHeight, found.height());
        applyImageTransform();
    }
    counterLabel->setText(slideCounterText(index + 1, n));
    nameLabel->setText(imageLabels.at(index));
    nameLabel->setToolTip(imageFiles.at(index));
    {
        // The slider follows the position; its own signal would only load the same image again.
        const QSignalBlocker blocker(imageSlider);
        imageSlider->setValue(index);
    }
    adjustWindowSize();
    updateCacheIndicator();
    // Requested after showing, so it looks ahead from the position just set.
    prefetchAhead();
}

void SlideShow::prefetchAhead()
{
    const int n = int(imageFiles.size());
    // A run's show sits on its newest image: nothing lies ahead of it yet.
    if (n < 2 || (host() && direction > 0 && current == n - 1)) return;
    // Floored at 1 byte so that a null source image cannot divide by zero.
    const qint64 perImage = qMax<qint64>(sourceImage.sizeInBytes(), 1);
    // Half the budget divided by the current image's size, kept between 1 and 16. With a 256 MB
    // budget and 8 MB images that gives 16; with 40 MB images it gives 3.
    const int ahead = int(std::clamp(prefetch.budget() / 2 / perImage, qint64(1), qint64(16)));
    const int start = startIdx();
    const int stop = stopIdx();
    QStringList paths;
    int i = current;
    for (int step = 0; step < ahead; ++step) {
        const int j = direction > 0 ? nextSlide(i, start, stop, looping).index
                                    : previousSlide(i, start, stop, looping);
        // Stops when a step does not move, comes back round to the current image, or leaves the
        // list.
        if (j == i || j == current || j < 0 || j >= n) break;
        i = j;
        // Only paths the cache reports as native are queued; the others are skipped but still
        // counted as steps.
        if (cache.isNative(imageFiles.at(i))) paths.append(imageFiles.at(i));
    }
    prefetch.request(paths);
}

void SlideShow::applyImageTransform()
{
    // With no decoded source, the displayed image itself (for example, the black one left by
    // clear) becomes the source so that the transforms still apply.
    if (sourceImage.isNull()) {
        if (image.isNull()) return;
        sourceImage = image;
    }
    QImage t = sourceImage;
    // Order: rotate, then mirror, then scale. Example: 640×480 at zoom 1.1 becomes 704×528, each
    // side truncated.
    if (rotation != 0) t = t.transformed(QTransform().rotate(rotation), Qt::SmoothTransformation);
    if (flipH) t = t.mirrored(true, false);
    if (flipV) t = t.mirrored(false, true);
    image = t.scaled(int(t.width() * zoom), int(t.height() * zoom), Qt::IgnoreAspectRatio,
                     Qt::SmoothTransformation);
    imageLabel->setPixmap(QPixmap::fromImage(image));
    imageLabel->resize(image.size());
}

void SlideShow::adjustWindowSize()
{
    // A docked layout is never resized here, and nothing is fitted until some image size is known.
    if (dockedLayout() || maxWidth == 0 || maxHeight == 0) return;
    QSize size(maxWidth, maxHeight);
    // A quarter turn swaps the sides of the largest image.
    if (rotation == 90 || rotation == 270) size.transpose();
    size = QSize(int(size.width() * zoom), int(size.height() * zoom));
    const QScreen *screen = this->screen();
    // A fixed fallback size is used when the window has no screen yet.
    const QSize available = screen ? screen->availableSize() : QSize(1920, 1040);
    // The previous fit is passed in, and the result is kept for the next call.
    fittedSize = fitViewerWindow(this, scrollArea, size, slideFitLimit(available), fittedSize);
}

void SlideShow::resetWindowSize()
{
    // Forgetting the last fit makes the fit start anew rather than build on the previous size.
    fittedSize = QSize(-1, -1);
    adjustWindowSize();
}

void SlideShow::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only when not yet fitted; a zero-delay timer runs the fit from the event loop after the show
    // has been handled.
    if (fittedSize.width() < 0 || fittedSize.height() < 0)
        QTimer::singleShot(0, this, &SlideShow::adjustWindowSize);
}

void SlideShow::updateCacheIndicator()
{
    const int c = cache.conversionCount();
    const int f = cache.frameCount();
    // Grey when the cache holds neither conversions nor frames; the button is enabled only with
    // conversions, since purging discards only those.
    cacheButton->setIcon(c == 0 && f == 0 ? cacheIconIdle : cacheIcon);
    cacheButton->setEnabled(c > 0);
    cacheButton->setToolTip(cacheIndicatorTip(locale(), c, cache.conversionBytes(), f, cache.frameBytes()));
}

int SlideShow::startIdx() const
{
    // The boxes are 1-based and the list is 0-based: box value 3 is index 2.
    return startBox->value() - 1;
}

int SlideShow::stopIdx() const
{
    return stopBox->value() - 1;
}

void SlideShow::updateSliderRange()
{
    imageSlider->setActiveRange(startIdx(), stopIdx());
}

void SlideShow::first()
{
    direction = 1;
    current = startIdx();
    loadImage(current);
}

void SlideShow::last()
{
    direction = -1;
    current = stopIdx();
    loadImage(current);
}

void SlideShow::next()
{
    direction = 1;
    const SlideStep step = nextSlide(current, startIdx(), stopIdx(), looping);
    // When the step asks to stop and playback runs, play toggles it off before the move.
    if (step.stopPlayback && playTimer) play();
    current = step.index;
    loadImage(current);
}

void SlideShow::prev()
{
    direction = -1;
    current = previousSlide(current, startIdx(), stopIdx(), looping);
    loadImage(current);
}

void SlideShow::play()
{
    // Without looping, both starting and stopping reset the position to the start of the range.
    if (!looping) current = startIdx();
    auto *delayBox = findChild<QSpinBox *>(QStringLiteral("delay"));
    if (playTimer) {
        playTimer->stop();
        // It may be the timer whose tick got us here.
        playTimer->deleteLater();
        playTimer = nullptr;
        if (delayBox) delayBox->setEnabled(true);
    } else {
        direction = 1;
        playTimer = new QTimer(this);
        // The delay is fixed at start; the delay box is disabled while playing, so it cannot
        // change during a run.
        playTimer->setInterval(delay);
        connect(playTimer, &QTimer::timeout, this, &SlideShow::next);
        playTimer->start();
        if (delayBox) delayBox->setEnabled(false);
    }
    // Also when another control stopped playback: the play button shows the state.
    if (auto *button = findChild<QPushButton *>(QStringLiteral("play"))) button->setChecked(playTimer != nullptr);
}

void SlideShow::loop()
{
    looping = !looping;
    // Synced only when a checkable button sent the signal; a menu or shortcut call leaves the
    // button alone.
    if (auto *button = qobject_cast<QPushButton *>(sender()); button && button->isCheckable())
        button->setChecked(looping);
}

void SlideShow::setDelay()
{
    // Takes the value only from the box named "delay", on editingFinished.
    if (auto *box = qobject_cast<QSpinBox *>(sender()); box && box->objectName() == QLatin1String("delay"))
        delay = box->value();
}

void SlideShow::scaleImage(double factor)
{
    // Floored at 0.1. Zoom in and out do not cancel out: 1.0 × 1.1 × 0.9 gives 0.99.
    zoom = qMax(0.1, zoom * factor);
    // Reloading reapplies the transform and refits the window.
    loadImage(current);
}

void SlideShow::zoomIn()
{
    scaleImage(1.1);
}

void SlideShow::zoomOut()
{
    scaleImage(0.9);
}

void SlideShow::normalSize()
{
    // Resets every display transform, not only the zoom.
    zoom = 1.0;
    rotation = 0;
    flipH = false;
    flipV = false;
    loadImage(current);
}

void SlideShow::doImageRotateCw()
{
    rotation = (rotation + 90) % 360;
    applyImageTransform();
    adjustWindowSize();
}

void SlideShow::doImageRotateCcw()
{
    // Adding 270 is a quarter turn back that keeps the angle non-negative: 0 becomes 270.
    rotation = (rotation + 270) % 360;
    applyImageTransform();
    adjustWindowSize();
}

void SlideShow::doImageFlipH()
{
    flipH = !flipH;
    applyImageTransform();
    adjustWindowSize();
}

void SlideShow::doImageFlipV()
{
    flipV = !flipV;
    applyImageTransform();
    adjustWindowSize();
}

void SlideShow::quit()
{
    if (host()) host()->quit();
}

void SlideShow::stopRun()
{
    if (host()) host()->stopRun();
}

void SlideShow::movie()
{
    const QString answer = QFileDialog::getSaveFileName(
        this, QStringLiteral("Export to Movie File"),
        QDir::current().absoluteFilePath(defaultFileStem(fileName) + QStringLiteral(".mp4")), Cfg::FILTER_MOVIE);
    if (answer.isEmpty()) return;
    const QString out = ensureFileSuffix(answer, QStringLiteral("mp4"));
    const int s = startBox->value();
    const int e = stopBox->value();
    // The range is checked against the list, which may have changed since the boxes were set.
    if (s < 1 || s > e || e > imageFiles.size()) return;
    // 1-based s and e become a slice: s 3 and e 5 give indexes 2 to 4, three frames.
    const QStringList frames = imageFiles.mid(s - 1, e - s + 1);
    MovieSettings settings;
    settings.delay = delay;
    settings.zoom = zoom;
    settings.rotation = rotation;
    settings.flipH = flipH;
    settings.flipV = flipV;

    // A long export gets a dialog from which it can be cancelled. The dialog lets events
    // through, File > New of the main window among them: the window must stay until the
    // export returns.
    MovieExportResult result;
    ++busy;
    {
        DelayedBusyDialog dialog(QStringLiteral("Writing %1 frames to %2 ...")
                                     .arg(frames.size())
                                     .arg(QFileInfo(out).fileName()),
                                 QStringLiteral("VARNOK-GUI - Export Movie"), Qt::WindowModal,
                                 this);
        // The export polls this callback and stops when the dialog's cancel has been requested.
        result = exportMovie(frames, out, settings, [&dialog] { return dialog.cancelRequested(); });
    }
    // A cancelled export is silent; a failure shows a warning or an error, as the result asks.
    if (!result.ok && !result.canceled) {
        if (result.warningOnly)
            warning(this, result.title, result.text, asRichText(result.informative));
        else
            critical(this, result.title, result.text, asRichText(result.informative));
    }
    --busy;
    // A dispose that arrived during the export takes effect here.
    disposeWhenIdle();
}

void SlideShow::copy()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (clipboard && !image.isNull()) {
        clipboard->setImage(image, QClipboard::Clipboard);
        // On platforms with a selection clipboard, the image goes there as well.
        if (clipboard->supportsSelection()) clipboard->setImage(image, QClipboard::Selection);
    } else {
        std::fprintf(stderr, "Copy image to clipboard currently not available\n");
    }
}

void SlideShow::saveCurrentImage()
{
    // Saves the displayed image, so zoom, turns and mirrors are included.
    exportImage(this, &image, QStringLiteral("SlideShow"), defaultFileStem(fileName) + QStringLiteral(".png"));
}

void SlideShow::deleteImages()
{
    const int s = startBox->value();
    const int e = stopBox->value();
    if (s < 1 || s > e || e > imageFiles.size()) return;

    if (!askYesNo(this,
                  {QStringLiteral("Delete Images"), deleteQuestionText(s, e),
                   QStringLiteral("This operation cannot be undone."), QString()}))
        return;

    QStringList kept;
    // Runs back to front so that removeAt does not shift the indexes still to be visited.
    for (int i = e - 1; i >= s - 1; --i) {
        const QString path = imageFiles.at(i);
        // A non-empty result is treated as failure: the entry stays in the show.
        if (!deleteImageFiles({path}).isEmpty()) {
            // Prepended so that the kept paths stay in show order despite the reverse loop.
            kept.prepend(path);
            continue;
        }
        cache.forget(path);
        imageFiles.removeAt(i);
        imageLabels.removeAt(i);
        listed.remove(path);
    }
    updateCacheIndicator();
    const int n = int(imageFiles.size());
    if (n == 0) {
        clear();
    } else {
        {
            const QSignalBlocker blocker(imageSlider);
            imageSlider->setMaximum(n - 1);
        }
        startBox->setMaximum(n);
        stopBox->setMaximum(n);
        // After a deletion the range covers the whole remaining list.
        startBox->setValue(1);
        stopBox->setValue(n);
        updateSliderRange();
        // Clamped to the shorter list: with 10 images, position 9 and 6..10 deleted, 5 remain and
        // the position becomes 4.
        current = qBound(0, current, n - 1);
        loadImage(current);
    }
    if (!kept.isEmpty())
        warning(this, QStringLiteral("Delete Images"),
                QStringLiteral("Could not delete %1 of the %2 image files; they stay in the show:")
                    .arg(kept.size())
                    .arg(e - s + 1),
                asRichText(undeletedFilesText(kept)));
}

void SlideShow::purgeCache()
{
    const int c = cache.conversionCount();
    // Nothing to ask about when the cache holds no conversions.
    if (c <= 0) return;
    const WindowBoxText question{
        QStringLiteral("Discard Converted Images"),
        purgeQuestionText(locale(), c, cache.conversionBytes()),
        QStringLiteral("The original image files are not touched.  Each of them is "
                       "converted again the next time it is displayed."),
        QString(), QStringLiteral(":/icons/image-cache.svg")};
    if (!askYesNo(this, question, true)) return;
    cache.purgeConversions();
    updateCacheIndicator();
}
