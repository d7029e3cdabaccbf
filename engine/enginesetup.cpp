/*
 * Derives the engine's thread count and command-line words from stored settings, writes
 * OMP_NUM_THREADS for each engine start, passes the HTTPS proxy to the engine and deletes stale
 * library copies. OmpRecord is process-wide state. setOmpThreadCount fills it before writing the
 * variable, and userOmpThreads consults it to see past the program's own write. takeUserOmpThreads
 * and restoreUserOmpThreads drop it. readEngineStart turns the store into an EngineStart, and
 * engineStartArgs turns that record into argument words.
 */
#include "engine/enginesetup.h"

#include "core/constants.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "engine/enginecommands.h"
#include "engine/varnokwrapper.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>

int defaultThreadCount(int ideal, const QByteArray &ompNumThreads, bool ompSet)
{
    // Half the ideal count, at least 1, capped at 16 from 34 on: 8 gives 4, 1 gives 1, 33 gives 16
    // and 40 gives 16, so the cap joins the halving without a jump.
    int threads = ideal >= 34 ? 16 : qMax(1, ideal / 2);
    if (ompSet) {
        bool ok = false;
        // Surrounding blanks are trimmed, so " 6 " counts as 6; a failed parse or a count of 0 or
        // less leaves the derived value.
        const int fromEnv = ompNumThreads.trimmed().toInt(&ok, 10);
        if (ok && fromEnv > 0) threads = fromEnv;
    }
    return threads;
}

// A capture-free lambda converts to a plain function pointer, so a test can assign another
// function here.
int (*idealThreads)() = [] { return QThread::idealThreadCount(); };

namespace {

const char *const OMP_NUM_THREADS = "OMP_NUM_THREADS";

// What the program last wrote to OMP_NUM_THREADS, and what the variable held before
// the program first wrote it (the user's own value).
struct OmpRecord {
    bool written = false;
    QByteArray wrote;
    UserOmpThreads user;
};

OmpRecord &ompRecord()
{
    static OmpRecord record;
    return record;
}

UserOmpThreads currentOmp()
{
    return {qEnvironmentVariableIsSet(OMP_NUM_THREADS), qgetenv(OMP_NUM_THREADS)};
}

} // namespace

UserOmpThreads userOmpThreads()
{
    const OmpRecord &record = ompRecord();
    // The program's write is seen past only while the variable still holds exactly the text the
    // program wrote.
    const UserOmpThreads now = currentOmp();
    // A value someone else put there since is the environment's own again.
    if (record.written && now.set && now.value == record.wrote) return record.user;
    return now;
}

int fallbackThreadCount()
{
    const UserOmpThreads omp = userOmpThreads();
    return defaultThreadCount(idealThreads(), omp.value, omp.set);
}

const char *acceleratorPackage(int accelerator)
{
    switch (accelerator) {
    case 1: return "OPT";
    case 2: return "OPENMP";
    case 3: return "INTEL";
    case 4: return "KOKKOS";
    case 5: return "GPU";
    default: return "";
    }
}

bool EngineStart::operator==(const EngineStart &other) const
{
    return accelerator == other.accelerator && threads == other.threads
           && intelPrecision == other.intelPrecision && gpuNeighbours == other.gpuNeighbours
           && gpuPairOnly == other.gpuPairOnly && echo == other.echo && cite == other.cite;
}

bool acceleratorIsThreaded(int accelerator)
{
    return accelerator >= 2 && accelerator <= 5;
}

int engineThreads(int accelerator, int threads)
{
    // For 0 (none) and 1 (opt) the stored count is ignored; for 2..5 a stored 0 or negative count
    // becomes 1.
    return acceleratorIsThreaded(accelerator) ? qMax(1, threads) : 1;
}

EngineStart readEngineStart(const QSettings &settings, int threadsFallback)
{
    EngineStart start;
    start.accelerator = readSetting(settings, Decl::ACCELERATOR);
    // Only the thread count gets the caller's fallback, and it passes the thread rule before it is
    // stored, so a record for accelerator 0 or 1 holds 1.
    start.threads = engineThreads(start.accelerator, readSetting(settings, Decl::NTHREADS, threadsFallback));
    start.intelPrecision = readSetting(settings, Decl::INTELPREC);
    start.gpuNeighbours = readSetting(settings, Decl::GPUNEIGH);
    start.gpuPairOnly = readSetting(settings, Decl::GPUPAIRONLY);
    start.echo = readSetting(settings, Decl::ECHO);
    start.cite = readSetting(settings, Decl::CITE);
    return start;
}

namespace {

QList<QByteArray> acceleratorArgs(const EngineStart &start, bool hasOpenMp)
{
    const QByteArray n = QByteArray::number(start.threads);
    // Precision 0 is double, 2 single, and every other value, the default 1 included, mixed.
    const QByteArray precision = start.intelPrecision == 0   ? "double"
                                 : start.intelPrecision == 2 ? "single"
                                                             : "mixed";
    const QByteArray neigh = start.gpuNeighbours ? "yes" : "no";
    const QByteArray pairOnly = start.gpuPairOnly ? "on" : "off";
    switch (start.accelerator) {
    case 1:
        return {"-suffix", "opt"};
    case 2:
        return {"-suffix", "omp", "-pk", "omp", n};
    case 3:
        if (hasOpenMp)
            return {"-suffix", "hybrid", "intel", "omp", "-pk", "omp", n,
                    "-pk", "intel", "0", "omp", n, "mode", precision};
        return {"-suffix", "intel", "-pk", "intel", "0", "omp", n, "mode", precision};
    case 4:
        return {"-kokkos", "on", "t", n, "-suffix", "kk"};
    case 5:
        // GPU turns hybrid only with more than one thread and OpenMP; a single thread keeps the
        // plain gpu suffix even when OpenMP is there.
        if (start.threads > 1 && hasOpenMp)
            return {"-suffix", "hybrid", "gpu", "omp", "-pk", "omp", n, "-pk", "gpu", "1",
                    "omp", n, "neigh", neigh, "pair/only", pairOnly};
        return {"-suffix", "gpu", "-pk", "gpu", "1", "omp", n, "neigh", neigh, "pair/only",
                pairOnly};
    default:
        return {};
    }
}

} // namespace

QList<QByteArray> engineStartArgs(const EngineStart &start, bool hasOpenMp)
{
    QList<QByteArray> args = acceleratorArgs(start, hasOpenMp);
    if (start.echo) args << "-echo" << "screen";
    if (start.cite) args << "-cite" << "screen";
    return args;
}

void setOmpThreadCount(int threads)
{
    OmpRecord &record = ompRecord();
    // The user's value must be read before the write below: while the variable still holds the
    // earlier write, userOmpThreads returns the first user value, so user "2", then writes of 8
    // and 4 still remember "2".
    record.user = userOmpThreads();
    record.wrote = QByteArray::number(threads);
    record.written = true;
    qputenv(OMP_NUM_THREADS, record.wrote);
}

void takeUserOmpThreads()
{
    ompRecord().written = false;
}

void restoreUserOmpThreads()
{
    const UserOmpThreads user = userOmpThreads();
    if (user.set)
        qputenv(OMP_NUM_THREADS, user.value);
    else
        qunsetenv(OMP_NUM_THREADS);
    takeUserOmpThreads();
}

void applyProxySetting(VarnokWrapper &wrapper, QSettings &settings)
{
    QString proxy = QString::fromLocal8Bit(qgetenv("https_proxy"));
    // The environment variable wins; the stored setting is read only when it is empty or unset,
    // and with both empty nothing is sent.
    if (proxy.isEmpty()) proxy = readSetting(settings, Decl::HTTPS_PROXY);
    if (proxy.isEmpty()) return;
    const QString command = proxyCommand(proxy);
    if (command.isEmpty()) {
        // Nothing was asked by the user at this moment: the process's error stream is
        // where such a failure goes.
        qWarning("The HTTPS proxy setting cannot be handed to the engine: it holds a line "
                 "break or a mix of quotes that no quoting can carry.");
        return;
    }
    wrapper.command(command);
}

void purgeLibraryLeftovers()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty()) return;
    QSettings settings;
    const QString keepSetting = settingString(settings, Keys::PLUGIN_PATH);
    const QString kept = keepSetting.isEmpty() ? QString() : QFileInfo(keepSetting).canonicalFilePath();
    const QDir dir(folder);
    for (const QString &name : {Cfg::VARNOK_LIB_MACOS, Cfg::VARNOK_LIB_WINDOWS, Cfg::VARNOK_LIB_LINUX}) {
        // The pattern needs at least one character after the library name, so a file named exactly
        // after it is left; hidden files are matched too.
        const QStringList stale = dir.entryList({name + "?*"}, QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QString &file : stale) {
            const QString path = dir.filePath(file);
            // Canonical paths are compared so that a link or another spelling of the kept library
            // still spares it; a failed removal is not reported.
            if (!kept.isEmpty() && QFileInfo(path).canonicalFilePath() == kept) continue;
            QFile::remove(path);
        }
    }
}
