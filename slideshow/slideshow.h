// The slide-show window: an ordered series of image files shown one at a time, stepped
// through or played with a fixed delay, within an active range; zoom, quarter turns and
// mirrors apply to the display, to copies and saved images and to exported movies.
// Files the toolkit cannot decode are read through the window's ImageCache; the files
// ahead of the position are decoded in advance on worker threads. An image that cannot be
// shown (missing, not a regular file, damaged, too large) is named with the reason below
// the picture, and the nearest earlier one is shown.
#pragma once

#include "slideshow/imagecache.h"
#include "slideshow/imageprefetch.h"

#include <QDialog>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QSet>
#include <QSize>
#include <QString>
#include <QStringList>

class QLabel;
class QKeyEvent;
class QMenu;
class QMenuBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTimer;
class RangeBandSlider;
class ViewHost;

class SlideShow : public QDialog
{
    Q_OBJECT

    // Declared first: the public read-only views below refer to them.
    QStringList imageFiles;
    QStringList imageLabels;

public:
    // `mainWindow` is null for shows opened from files and in the stand-alone mode.
    SlideShow(const QString &fileName, ViewHost *mainWindow, QWidget *parent = nullptr);
    ~SlideShow() override;

    // Removes every image and blanks the display; zoom, turns, playback and the cache stay.
    void clear();
    // Appends an image unless the path is listed already (exact comparison); an empty
    // label means the file name. A run's show displays it at once, others only their first.
    void addImage(const QString &path, const QString &label);
    // Imports frames of a movie file as images; the number added, 0 on failure or cancel.
    int addMovie(const QString &path);
    // For the owner that would delete the window: deletes it now, or hides it and deletes
    // it once the movie export or import under way (which runs its own event loop with
    // this window as parent) has returned.
    void dispose();

    // The images held, in show order, and their labels; empty means nothing to show.
    const QStringList &imagefiles = imageFiles;
    const QStringList &labels = imageLabels;

    // Read-only state for the owner and for tests.
    int currentIndex() const { return current; }
    double zoomFactor() const { return zoom; }
    int rotationAngle() const { return rotation; }
    bool mirroredH() const { return flipH; }
    bool mirroredV() const { return flipV; }
    bool isLooping() const { return looping; }
    bool isPlaying() const { return playTimer != nullptr; }
    int playDelay() const { return delay; }
    const QImage &displayedImage() const { return image; }
    const ImageCache &imageCache() const { return cache; }
    const ImagePrefetcher &prefetcher() const { return prefetch; }

public Q_SLOTS:
    void quit();
    void copy();
    void purgeCache();
    void deleteImages();
    void stopRun();
    void movie();
    void saveCurrentImage();
    void setDelay();
    void first();
    void last();
    void next();
    void prev();
    void play();
    void loop();
    void zoomIn();
    void zoomOut();
    void normalSize();
    void doImageRotateCw();
    void doImageRotateCcw();
    void doImageFlipH();
    void doImageFlipV();
    void resetWindowSize();

protected:
    void showEvent(QShowEvent *event) override;
    // Refused while a movie export or import runs its own event loop with this window as
    // parent.
    void closeEvent(QCloseEvent *event) override;
    // Escape in a number box leaves the window open; Enter there only commits the value
    // (no button of the window is a default button).
    void keyPressEvent(QKeyEvent *event) override;

private:
    int importMovie(const QString &path);
    void loadImage(int index);
    void applyImageTransform();
    void adjustWindowSize();
    void updateCacheIndicator();
    // The parts of the window, made by the constructor.
    void buildImageArea();
    QList<QPushButton *> buildToolButtons();
    QSpinBox *buildRangeBoxes(int height); // the delay box; the range boxes are members
    void layoutWindow(const QList<QPushButton *> &tools, QSpinBox *delayBox,
                      const QSize &buttonSize);
    void createMenuBar();
    int startIdx() const;
    int stopIdx() const;
    void updateSliderRange();
    void scaleImage(double factor);
    QImage readImage(int index);
    void prefetchAhead();
    // The main window's services this window uses: shared menus, quit and stop.
    ViewHost *host() const { return mainWindow; }

    QMenuBar *menuBar = nullptr;
    ViewHost *mainWindow;
    QString fileName;
    ImageCache cache;
    ImagePrefetcher prefetch;
    QImage image;
    QImage sourceImage;
    QTimer *playTimer = nullptr;
    QLabel *imageLabel = nullptr;
    QScrollArea *scrollArea = nullptr;
    RangeBandSlider *imageSlider = nullptr;
    QLabel *counterLabel = nullptr;
    QLabel *nameLabel = nullptr;
    // Why the image asked for last could not be shown; hidden while there is nothing to say.
    QLabel *noticeLabel = nullptr;
    QSpinBox *startBox = nullptr;
    QSpinBox *stopBox = nullptr;
    QPushButton *cacheButton = nullptr;
    QIcon cacheIcon;
    QIcon cacheIconIdle;
    double zoom = 1.0;
    QSize fittedSize{-1, -1};
    int current = 0;
    int maxWidth = 0;
    int maxHeight = 0;
    int delay = 100;
    bool looping = true;
    int rotation = 0;
    bool flipH = false;
    bool flipV = false;
    // Stepping direction of the last navigation, for decoding ahead: +1 or -1.
    int direction = 1;
    // For the duplicate test of addImage, which a long series makes costly on a list.
    QSet<QString> listed;
    // Movie exports and imports under way, each with its own event loop.
    int busy = 0;
    bool disposeRequested = false;
    void disposeWhenIdle();
};
