// Engine runs the benchmark programs share: opening a quiet instance, running an
// input to its end, a baseline with standard output sent to a file, and starting
// the capture.
#pragma once

#include "core/outputsilencer.h"
#include "engine/stdcapture.h"
#include "engine/varnokrunner.h"
#include "engine/varnokwrapper.h"

#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

// Writes `text` to `name` in `dir`; the path, or an empty string when it cannot.
inline QString writeBenchInput(const QTemporaryDir &dir, const QString &name, const QString &text)
{
    const QString path = dir.filePath(name);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(text.toUtf8()) < 0) return QString();
    return path;
}

// An engine instance without a log file, its banner not printed; false (and said)
// when the library does not open.
inline bool openQuietEngine(VarnokWrapper &w)
{
    char a0[] = "VARNOK-GUI", a1[] = "-log", a2[] = "none";
    char *args[] = {a0, a1, a2};
    silenceStdout();
    w.open(3, args);
    restoreStdout();
    if (w.version()) return true;
    std::fprintf(stderr, "the engine could not be opened\n");
    return false;
}

// Runs the input file on the worker thread and waits for its end; wall seconds.
inline double runToEnd(VarnokWrapper &w, const QString &path)
{
    const auto t0 = std::chrono::steady_clock::now();
    VarnokRunner r;
    r.setupRun(&w, std::string(), path.toStdString(), true);
    r.start();
    r.wait();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// runToEnd with standard output written to `outPath`, as a run of the library alone.
inline double runToEndWritingTo(VarnokWrapper &w, const QString &path, const QString &outPath)
{
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int fd =
        ::open(outPath.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    dup2(fd, STDOUT_FILENO);
    ::close(fd);
    const double secs = runToEnd(w, path);
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    ::close(saved);
    return secs;
}

// Starts capturing standard output; false (and said) when the capture cannot work.
inline bool beginBenchCapture(StdCapture &cap)
{
    cap.beginCapture();
    if (cap.ok) return true;
    cap.endCapture();
    std::fprintf(stderr, "capture not working: %s\n", cap.error.c_str());
    return false;
}
