#include "core/outputsilencer.h"

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

namespace {

bool capture_is_active = false;
int silenced_counter = 0;
bool stdout_silenced = false;
int saved_stdout_fd = -1;
const char *const NULL_DEVICE = "/dev/null";

void restoreNow()
{
    std::fflush(stdout);
    dup2(saved_stdout_fd, fileno(stdout));
    ::close(saved_stdout_fd);
    stdout_silenced = false;
    saved_stdout_fd = -1;
}

} // namespace

void silenceStdout()
{
    // The capture owns standard output while it runs.
    if (capture_is_active) return;
    ++silenced_counter;
    if (stdout_silenced) return;

    std::fflush(stdout);
    const int out = fileno(stdout);
    // Close-on-exec so that programs started meanwhile do not inherit it.
    saved_stdout_fd = out < 0 ? -1 : fcntl(out, F_DUPFD_CLOEXEC, 0);
    if (saved_stdout_fd < 0) {
        saved_stdout_fd = -1;
        return;
    }
    const int null = ::open(NULL_DEVICE, O_WRONLY | O_CLOEXEC);
    if (null < 0) {
        ::close(saved_stdout_fd);
        saved_stdout_fd = -1;
        return;
    }
    dup2(null, out);
    ::close(null);
    stdout_silenced = true;
}

void restoreStdout()
{
    if (silenced_counter > 0) {
        --silenced_counter;
        if (silenced_counter != 0) return;
    }
    // A restore without a matching request (the capture makes one) undoes a
    // silence at once.
    if (stdout_silenced && saved_stdout_fd != -1) restoreNow();
}

bool isStdoutSilenced()
{
    return stdout_silenced;
}

void notifyCaptureState(bool active)
{
    capture_is_active = active;
}

thread_local QtMessageSilencer *QtMessageSilencer::active = nullptr;

namespace {
// The collector is installed once for all threads while any silencer lives anywhere;
// `forwardHandler` is the handler it replaced, where messages of threads without a
// silencer (and critical ones) go.
std::mutex installLock;
int liveSilencers = 0;
std::atomic<QtMessageHandler> forwardHandler{nullptr};

void forward(QtMessageHandler handler, QtMsgType type, const QMessageLogContext &context,
             const QString &message)
{
    if (handler)
        handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}
} // namespace

QtMessageSilencer::QtMessageSilencer() : previous(active)
{
    {
        const std::lock_guard<std::mutex> lock(installLock);
        if (liveSilencers++ == 0)
            forwardHandler.store(qInstallMessageHandler(&QtMessageSilencer::collect));
    }
    active = this;
}

QtMessageSilencer::~QtMessageSilencer()
{
    active = previous;
    const std::lock_guard<std::mutex> lock(installLock);
    if (--liveSilencers == 0) qInstallMessageHandler(forwardHandler.load());
}

QString QtMessageSilencer::messages() const
{
    return collected.join(QLatin1Char('\n'));
}

void QtMessageSilencer::collect(QtMsgType type, const QMessageLogContext &context,
                                const QString &message)
{
    if (!active || type == QtCriticalMsg || type == QtFatalMsg) {
        forward(forwardHandler.load(), type, context, message);
        return;
    }
    active->collected.append(message);
}
