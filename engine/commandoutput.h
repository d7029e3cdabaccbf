// What the engine prints in answer to one command, taken through the standard-output
// capture. This is the one way the front end reads such an answer.
#pragma once

#include <QByteArray>
#include <QString>

class StdCapture;
class VarnokWrapper;

// Runs `command` on a helper thread while this thread empties the capture pipe, so an
// answer larger than the pipe neither stalls the engine (and the caller with it) nor
// is cut short. Returns every byte printed during the command.
QByteArray capturedCommandOutput(VarnokWrapper &wrapper, StdCapture &capture, const QString &command);
