#include "engine/stdcapture.h"

#include "core/outputsilencer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

constexpr int PIPE_SIZE = 65536;
constexpr int READ_SIZE = 65536;
constexpr int MAX_POLLS = 100;
constexpr int MAX_INTERRUPTS = 100;
// One tick drains the pipe for at most this long, and at most this much: a print flood
// is read at the rate it is written, and the event loop still gets its turn.
constexpr auto DRAIN_TIME = std::chrono::milliseconds(5);
constexpr size_t DRAIN_BYTES = size_t(32) << 20;
const char *const NULL_DEVICE = "/dev/null";

void sleepOneMs()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Bytes waiting in the pipe, without blocking; 0 when the query fails.
int bytesWaiting(int fd)
{
    if (fd < 0) return 0;
    int avail = 0;
    if (ioctl(fd, FIONREAD, &avail) != 0) return 0;
    return std::max(avail, 0);
}

// Gives standard output a descriptor again when it has none, so that a capture
// has something to save and put back.
bool attachStdout()
{
    const int out = fileno(stdout);
    if (out < 0) return std::freopen(NULL_DEVICE, "w", stdout) != nullptr && fileno(stdout) >= 0;
    if (fcntl(out, F_GETFD) != -1) return true;
    const int null = ::open(NULL_DEVICE, O_WRONLY);
    if (null < 0) return false;
    if (null == out) return true;
    const bool done = dup2(null, out) >= 0;
    ::close(null);
    return done;
}

} // namespace

StdCapture::StdCapture()
    : pipe{-1, -1}, savedFd(-1), capturing(false), maxChunk(0), buf(READ_SIZE + 1, '\0'),
      ok(false), total(0)
{
    if (!attachStdout()) {
        error = "stdout has no file descriptor and could not be attached to NUL";
        return;
    }
    // Every write of the C library must reach the descriptor at once.
    std::setvbuf(stdout, nullptr, _IONBF, 0);

    // Close-on-exec: programs started by us or the engine must not hold the pipe
    // open (or its saved descriptor) after the capture ends.
    if (pipe2(pipe, O_CLOEXEC) != 0) {
        pipe[0] = pipe[1] = -1;
        error = "the capture pipe could not be created";
        return;
    }
    if (fcntl(pipe[0], F_GETPIPE_SZ) != PIPE_SIZE) fcntl(pipe[0], F_SETPIPE_SZ, PIPE_SIZE);
    // Reads must never wait, even if the byte count raced with another reader.
    fcntl(pipe[0], F_SETFL, fcntl(pipe[0], F_GETFL) | O_NONBLOCK);

    savedFd = fcntl(fileno(stdout), F_DUPFD_CLOEXEC, 0);
    if (savedFd < 0) {
        savedFd = -1;
        error = describe("stdout could not be duplicated");
        return;
    }
    ok = true;
}

StdCapture::~StdCapture()
{
    notifyCaptureState(false);
    // Never leave standard output on a pipe that is about to lose its reader:
    // the next write would kill the process.
    if (capturing && savedFd >= 0) {
        std::fflush(stdout);
        dup2(savedFd, fileno(stdout));
    }
    if (savedFd >= 0) ::close(savedFd);
    if (pipe[0] >= 0) ::close(pipe[0]);
    if (pipe[1] >= 0) ::close(pipe[1]);
}

int StdCapture::readPipe()
{
    if (bytesWaiting(pipe[0]) == 0) return 0;
    for (int interrupted = 0; interrupted < MAX_INTERRUPTS; ++interrupted) {
        const ssize_t n = ::read(pipe[0], buf.data(), READ_SIZE);
        if (n >= 0) return int(n);
        if (errno != EINTR) return 0;
    }
    return 0;
}

void StdCapture::beginCapture()
{
    if (capturing) endCapture();
    if (isStdoutSilenced()) restoreStdout();
    if (pipe[1] < 0) return;
    // Without a saved descriptor standard output could never be put back:
    // refuse rather than lose it for good (the diagnostic is in `error`).
    if (savedFd < 0) return;

    std::fflush(stdout);
    if (dup2(pipe[1], fileno(stdout)) < 0) {
        ok = false;
        error = describe("stdout could not be redirected into the capture pipe");
        return;
    }
    capturing = true;
    maxChunk = 0;
    total = 0;
    notifyCaptureState(true);
    verifyCapture();
}

void StdCapture::verifyCapture()
{
    if (!ok || !capturing) return;
    static const std::string marker = "__VGUI_CAPTURE_TEST__\n";
    std::printf("%s", marker.c_str());
    std::fflush(stdout);

    std::string got;
    for (int i = 0; i < MAX_POLLS; ++i) {
        const int n = readPipe();
        if (n > 0) got.append(buf.data(), size_t(n));
        if (got.size() >= marker.size()) break;
        sleepOneMs();
    }
    if (got == marker) return;
    ok = false;
    error = describe(got.empty() ? "the test marker did not come back out of the capture pipe"
                                 : "the capture pipe returned something other than the test marker");
}

std::string StdCapture::getChunk()
{
    if (!capturing) return {};
    std::string chunk;
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        const auto spent = std::chrono::steady_clock::now() - start;
        if (chunk.size() >= DRAIN_BYTES || spent >= DRAIN_TIME) break;
        const int n = readPipe();
        if (n <= 0) {
            // Nothing came at all: the engine is not printing now. Otherwise it prints
            // in small writes and the pipe is empty between two of them: wait a little
            // for the next one, and stop once it stays quiet.
            if (chunk.empty()) break;
            pollfd readable{pipe[0], POLLIN, 0};
            if (::poll(&readable, 1, 1) <= 0) break;
            continue;
        }
        total += std::uint64_t(n);
        // How full the pipe got: the writer waits when a read finds it full.
        maxChunk = std::max(maxChunk, n);
        chunk.append(buf.data(), size_t(n));
    }
    return chunk;
}

double StdCapture::getBufferUse() const
{
    return double(maxChunk) / 65536.0;
}

std::string StdCapture::probeRunEnd()
{
    if (!capturing || !ok) return {};
    static const std::string marker = "__VGUI_CAPTURE_TEST__\n";
    std::printf("%s", marker.c_str());
    std::fflush(stdout);

    std::string got;
    size_t at = std::string::npos;
    for (int i = 0; i < MAX_POLLS; ++i) {
        const int n = readPipe();
        if (n > 0) got.append(buf.data(), size_t(n));
        at = got.find(marker);
        if (at != std::string::npos) break;
        sleepOneMs();
    }
    if (at == std::string::npos) {
        pending = got;
        return describe("stdout no longer feeds the capture pipe: a marker written at the end of "
                        "the run did not come back");
    }
    pending = got.substr(0, at) + got.substr(at + marker.size());
    return describe("the capture stayed intact for the whole run -- a marker written at its end "
                    "came back -- so the library's output went elsewhere");
}

bool StdCapture::endCapture()
{
    if (!capturing) return false;
    notifyCaptureState(false);
    std::fflush(stdout);
    if (savedFd >= 0) dup2(savedFd, fileno(stdout));
    capture = std::move(pending);
    pending.clear();

    int interrupted = 0;
    while (bytesWaiting(pipe[0]) > 0) {
        const ssize_t n = ::read(pipe[0], buf.data(), READ_SIZE);
        if (n > 0) {
            capture.append(buf.data(), size_t(n));
            if (n < READ_SIZE) break;
            continue;
        }
        if (n == 0) break;
        if (errno != EINTR || ++interrupted >= MAX_INTERRUPTS) break;
    }
    capturing = false;
    return true;
}

std::string StdCapture::getCapture()
{
    const size_t last = capture.find_last_not_of("\r\n");
    if (last == std::string::npos) return capture;
    return capture.substr(0, last + 1);
}

std::string StdCapture::describe(const char *reason) const
{
    char tail[128];
    std::snprintf(tail, sizeof tail, " (stdout fd %d, pipe %d/%d, saved %d)", fileno(stdout),
                  pipe[0], pipe[1], savedFd);
    return std::string(reason) + tail;
}
