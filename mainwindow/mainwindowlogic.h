// Window-free rules of the main window: settings reads that survive bad values,
// engine arguments, thread counts, file names, the recent list and the about text.
#pragma once

#include "core/settings.h"

#include <QByteArray>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QVariant>


// Default thread count: 16 from 34 ideal threads on, else half of them, at least 1;
// a positive integer in OMP_NUM_THREADS replaces it. Anything else in the
// variable ("abc", 0, negative, too large) keeps the derived value.
int defaultThreadCount(int idealThreads, const QByteArray &ompNumThreads, bool ompSet);

// The engine package that belongs to an accelerator choice (empty for none/other).
const char *acceleratorPackage(int accelerator);

// Argument words appended for one accelerator choice.
struct AcceleratorOptions {
    int nthreads = 1;
    bool hasOpenMp = false;
    int intelPrecision = 1;
    bool gpuNeighbours = true;
    bool gpuPairOnly = false;
};
QList<QByteArray> acceleratorArgs(int accelerator, const AcceleratorOptions &options);

// The manual's branch path for the engine's "git_branch".
QString docPathForBranch(const QString &branch);

// A start folder that is no place for user files becomes the home folder.
bool isUnsuitableStartDir(const QString &path);

// Default main-window size for the layout, capped by the available screen size
// (an invalid size means no screen).
QSize defaultMainWindowSize(bool docked, const QSize &available);

constexpr int MAX_RECENT = 5;
// The recent list after an update: unreadable files dropped, `path` in front when new,
// at most five entries.
QStringList updatedRecentList(const QStringList &stored, const QString &path);

// The engine's "info config styles" text cut into its general and styles parts; the
// styles part is tidied. Without all three markers `info` is the whole capture.
struct AboutTexts {
    QString info;
    QString config;
};
AboutTexts splitAboutCapture(const QString &capture);
QString tidyStylesText(QString text);
