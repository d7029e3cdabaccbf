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
int defaultThreadCount(int ideal, const QByteArray &ompNumThreads, bool ompSet);

// Seam for tests: the machine's ideal thread count (QThread::idealThreadCount).
extern int (*idealThreads)();
// The user's OMP_NUM_THREADS: the environment's value, except that a value the program
// wrote itself for an engine start (setOmpThreadCount) stands for the value the
// variable had before (unset, when it was).
struct UserOmpThreads {
    bool set = false;
    QByteArray value;
};
UserOmpThreads userOmpThreads();
// The thread count of an engine start when none is stored: the default above for this
// machine and the user's OMP_NUM_THREADS, as at a fresh start of the program (one
// thread for None, say, does not stay the count for OpenMP). The preferences show it
// for a missing count.
int fallbackThreadCount();

// The engine package that belongs to an accelerator choice (empty for none/other).
const char *acceleratorPackage(int accelerator);

// The settings an engine instance starts with; an instance is opened again when any of
// them changed. Accelerator: 0 none, 1 opt, 2 openmp, 3 intel, 4 kokkos, 5 gpu;
// precision: 0 double, 1 mixed, 2 single.
struct EngineStart {
    int accelerator = 0;
    int threads = 1;
    int intelPrecision = 1;
    bool gpuNeighbours = true;
    bool gpuPairOnly = false;
    bool echo = false;
    bool cite = false;
    bool operator==(const EngineStart &other) const;
    bool operator!=(const EngineStart &other) const { return !(*this == other); }
};

// Whether an accelerator choice runs on threads: openmp, intel, kokkos and gpu (2..5);
// none, the serial one (opt) and a number that names no package do not.
bool acceleratorIsThreaded(int accelerator);

// The thread rule: a threaded accelerator runs on the count given, at least 1; any
// other choice on one thread.
int engineThreads(int accelerator, int threads);

// The record from the store, the thread rule applied. `threadsFallback` stands for a
// missing or damaged thread count (the count derived from the machine at start-up,
// the running instance's count later).
EngineStart readEngineStart(const QSettings &settings, int threadsFallback);

// The argument words the record adds to the engine's command line: the accelerator
// package and its options (which depend on whether the library has OpenMP), then
// echo and cite.
QList<QByteArray> engineStartArgs(const EngineStart &start, bool hasOpenMp);

// Sets OMP_NUM_THREADS, which the engine reads when an instance opens; the user's
// value stays known to userOmpThreads.
void setOmpThreadCount(int threads);
// At a start of the program: what OMP_NUM_THREADS holds now is the user's value.
void takeUserOmpThreads();
// Puts the user's OMP_NUM_THREADS back, for a program started from this one (a
// relaunch must start as a fresh start would, not with the last engine's count).
void restoreUserOmpThreads();

// Hands the HTTPS proxy (environment first, then the setting) to the engine.
void applyProxySetting(VarnokWrapper &wrapper, QSettings &settings);
// Deletes stale engine-library copies from the configuration folder.
void purgeLibraryLeftovers();
