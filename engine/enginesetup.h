// Setting up engine instances: the thread count, the arguments of the accelerator
// packages, the HTTPS proxy handed to the engine and stale library copies.
#pragma once

#include <QByteArray>
#include <QList>

class QSettings;
class VarnokWrapper;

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

// Sets OMP_NUM_THREADS, which the engine reads when an instance opens.
void setOmpThreadCount(int threads);

// Hands the HTTPS proxy (environment first, then the setting) to the engine.
void applyProxySetting(VarnokWrapper &wrapper, QSettings &settings);
// Deletes stale engine-library copies from the configuration folder.
void purgeLibraryLeftovers();
