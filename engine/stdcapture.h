// Diverts the process's standard output into a pipe while the engine runs, so the
// GUI thread can read it in non-blocking chunks; checks itself with marker lines.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class StdCapture
{
public:
    StdCapture();
    ~StdCapture();
    StdCapture(const StdCapture &) = delete;
    StdCapture &operator=(const StdCapture &) = delete;

    void beginCapture();
    // The bytes waiting in the pipe, read until it is empty or a few milliseconds have
    // passed (a writer may keep it full); never blocks on an empty pipe.
    std::string getChunk();
    double getBufferUse() const;
    // End-of-run diagnosis for a run that produced no captured bytes.
    std::string probeRunEnd();
    bool endCapture();
    std::string getCapture();
    // One poll without bookkeeping: bytes read into the buffer, 0 when none.
    int readPipe();

private:
    void verifyCapture();
    std::string describe(const char *reason) const;

    int pipe[2];
    int savedFd;
    bool capturing;
    std::string capture;
    int maxChunk;
    std::vector<char> buf;

public:
    // read directly by the owners
    bool ok;
    std::string error;
    std::uint64_t total;

private:
    std::string pending;
};
