// Choosing which frames of a probed movie to import: first and last frame and an
// interval, with what ffprobe found, a decoded sample frame, the number of images and an
// estimate of their disk space, and warnings when that is much.
#pragma once

#include "slideshow/movieprobe.h"

#include <QDialog>
#include <QLocale>
#include <QString>
#include <QStringList>

class QLabel;
class QSpinBox;
class QTimer;

// True when the middle of first..last lies more than max(1, frameCount / 10) frames (1
// below 20 frames) away from the frame the sample was taken from.
bool sampleOutdated(int first, int last, int sampleFrame, int frameCount);
// The warnings for n images of sampleBytes each with freeBytes free (0: unknown), in
// the order shown; empty when there is nothing to warn about.
QStringList importWarnings(int n, qint64 sampleBytes, qint64 freeBytes, const QLocale &locale);

class MovieImportDialog : public QDialog
{
    Q_OBJECT

public:
    // `info` must be a successful probe.
    MovieImportDialog(const QString &path, const MovieInfo &info, QWidget *parent = nullptr);

    int firstFrame() const;
    int lastFrame() const;
    int frameInterval() const;
    // For tests: the sample state.
    int sampleFrameNumber() const { return sampleFrame; }
    qint64 sampleSize() const { return sampleBytes; }
    bool samplePending() const;

public Q_SLOTS:
    void updateEstimate();
    void updateSample();

private:
    MovieInfo info;
    QString moviePath;
    qint64 sampleBytes = 0;
    qint64 freeBytes = 0;
    int sampleFrame = 0;
    QSpinBox *firstSpin = nullptr;
    QSpinBox *lastSpin = nullptr;
    QSpinBox *intervalSpin = nullptr;
    QLabel *countLabel = nullptr;
    QLabel *sizeLabel = nullptr;
    QLabel *warnIcon = nullptr;
    QLabel *noteLabel = nullptr;
    QLabel *previewLabel = nullptr;
    QLabel *sampleLabel = nullptr;
    QTimer *sampleTimer = nullptr;
};
