// Diverts the process's standard output into a pipe while the engine runs; checks
// itself with marker lines. During a capture a reader thread drains the pipe as the
// output comes into a buffer that the GUI thread takes whole, so the engine never
// waits for the GUI thread's next tick. Only when that buffer is not taken for long
// (it holds `holdLimit` bytes) does the reader stop and the engine wait; so whoever
// waits for the engine to end keeps taking the buffer meanwhile.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class StdCapture
{
public:
    explicit StdCapture(std::size_t holdLimit = std::size_t(32) << 20);
    ~StdCapture();
    StdCapture(const StdCapture &) = delete;
    StdCapture &operator=(const StdCapture &) = delete;

    void beginCapture();
    // What was captured since the last call, with what waits in the pipe right now
    // (at most one pipe-full of that, as a writer may keep it full), up to `maxBytes`:
    // the rest waits for the next call. Never blocks on an empty pipe. The bytes may
    // end inside a character that the next call's bytes continue.
    std::string getChunk(std::size_t maxBytes = SIZE_MAX);
    // Bytes captured and not yet taken, with those waiting in the pipe.
    std::size_t waitingBytes() const;
    // The share (0..1) of the capture's time so far in which the buffer was full: it
    // held `holdLimit` bytes not yet taken, and the reader stopped, so that the engine
    // could write on only into what room the pipe had left. The buffer never holds
    // more than its limit, so the figure follows what was written and taken, not how
    // the threads happened to run.
    double getBufferUse() const;
    // End-of-run diagnosis for a run that produced no captured bytes.
    std::string probeRunEnd();
    bool endCapture();
    std::string getCapture();
    // One poll without bookkeeping: bytes read into the buffer, 0 when none.
    int readPipe();

private:
    using Clock = std::chrono::steady_clock;
    void verifyCapture();
    std::string describe(const char *reason) const;
    void startReader();
    // Stops the reader thread; what it gathered stays in `held`.
    void stopReader();
    void readerLoop();
    // Reads what waits in the pipe into `held`, at most `limit` bytes (no read asks
    // for more than is left of them); the caller holds `lock`.
    std::size_t drainInto(std::size_t limit);
    // Bytes of `held` not yet taken, and taking up to `maxBytes` of them; the caller
    // holds `lock`.
    std::size_t heldBytes() const { return heldSize; }
    std::string takeHeld(std::size_t maxBytes);

    int pipe[2];
    int savedFd;
    bool capturing;
    std::string capture;
    std::vector<char> buf;

    // Shared with the reader thread, under `lock`.
    mutable std::mutex lock;
    std::condition_variable taken;
    // What the reader gathered, in blocks, so that a part can be taken without moving
    // the rest; the first `heldFrom` bytes of the first block were taken already.
    std::deque<std::string> held;
    std::size_t heldFrom = 0;
    std::size_t heldSize = 0;
    bool stopping = false;
    bool holding = false;
    Clock::time_point captureStart;
    Clock::time_point captureEnd;
    Clock::time_point holdStart;
    Clock::duration heldFor{};

    std::size_t holdLimit;
    int pipeSize = 0;
    int wakeFd = -1;
    std::thread reader;

public:
    // read directly by the owners
    bool ok;
    std::string error;
    std::uint64_t total;

private:
    std::string pending;
};
