/*
 * Keeps one run's engine and input, set by setupRun in the calling thread before start, and feeds
 * them to the engine on the thread in run(), signalling resultReady at the end.
 */
#include "engine/varnokrunner.h"

#include "engine/varnokwrapper.h"

#include <QString>

#include <cstring>

namespace {

// The text up to its first NUL byte, as the engine would see it.
QString fromUtf8Z(const std::string &s)
{
    return QString::fromUtf8(s.c_str(), qsizetype(std::strlen(s.c_str())));
}

} // namespace

VarnokRunner::VarnokRunner(QObject *parent) : QThread(parent) {}

void VarnokRunner::setupRun(VarnokWrapper *wrapper, std::string input, std::string file,
                            bool clear)
{
    this->wrapper = wrapper;
    this->input = std::move(input);
    this->file = std::move(file);
    if (clear && this->wrapper) this->wrapper->command("clear");
}

void VarnokRunner::run()
{
    if (wrapper) {
        // A non-empty input wins over the file; with neither, the run only signals.
        if (!input.empty())
            wrapper->commandsString(fromUtf8Z(input));
        else if (!file.empty())
            wrapper->file(fromUtf8Z(file));
    }
    emit resultReady();
}
