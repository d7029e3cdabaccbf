// Keeps unwanted output away from the user: the process's standard output can be
// pointed at the null device around engine commands, and toolkit messages can be
// collected instead of printed.
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Nesting requests; ignored while a capture redirects standard output.
void silenceStdout();
void restoreStdout();
bool isStdoutSilenced();
// Told by the standard-output capture when it starts and ends.
void notifyCaptureState(bool active);

// Standard output silenced while it lives; it comes back on every exit.
class ScopedStdoutSilencer
{
public:
    ScopedStdoutSilencer() { silenceStdout(); }
    ~ScopedStdoutSilencer() { restoreStdout(); }
    ScopedStdoutSilencer(const ScopedStdoutSilencer &) = delete;
    ScopedStdoutSilencer &operator=(const ScopedStdoutSilencer &) = delete;
};

// While it lives, debug, warning and info messages of the toolkit are collected;
// critical and fatal ones still reach the handler installed before. Only messages of
// the thread that made it are collected: those of other threads go on to the handler
// installed before, unless they have a silencer of their own. Silencers may live in
// several threads at once and end in any order.
class QtMessageSilencer
{
public:
    QtMessageSilencer();
    ~QtMessageSilencer();
    QtMessageSilencer(const QtMessageSilencer &) = delete;
    QtMessageSilencer &operator=(const QtMessageSilencer &) = delete;

    QString messages() const;
    static void collect(QtMsgType type, const QMessageLogContext &context, const QString &message);

private:
    QtMessageSilencer *previous;
    QStringList collected;
    static thread_local QtMessageSilencer *active;
};
