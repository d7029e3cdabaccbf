#include "engine/outputpacing.h"

#include "engine/stdcapture.h"

#include <algorithm>

OutputPacing::OutputPacing(StdCapture &capture, std::size_t bound)
    : capture(capture), maxBytes(std::max<std::size_t>(1, bound))
{}

OutputTake OutputPacing::take()
{
    OutputTake out;
    out.bytes = capture.getChunk(maxBytes);
    if (out.bytes.empty()) return out;
    out.following = capture.waitingBytes();
    // A take short of the bound had everything that waited when it was made: what came
    // since is the next tick's, at the usual pace.
    out.moreWaits = out.bytes.size() == maxBytes && out.following > 0;
    return out;
}

bool OutputPacing::backlog() const
{
    return capture.waitingBytes() > maxBytes;
}

std::string OutputPacing::endedRest() const
{
    return capture.getCapture();
}
