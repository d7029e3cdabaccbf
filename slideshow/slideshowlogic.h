// The slide show's rules that need no window: stepping within the active range, the texts
// of its labels and questions, window fitting limits and deleting image files.
#pragma once

#include <QLocale>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

// "Image %1 / %2 :" with both numbers right-aligned in three characters.
QString slideCounterText(int number, int count);

// Where `next` goes from `current` within the active range start..stop (0-based), and
// whether playback stops there (end of a range that does not loop).
struct SlideStep {
    int index = 0;
    bool stopPlayback = false;
};
SlideStep nextSlide(int current, int start, int stop, bool looping);
int previousSlide(int current, int start, int stop, bool looping);
// The image displayed for the position `index`: the nearest one at or before it that
// `readable` accepts (asked from `index` downwards, stopping at the first yes), -1 when
// none does. The position itself stays on `index`, so that stepping and playback move on
// past images that cannot be shown instead of falling back onto them.
int shownSlide(int index, const std::function<bool(int)> &readable);

// The largest window content for an available screen area: 3/4 of its width, 9/10 of
// its height less 130.
QSize slideFitLimit(const QSize &available);

// A byte count as the window shows it: two decimals, binary units.
QString slideDataSize(const QLocale &locale, qint64 bytes);
// Tooltip of the cache indicator for the converted images and movie frames held.
QString cacheIndicatorTip(const QLocale &locale, int conversions, qint64 conversionBytes,
                          int frames, qint64 frameBytes);
// The window's note on an image it cannot show: "Image %1 (%2) cannot be shown:" and
// the reason on the next line.
QString unreadableImageText(int number, const QString &label, const QString &reason);
// "Delete %1 image file%2 (image %3 to %4) from disk?"
QString deleteQuestionText(int start, int stop);
// "Discard %1 converted image%2 (%3) from the image cache?"
QString purgeQuestionText(const QLocale &locale, int conversions, qint64 bytes);

// Deletes the files; a file that is already gone counts as deleted. The paths that are
// still there afterwards.
QStringList deleteImageFiles(const QStringList &paths);
// The report about files that could not be deleted: up to ten names, then a count.
QString undeletedFilesText(const QStringList &paths);
