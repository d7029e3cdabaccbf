#include "engine/stdcapture.h"

#include "core/outputsilencer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace {

// The pipe is made larger where the system allows, so that the engine can write on
// while the reader gathers several of its writes in one wake-up.
constexpr int PIPE_SIZE = 65536;
constexpr int LARGE_PIPE_SIZE = 1 << 20;
constexpr int READ_SIZE = 65536;
// The blocks of what the reader holds: several reads each.
constexpr std::size_t HELD_BLOCK = std::size_t(1) << 20;
constexpr int MAX_POLLS = 100;
constexpr int MAX_INTERRUPTS = 100;
// After a small read the reader naps this long: one wake-up per engine write would cost
// the engine more than the copy itself. Half a pipe-full or more is read again at once.
constexpr auto READER_NAP = std::chrono::microseconds(500);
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

StdCapture::StdCapture(std::size_t holdLimit)
    : pipe{-1, -1}, savedFd(-1), capturing(false), buf(READ_SIZE + 1, '\0'),
      holdLimit(std::max<std::size_t>(holdLimit, READ_SIZE)), ok(false), total(0)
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
    pipeSize = fcntl(pipe[0], F_SETPIPE_SZ, LARGE_PIPE_SIZE);
    if (pipeSize < PIPE_SIZE) pipeSize = fcntl(pipe[0], F_SETPIPE_SZ, PIPE_SIZE);
    if (pipeSize < PIPE_SIZE) pipeSize = std::max(fcntl(pipe[0], F_GETPIPE_SZ), 4096);
    // Reads must never wait, even if the byte count raced with another reader.
    fcntl(pipe[0], F_SETFL, fcntl(pipe[0], F_GETFL) | O_NONBLOCK);
    savedFd = fcntl(fileno(stdout), F_DUPFD_CLOEXEC, 0);
    if (savedFd < 0) {
        savedFd = -1;
        error = describe("stdout could not be duplicated");
        return;
    }
    // Wakes the reader thread when a capture ends. Without it there is no reader, and
    // each call of getChunk reads what waits.
    wakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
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
    stopReader();
    if (wakeFd >= 0) ::close(wakeFd);
    if (savedFd >= 0) ::close(savedFd);
    if (pipe[0] >= 0) ::close(pipe[0]);
    if (pipe[1] >= 0) ::close(pipe[1]);
}

int StdCapture::readPipe()
{
    const std::lock_guard<std::mutex> guard(lock);
    if (bytesWaiting(pipe[0]) == 0) return 0;
    for (int interrupted = 0; interrupted < MAX_INTERRUPTS; ++interrupted) {
        const ssize_t n = ::read(pipe[0], buf.data(), READ_SIZE);
        if (n >= 0) return int(n);
        if (errno != EINTR) return 0;
    }
    return 0;
}

std::size_t StdCapture::drainInto(std::size_t limit)
{
    std::size_t got = 0;
    int interrupted = 0;
    while (got < limit) {
        // Never more than the room left: bytes past the limit stay in the pipe, so that
        // the reader holds at its limit whenever the output got there.
        const std::size_t want = std::min<std::size_t>(READ_SIZE, limit - got);
        const ssize_t n = ::read(pipe[0], buf.data(), want);
        if (n > 0) {
            if (held.empty() || held.back().size() + size_t(n) > HELD_BLOCK) {
                held.emplace_back();
                held.back().reserve(HELD_BLOCK);
            }
            held.back().append(buf.data(), size_t(n));
            heldSize += size_t(n);
            got += size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR && ++interrupted < MAX_INTERRUPTS) continue;
        break; // empty (EAGAIN), closed or failed
    }
    return got;
}

void StdCapture::startReader()
{
    if (reader.joinable() || wakeFd < 0 || pipe[0] < 0) return;
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = false;
        holding = false;
        heldFor = Clock::duration::zero();
        captureStart = Clock::now();
    }
    reader = std::thread([this] { readerLoop(); });
}

void StdCapture::stopReader()
{
    if (!reader.joinable()) return;
    {
        const std::lock_guard<std::mutex> guard(lock);
        stopping = true;
    }
    taken.notify_all();
    const std::uint64_t one = 1;
    while (::write(wakeFd, &one, sizeof one) < 0 && errno == EINTR) {}
    reader.join();
    std::uint64_t count = 0;
    while (::read(wakeFd, &count, sizeof count) < 0 && errno == EINTR) {}
    const std::lock_guard<std::mutex> guard(lock);
    if (holding) heldFor += Clock::now() - holdStart;
    holding = false;
}

void StdCapture::readerLoop()
{
    for (;;) {
        {
            std::unique_lock<std::mutex> guard(lock);
            if (stopping) return;
            // Checked before waiting for more output too: the read that filled the
            // buffer may have emptied the pipe, and the hold must not wait for the next
            // write to begin.
            if (heldBytes() >= holdLimit) {
                // The GUI thread has not taken the buffer for long: stop reading, and
                // the engine waits once the pipe is full. That time is the figure.
                holding = true;
                holdStart = Clock::now();
                taken.wait(guard, [this] { return stopping || heldBytes() < holdLimit; });
                heldFor += Clock::now() - holdStart;
                holding = false;
                if (stopping) return;
            }
        }
        pollfd fds[2] = {{pipe[0], POLLIN, 0}, {wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        std::size_t got = 0;
        {
            const std::lock_guard<std::mutex> guard(lock);
            if (stopping) return;
            got = drainInto(holdLimit - std::min(holdLimit, heldBytes()));
        }
        if (got < std::size_t(pipeSize) / 2) std::this_thread::sleep_for(READER_NAP);
    }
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
    total = 0;
    {
        const std::lock_guard<std::mutex> guard(lock);
        held.clear();
        heldFrom = 0;
        heldSize = 0;
        heldFor = Clock::duration::zero();
        captureStart = Clock::now();
    }
    notifyCaptureState(true);
    verifyCapture();
    startReader();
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

std::string StdCapture::takeHeld(std::size_t maxBytes)
{
    std::string chunk;
    chunk.reserve(std::min(maxBytes, heldSize));
    while (!held.empty() && chunk.size() < maxBytes) {
        const std::string &first = held.front();
        const std::size_t n = std::min(maxBytes - chunk.size(), first.size() - heldFrom);
        chunk.append(first, heldFrom, n);
        heldFrom += n;
        if (heldFrom == first.size()) {
            held.pop_front();
            heldFrom = 0;
        }
    }
    heldSize -= chunk.size();
    return chunk;
}

std::string StdCapture::getChunk(std::size_t maxBytes)
{
    if (!capturing) return {};
    std::string chunk;
    {
        const std::lock_guard<std::mutex> guard(lock);
        // What was written before this call is part of it, however far the reader got.
        // No more than this call takes, so that what stays held is within the limit.
        if (heldBytes() < maxBytes)
            drainInto(std::min(std::size_t(pipeSize), maxBytes - heldBytes()));
        chunk = takeHeld(maxBytes);
    }
    taken.notify_all();
    total += std::uint64_t(chunk.size());
    return chunk;
}

std::size_t StdCapture::waitingBytes() const
{
    const std::lock_guard<std::mutex> guard(lock);
    return heldBytes() + std::size_t(capturing ? bytesWaiting(pipe[0]) : 0);
}

double StdCapture::getBufferUse() const
{
    const std::lock_guard<std::mutex> guard(lock);
    // After the capture its figure stays as it was at the end.
    const Clock::time_point now = capturing ? Clock::now() : captureEnd;
    const Clock::duration spent = now - captureStart;
    if (spent <= Clock::duration::zero()) return 0.0;
    const Clock::duration waited = heldFor + (holding ? now - holdStart : Clock::duration::zero());
    return std::min(1.0, std::chrono::duration<double>(waited) / std::chrono::duration<double>(spent));
}

std::string StdCapture::probeRunEnd()
{
    if (!capturing || !ok) return {};
    stopReader();
    static const std::string marker = "__VGUI_CAPTURE_TEST__\n";
    std::printf("%s", marker.c_str());
    std::fflush(stdout);

    std::string got;
    {
        const std::lock_guard<std::mutex> guard(lock);
        got = takeHeld(SIZE_MAX);
    }
    size_t at = got.find(marker);
    for (int i = 0; i < MAX_POLLS && at == std::string::npos; ++i) {
        const int n = readPipe();
        if (n > 0) got.append(buf.data(), size_t(n));
        at = got.find(marker);
        if (at == std::string::npos) sleepOneMs();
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
    stopReader();
    capture = std::move(pending);
    pending.clear();
    {
        const std::lock_guard<std::mutex> guard(lock);
        captureEnd = Clock::now();
        capture += takeHeld(SIZE_MAX);
    }

    int interrupted = 0;
    while (bytesWaiting(pipe[0]) > 0) {
        const ssize_t n = ::read(pipe[0], buf.data(), READ_SIZE);
        if (n > 0) {
            capture.append(buf.data(), size_t(n));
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
