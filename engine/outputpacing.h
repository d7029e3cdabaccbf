// How a run's captured output reaches the output view: a tick takes at most a bound of
// it, so that a flood never keeps the window from its user for long, and says whether
// more waited behind that, so that the next tick can come at once; a run's end first
// takes a backlog a tick at a time, then hands on the rest of the ended capture in
// pieces of at most the bound, in order. The main window and the benchmarks both pace
// through this.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

class StdCapture;

struct OutputTake {
    std::string bytes;
    // Output captured behind these bytes and not yet taken.
    std::size_t following = 0;
    // The bound cut the take while more output waited: the next take should come at once.
    bool moreWaits = false;
};

class OutputPacing
{
public:
    // The most output one take hands the view.
    static constexpr std::size_t defaultBound = std::size_t(512) << 10;

    explicit OutputPacing(StdCapture &capture, std::size_t bound = defaultBound);

    std::size_t bound() const { return maxBytes; }
    // One tick's part of the captured output; empty when nothing waits.
    OutputTake take();
    // At a run's end, before its capture ends: more waits than one take. The end then
    // takes a part and comes back, so that the user's events come in between.
    bool backlog() const;
    // After the capture ended: what it held last, in order, handed to `sink` in
    // pieces of at most the bound.
    template <class Sink> void drainEnded(Sink &&sink) const
    {
        const std::string rest = endedRest();
        for (std::size_t at = 0; at < rest.size(); at += maxBytes)
            sink(std::string_view(rest).substr(at, maxBytes));
    }

private:
    std::string endedRest() const;

    StdCapture &capture;
    std::size_t maxBytes;
};
