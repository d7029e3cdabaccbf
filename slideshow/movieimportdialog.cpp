/*
 * Builds the movie import dialog and keeps its estimate current. The spin boxes choose first, last
 * and interval, and every change runs updateEstimate, which counts the images, sizes them from the
 * last decoded sample and shows any warnings. When the middle of the range drifts too far from the
 * sampled frame, a 400 ms single-shot timer is restarted. On timeout, updateSample runs ffmpeg to
 * decode that middle frame into a temporary PNG, whose file size becomes the per-image estimate.
 * updateSample ends by calling updateEstimate, so the labels and the timer reflect the newest
 * sample.
 */
#include "slideshow/movieimportdialog.h"
#include "core/viewchrome.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/messages.h"
#include "core/smallwidgets.h"
#include "slideshow/slideshowlogic.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QPixmap>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

bool sampleOutdated(int first, int last, int sampleFrame, int frameCount)
{
    if (frameCount < 1 || last < first) return false;
    const int middle = first + (last - first) / 2;
    const int threshold = frameCount < 20 ? 1 : frameCount / 10;
    return std::abs(middle - sampleFrame) > threshold;
}

// The free-space warning takes precedence over the plain size warning (more than 1 GiB), so at
// most one of them appears, followed by the time warning above 1000 images. With no sample size
// neither size warning can arise. Example: 600 images of 2,000,000 bytes make 1.2e9 bytes, above 1
// GiB; with about 1.34e9 bytes or more free that gives the size warning, with less the free-space
// one.
QStringList importWarnings(int n, qint64 sampleBytes, qint64 freeBytes, const QLocale &locale)
{
    QStringList warnings;
    if (sampleBytes >= 1) {
        const qint64 total = sampleBytes * n;
        if (freeBytes >= 1 && total > qint64(double(freeBytes) * 0.9))
            warnings << QStringLiteral("the images would use most of the %1 of free space on the volume "
                                       "holding the temporary folder")
                            .arg(slideDataSize(locale, freeBytes));
        else if (total > qint64(1073741824))
            warnings << QStringLiteral("the images will need about %1 of temporary disk space")
                            .arg(slideDataSize(locale, total));
    }
    if (n > 1000) warnings << QStringLiteral("extracting %1 images will take a while").arg(n);
    return warnings;
}

MovieImportDialog::MovieImportDialog(const QString &path, const MovieInfo &info, QWidget *parent)
    : QDialog(parent), info(info), moviePath(path)
{
    // freeBytes stays 0 when the volume of the temporary folder cannot be queried, which
    // importWarnings reads as unknown.
    const QStorageInfo storage(QDir::tempPath());
    if (storage.isValid() && storage.isReady()) freeBytes = storage.bytesAvailable();

    setWindowTitle(QStringLiteral("VARNOK-GUI - Import Movie Frames"));
    setProgramIcon(this);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(6);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *icon = new QLabel(this);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/export-movie.svg")).pixmap(QSize(64, 64), devicePixelRatioF()));
    header->addWidget(icon, 0, Qt::AlignTop | Qt::AlignHCenter);
    auto *intro = new QLabel(
        QStringLiteral("The movie file \"%1\" must be decompressed into individual images before they can be "
                       "shown in the slide show viewer.  The images are written to a temporary folder and are "
                       "removed when the slide show window is closed.")
            .arg(QFileInfo(path).fileName()),
        this);
    intro->setWordWrap(true);
    header->addWidget(intro, 10);
    layout->addLayout(header);
    layout->addWidget(new QHline(this));

    auto *infoRow = new QHBoxLayout;
    infoRow->setSpacing(6);
    auto *grid = new QGridLayout;
    grid->setSpacing(6);
    const QStringList captions{"Frame size:", "Total frames:", "Frame rate:", "Duration:"};
    const QStringList values{QStringLiteral("%1 x %2 pixels").arg(info.width).arg(info.height),
                             QString::number(info.frameCount),
                             QStringLiteral("%1 frames per second").arg(info.frameRate, 0, 'f', 2),
                             QStringLiteral("%1 seconds").arg(info.duration, 0, 'f', 2)};
    for (int row = 0; row < captions.size(); ++row) {
        grid->addWidget(new QLabel(captions[row], this), row, 0, Qt::AlignRight);
        grid->addWidget(new QLabel(values[row], this), row, 1);
    }
    grid->setColumnStretch(1, 10);
    infoRow->addLayout(grid, 10);
    auto *previewColumn = new QVBoxLayout;
    previewColumn->setSpacing(6);
    previewLabel = new QLabel(this);
    // The preview keeps the movie's aspect ratio inside 160 x 160, e.g. 1920 x 1080 gives 160 x
    // 90. The qMax calls keep a zero width or height from the probe from collapsing the label.
    previewLabel->setFixedSize(QSize(qMax(1, info.width), qMax(1, info.height)).scaled(160, 160, Qt::KeepAspectRatio));
    previewLabel->setAlignment(Qt::AlignCenter);
    previewLabel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    sampleLabel = new QLabel(QStringLiteral("(no preview)"), this);
    previewColumn->addStretch(1);
    previewColumn->addWidget(previewLabel, 0, Qt::AlignHCenter);
    previewColumn->addWidget(sampleLabel, 0, Qt::AlignHCenter);
    previewColumn->addStretch(1);
    infoRow->addLayout(previewColumn, 0);
    layout->addLayout(infoRow);
    layout->addWidget(new QHline(this));

    auto *selection = new QGridLayout;
    selection->setSpacing(6);
    // A maximum of at least 1 keeps the spin ranges valid, so a frame count of 0 still yields a
    // 1..1 range.
    const int frames = qMax(1, info.frameCount);
    firstSpin = new QSpinBox(this);
    firstSpin->setRange(1, frames);
    firstSpin->setValue(1);
    firstSpin->setToolTip(QStringLiteral("First frame of the movie to extract"));
    lastSpin = new QSpinBox(this);
    lastSpin->setRange(1, frames);
    lastSpin->setValue(frames);
    lastSpin->setToolTip(QStringLiteral("Last frame of the movie to extract"));
    intervalSpin = new QSpinBox(this);
    intervalSpin->setRange(1, frames);
    intervalSpin->setValue(1);
    intervalSpin->setToolTip(QStringLiteral("Extract only every n-th frame of the selected range"));
    countLabel = new QLabel(this);
    sizeLabel = new QLabel(this);
    selection->addWidget(new QLabel(QStringLiteral("First frame:"), this), 0, 0, Qt::AlignRight);
    selection->addWidget(firstSpin, 0, 1);
    selection->addWidget(new QLabel(QStringLiteral("Last frame:"), this), 0, 2, Qt::AlignRight);
    selection->addWidget(lastSpin, 0, 3);
    selection->addWidget(new QLabel(QStringLiteral("Frame interval:"), this), 1, 0, Qt::AlignRight);
    selection->addWidget(intervalSpin, 1, 1);
    selection->addWidget(new QLabel(QStringLiteral("Images to extract:"), this), 1, 2, Qt::AlignRight);
    selection->addWidget(countLabel, 1, 3);
    selection->addWidget(new QLabel(QStringLiteral("Estimated size:"), this), 2, 0, Qt::AlignRight);
    selection->addWidget(sizeLabel, 2, 1, 1, 3);
    selection->setColumnStretch(1, 5);
    selection->setColumnStretch(3, 5);
    layout->addLayout(selection);

    auto *noteBox = new QFrame(this);
    noteBox->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    auto *noteRow = new QHBoxLayout(noteBox);
    noteRow->setSpacing(6);
    warnIcon = new QLabel(noteBox);
    noteLabel = new QLabel(noteBox);
    noteLabel->setWordWrap(true);
    noteLabel->setMinimumWidth(320);
    noteRow->addWidget(warnIcon, 0, Qt::AlignTop | Qt::AlignHCenter);
    noteRow->addWidget(noteLabel, 10);
    layout->addWidget(noteBox);

    auto *buttons = okCancelButtons(this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("&Import"));
    layout->addWidget(buttons);

    // The timer debounces the decoding: each qualifying change restarts the 400 ms countdown, so
    // holding a spin arrow decodes only once, after the value settles.
    sampleTimer = new QTimer(this);
    sampleTimer->setSingleShot(true);
    sampleTimer->setInterval(400);
    // Each lambda pushes the other spin box along to keep first <= last. That setValue fires the
    // other box's lambda too, so updateEstimate then runs twice for one change.
    connect(firstSpin, &QSpinBox::valueChanged, this, [this](int v) {
        if (v > lastSpin->value()) lastSpin->setValue(v);
        updateEstimate();
    });
    connect(lastSpin, &QSpinBox::valueChanged, this, [this](int v) {
        if (v < firstSpin->value()) firstSpin->setValue(v);
        updateEstimate();
    });
    connect(intervalSpin, &QSpinBox::valueChanged, this, &MovieImportDialog::updateEstimate);
    connect(sampleTimer, &QTimer::timeout, this, &MovieImportDialog::updateSample);
    // Stopping the timer when the dialog closes keeps a pending sample from starting ffmpeg after
    // the choice is made.
    connect(this, &QDialog::finished, sampleTimer, &QTimer::stop);

    // The first sample is decoded synchronously, before the dialog is shown, and through
    // updateEstimate this call also fills the count, size and note labels.
    updateSample();
}

int MovieImportDialog::firstFrame() const
{
    return firstSpin->value();
}

int MovieImportDialog::lastFrame() const
{
    return lastSpin->value();
}

int MovieImportDialog::frameInterval() const
{
    return intervalSpin->value();
}

bool MovieImportDialog::samplePending() const
{
    return sampleTimer->isActive();
}

void MovieImportDialog::updateEstimate()
{
    const int n = selectedFrameCount(firstFrame(), lastFrame(), frameInterval());
    countLabel->setText(QString::number(n));
    // A sample close enough to the range cancels a pending one, e.g. when the range is moved away
    // and back before the timer fires.
    if (n == 0)
        sampleTimer->stop();
    else if (sampleOutdated(firstFrame(), lastFrame(), sampleFrame, info.frameCount))
        sampleTimer->start();
    else
        sampleTimer->stop();

    // Without a sample size the estimate stays unknown; otherwise it is the single sample's bytes
    // times n.
    if (sampleBytes < 1)
        sizeLabel->setText(QStringLiteral("unknown"));
    else
        sizeLabel->setText(QStringLiteral("%1 (about %2 per image)")
                               .arg(slideDataSize(locale(), sampleBytes * n), slideDataSize(locale(), sampleBytes)));
    const QStringList warnings = importWarnings(n, sampleBytes, freeBytes, locale());
    const qreal dpr = devicePixelRatioF();
    if (warnings.isEmpty()) {
        warnIcon->setPixmap(QIcon(QStringLiteral(":/icons/image-x-generic.svg")).pixmap(QSize(32, 32), dpr));
        noteLabel->setStyleSheet(QString());
        noteLabel->setText(QStringLiteral("The size estimate is extrapolated from a single decoded frame and may "
                                          "differ from the actual size of the extracted images."));
    } else {
        warnIcon->setPixmap(QIcon(QStringLiteral(":/icons/warning.svg")).pixmap(QSize(32, 32), dpr));
        // The warning colour follows the palette: a window lightness of 127 or less counts as dark
        // and gets a light red for contrast.
        const bool dark = palette().color(QPalette::Window).lightness() <= 127;
        noteLabel->setStyleSheet(
            QStringLiteral("QLabel { color: %1; font-weight: bold; }").arg(dark ? "#ff8080" : "#a00000"));
        noteLabel->setText(QStringLiteral("Warning: %1.  Consider a smaller frame range or a larger frame interval.")
                               .arg(warnings.join(QStringLiteral(", and "))));
    }
}

void MovieImportDialog::updateSample()
{
    // The sample is the middle frame of the range, rounded down: 1..500 gives 1 + 499 / 2 = 250.
    const int middle = firstFrame() + (lastFrame() - firstFrame()) / 2;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Frame times assume evenly spaced frames: frame 251 of 500 in a 10 s movie starts at 5.0 s.
    const double t = frameToSeconds(middle, info);
    QImage sample;
    qint64 size = 0;
    // The temporary file only reserves a unique name. It is closed before ffmpeg runs so that
    // ffmpeg, told -y, can overwrite it, and it is removed afterwards whether or not decoding
    // worked.
    QTemporaryFile file(QDir::tempPath() + QStringLiteral("/varnokgui_sampleXXXXXX.png"));
    if (file.open()) {
        const QString name = file.fileName();
        file.close();
        QProcess process;
        // With -ss before -i ffmpeg seeks in the input, so only the one frame near t is decoded
        // rather than everything before it.
        process.start(findExe(QStringLiteral("ffmpeg")),
                      {"-y", "-nostdin", "-loglevel", "error", "-ss", QString::number(t, 'f', 3),
                       "-i", ffmpegInputName(moviePath), "-frames:v", "1", "-vsync", "0", name});
        // After 15 s ffmpeg is killed and the sample counts as failed. A program that could not
        // start also lands in the else branch, where the FailedToStart check rejects it.
        if (!process.waitForFinished(15000) && process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished(1000);
        } else if (process.error() != QProcess::FailedToStart && process.exitStatus() == QProcess::NormalExit
                   && process.exitCode() == 0) {
            // The PNG's byte count stands for one extracted image in the estimate.
            size = QFileInfo(name).size();
            sample.load(name);
        }
    }
    file.remove();
    QApplication::restoreOverrideCursor();
    // sampleFrame moves to the middle even when decoding failed, so a failing frame is not retried
    // until the range moves away again. The earlier sampleBytes and preview are kept.
    sampleFrame = middle;
    if (size > 0) sampleBytes = size;
    if (!sample.isNull()) {
        const qreal dpr = devicePixelRatioF();
        // Scaling to the label size times the device pixel ratio and tagging the pixmap with that
        // ratio keeps the preview sharp on high-density screens.
        QPixmap pixmap = QPixmap::fromImage(
            sample.scaled(previewLabel->size() * dpr, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        pixmap.setDevicePixelRatio(dpr);
        previewLabel->setPixmap(pixmap);
        sampleLabel->setText(QStringLiteral("Sample: frame %1").arg(middle));
    }
    // Running the estimate last updates the size with the new sample. Since the sample now matches
    // the range, it also stops the timer.
    updateEstimate();
}
