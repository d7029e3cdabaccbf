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
    // Everything captured since the last call, with what waits in the pipe right now
    // (at most one pipe-full of that, as a writer may keep it full); never blocks on
    // an empty pipe.
    std::string getChunk();
    // The share (0..1) of the capture's time so far that the reader was held at its
    // limit, the time in which the engine could not write on.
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
    // Reads what waits in the pipe into `held`, at most `limit` bytes; the caller
    // holds `lock`.
    std::size_t drainInto(std::size_t limit);

    int pipe[2];
    int savedFd;
    bool capturing;
    std::string capture;
    std::vector<char> buf;

    // Shared with the reader thread, under `lock`.
    mutable std::mutex lock;
    std::condition_variable taken;
    std::string held;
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
