/*
 * Implements main-window rules that need no widgets: default thread counts, accelerator package
 * names and argument lists, the manual's branch path, start-folder checks, the default window
 * size, the recent-file list and the splitting of the engine's about capture. Apart from the
 * readability checks in updatedRecentList, each function works only on its arguments.
 */
#include "mainwindow/mainwindowlogic.h"

#include <QFileInfo>

namespace {

// Replaces the first occurrence of `from` by `to` until none is left.
void replaceRepeatedly(QString &text, const QString &from, const QString &to)
{
    // The search restarts at the front after each replacement, so a match formed by the
    // replacement is caught too; e.g. six newlines become four, then two. Every call below has a
    // shorter `to` than `from`, so the loop ends.
    for (int pos = text.indexOf(from); pos >= 0; pos = text.indexOf(from))
        text.replace(pos, from.size(), to);
}

} // namespace

int defaultThreadCount(int idealThreads, const QByteArray &ompNumThreads, bool ompSet)
{
    // Examples: 8 ideal threads give 4, 1 gives 1 (0 is raised to 1), 33 gives 16, and 34 or more
    // are held at 16.
    int threads = idealThreads >= 34 ? 16 : qMax(1, idealThreads / 2);
    if (ompSet) {
        bool ok = false;
        // Trimmed first, so " 8\n" reads as 8; the base is 10, so "0x8" fails and keeps the
        // derived count.
        const int fromEnv = ompNumThreads.trimmed().toInt(&ok, 10);
        if (ok && fromEnv > 0) threads = fromEnv;
    }
    return threads;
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

QList<QByteArray> acceleratorArgs(int accelerator, const AcceleratorOptions &options)
{
    // The thread count is shared as text by several lists; intel precision 0 is double, 2 is
    // single, and any other value is mixed.
    const QByteArray n = QByteArray::number(options.nthreads);
    const QByteArray precision = options.intelPrecision == 0   ? "double"
                                 : options.intelPrecision == 2 ? "single"
                                                               : "mixed";
    const QByteArray neigh = options.gpuNeighbours ? "yes" : "no";
    const QByteArray pairOnly = options.gpuPairOnly ? "on" : "off";
    switch (accelerator) {
    case 1:
        return {"-suffix", "opt"};
    case 2:
        return {"-suffix", "omp", "-pk", "omp", n};
    case 3:
        // With OpenMP the hybrid suffix names both the intel and omp packages, each given n
        // threads.
        if (options.hasOpenMp)
            return {"-suffix", "hybrid", "intel", "omp", "-pk", "omp", n,
                    "-pk", "intel", "0", "omp", n, "mode", precision};
        return {"-suffix", "intel", "-pk", "intel", "0", "omp", n, "mode", precision};
    case 4:
        return {"-kokkos", "on", "t", n, "-suffix", "kk"};
    case 5:
        // The hybrid GPU form needs both more than one thread and OpenMP; otherwise the plain GPU
        // suffix is used with the same neighbour and pair/only words.
        if (options.nthreads > 1 && options.hasOpenMp)
            return {"-suffix", "hybrid", "gpu", "omp", "-pk", "omp", n, "-pk", "gpu", "1",
                    "omp", n, "neigh", neigh, "pair/only", pairOnly};
        return {"-suffix", "gpu", "-pk", "gpu", "1", "omp", n, "neigh", neigh, "pair/only",
                pairOnly};
    default:
        return {};
    }
}

QString docPathForBranch(const QString &branch)
{
    // Stable and maintenance share one path, release maps to the root, and any other name, empty
    // included, goes to the latest manual.
    if (branch == QLatin1String("stable") || branch == QLatin1String("maintenance"))
        return QStringLiteral("/stable/");
    if (branch == QLatin1String("release")) return QStringLiteral("/");
    return QStringLiteral("/latest/");
}

bool isUnsuitableStartDir(const QString &path)
{
    // Only the bare root matches exactly; the other two names match anywhere in the path in any
    // case, e.g. "C:/Windows/system32".
    return path == QLatin1String("/") || path.contains(QLatin1String("AppData"), Qt::CaseInsensitive)
           || path.contains(QLatin1String("System32"), Qt::CaseInsensitive);
}

QSize defaultMainWindowSize(bool docked, const QSize &available)
{
    // boundedTo caps each side on its own: docked with 1920×1080 available gives 1920×1024.
    QSize size = docked ? QSize(2048, 1024) : QSize(1024, 512);
    if (available.isValid()) size = size.boundedTo(available);
    return size;
}

QStringList updatedRecentList(const QStringList &stored, const QString &path)
{
    QStringList list;
    // Unreadable files go first, so a removed file frees its slot; a path already listed keeps its
    // place rather than moving to the front.
    for (const QString &file : stored)
        if (QFileInfo(file).isReadable()) list.append(file);
    if (!path.isEmpty() && !list.contains(path)) list.prepend(path);
    while (list.size() > MAX_RECENT) list.removeLast();
    return list;
}

AboutTexts splitAboutCapture(const QString &capture)
{
    AboutTexts texts{capture, QString()};
    // The later markers are searched only after the first, and the end marker must not come before
    // the styles marker; otherwise the whole capture stays in info and config is empty.
    const int p1 = capture.indexOf(QLatin1String("VARNOK version"));
    if (p1 < 0) return texts;
    const int p2 = capture.indexOf(QLatin1String("Styles information"), p1);
    const int p3 = capture.indexOf(QLatin1String("Info-Info-Info"), p1);
    if (p2 < 0 || p3 < 0 || p3 < p2) return texts;
    // Info runs from the version marker up to the styles marker; config runs from the styles
    // marker up to, but not including, the end marker.
    texts.info = capture.mid(p1, p2 - p1);
    texts.config = tidyStylesText(capture.mid(p2, p3 - p2));
    return texts;
}

QString tidyStylesText(QString text)
{
    // Order matters: runs of blank lines shrink first, e.g. five newlines become three and six
    // become two; then a blank line after a "les:" heading goes, then trailing spaces. The CRLF
    // forms are handled separately.
    replaceRepeatedly(text, QStringLiteral("\n\n\n\n"), QStringLiteral("\n\n"));
    replaceRepeatedly(text, QStringLiteral("\r\n\r\n\r\n\r\n"), QStringLiteral("\r\n\r\n"));
    replaceRepeatedly(text, QStringLiteral("les:\n\n"), QStringLiteral("les:\n"));
    replaceRepeatedly(text, QStringLiteral("les:\r\n\r\n"), QStringLiteral("les:\r\n"));
    replaceRepeatedly(text, QStringLiteral(" \n"), QStringLiteral("\n"));
    replaceRepeatedly(text, QStringLiteral(" \r\n"), QStringLiteral("\r\n"));
    return text;
}
