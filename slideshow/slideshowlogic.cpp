/*
 * Computes the slide show's results that need no window: where stepping lands within an active
 * start..stop range, which image stands in for a position, how large the window may grow, the
 * texts of labels, tooltips and questions, and the deletion of image files. The stepping functions
 * only return indices; the caller keeps the position and asks shownSlide which image to display
 * for it. deleteImageFiles returns the paths still on disk, and undeletedFilesText turns that list
 * into a report.
 */
#include "slideshow/slideshowlogic.h"

#include <QFile>
#include <QFileInfo>

QString slideCounterText(int number, int count)
{
    // A field width of 3 pads on the left with spaces and never truncates: 7 of 120 gives "Image
    // 7 / 120 :".
    return QStringLiteral("Image %1 / %2 :").arg(number, 3).arg(count, 3);
}

SlideStep nextSlide(int current, int start, int stop, bool looping)
{
    // With start 2 and stop 5, current 5 goes to 2 when looping; otherwise it stays on 5 and asks
    // playback to stop.
    if (current + 1 <= stop) return {current + 1, false};
    if (looping) return {start, false};
    return {stop, true};
}

int previousSlide(int current, int start, int stop, bool looping)
{
    // Stepping back from start 2 with stop 5 wraps to 5 when looping and otherwise stays on 2;
    // going backwards never stops playback.
    if (current <= start) return looping ? stop : start;
    return current - 1;
}

int shownSlide(int index, const std::function<bool(int)> &readable)
{
    // A negative index skips the loop and yields -1.
    for (int k = index; k >= 0; --k)
        if (readable(k)) return k;
    return -1;
}

QSize slideFitLimit(const QSize &available)
{
    // Multiplying before dividing keeps integer precision: 1920x1080 gives 1440 by 972 - 130 =
    // 842.
    return {available.width() * 3 / 4, available.height() * 9 / 10 - 130};
}

QString slideDataSize(const QLocale &locale, qint64 bytes)
{
    // Precision 2 with IEC units; 1536 bytes reads "1.50 KiB" in an English locale.
    return locale.formattedDataSize(bytes, 2, QLocale::DataSizeIecFormat);
}

QString cacheIndicatorTip(const QLocale &locale, int conversions, qint64 conversionBytes,
                          int frames, qint64 frameBytes)
{
    if (conversions == 0 && frames == 0) return QStringLiteral("The image cache is empty");
    QStringList parts;
    if (conversions > 0)
        parts << QStringLiteral("%1 converted image%2 (%3)")
                     .arg(conversions)
                     .arg(conversions == 1 ? "" : "s")
                     .arg(slideDataSize(locale, conversionBytes));
    if (frames > 0)
        parts << QStringLiteral("%1 movie frame%2 (%3)")
                     .arg(frames)
                     .arg(frames == 1 ? "" : "s")
                     .arg(slideDataSize(locale, frameBytes));
    // Only the follow-up line depends on conversions: any converted image brings the discard hint,
    // while frames alone bring the note on movie frames. For example, 2 conversions and 1 frame
    // give "2 converted images (…), 1 movie frame (…)".
    return QStringLiteral("Image cache: ") + parts.join(QStringLiteral(", ")) + QStringLiteral(".\n")
           + (conversions > 0
                  ? QStringLiteral("Click to discard the converted images. They are converted again "
                                   "when needed.")
                  : QStringLiteral("Movie frames are kept until this window is closed."));
}

QString unreadableImageText(int number, const QString &label, const QString &reason)
{
    return QStringLiteral("Image %1 (%2) cannot be shown:\n%3")
        .arg(QString::number(number), label,
             reason.isEmpty() ? QStringLiteral("It cannot be read.") : reason);
}

QString deleteQuestionText(int start, int stop)
{
    // Both ends count, so start 3 and stop 5 ask about 3 files; the numbers are printed as given.
    const int k = stop - start + 1;
    return QStringLiteral("Delete %1 image file%2 (image %3 to %4) from disk?")
        .arg(k)
        .arg(k == 1 ? "" : "s")
        .arg(start)
        .arg(stop);
}

QString purgeQuestionText(const QLocale &locale, int conversions, qint64 bytes)
{
    return QStringLiteral("Discard %1 converted image%2 (%3) from the image cache?")
        .arg(conversions)
        .arg(conversions == 1 ? "" : "s")
        .arg(slideDataSize(locale, bytes));
}

QStringList deleteImageFiles(const QStringList &paths)
{
    QStringList kept;
    for (const QString &path : paths) {
        // The result of remove is ignored; only what remains afterwards decides, so a path that
        // was already missing is not kept.
        QFile::remove(path);
        // exists() follows links; a dangling link that could not be removed stays too.
        const QFileInfo info(path);
        if (info.exists() || info.isSymLink()) kept << path;
    }
    return kept;
}

QString undeletedFilesText(const QStringList &paths)
{
    const int shown = 10;
    QStringList names;
    // Only the first ten paths are listed, in order; with 13 paths the report ends with "... and 3
    // more".
    for (int i = 0; i < paths.size() && i < shown; ++i) names << paths[i];
    QString text = names.join(QLatin1Char('\n'));
    if (paths.size() > shown) text += QStringLiteral("\n... and %1 more").arg(paths.size() - shown);
    return text;
}
