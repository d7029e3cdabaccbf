/*
 * Runs one engine command on a helper thread while this thread drains the capture every
 * millisecond. After the command ends, it takes the remainder and returns all captured bytes.
 */
#include "engine/commandoutput.h"

#include "engine/stdcapture.h"
#include "engine/varnokwrapper.h"

#include <chrono>
#include <future>
#include <string>

QByteArray capturedCommandOutput(VarnokWrapper &wrapper, StdCapture &capture, const QString &command)
{
    capture.beginCapture();
    std::string text;
    auto done = std::async(std::launch::async, [&wrapper, &command]() { wrapper.command(command); });
    while (done.wait_for(std::chrono::milliseconds(1)) != std::future_status::ready) text += capture.getChunk();
    text += capture.getChunk();
    capture.endCapture();
    text += capture.getCapture();
    return QByteArray::fromStdString(text);
}
