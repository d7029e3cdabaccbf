// Runs one engine input (a commands text or a file) on its own thread.
#pragma once

#include <QThread>

#include <string>

class VarnokWrapper;

class VarnokRunner : public QThread
{
    Q_OBJECT
public:
    explicit VarnokRunner(QObject *parent = nullptr);

    // Stores what to run; with `clear` the engine is cleared at once, in the
    // calling thread, so the run starts from an empty system.
    void setupRun(VarnokWrapper *wrapper, std::string input, std::string file, bool clear);

signals:
    // Emitted once at the end of every run, whatever the engine did.
    void resultReady();

protected:
    void run() override;

private:
    VarnokWrapper *wrapper = nullptr;
    std::string input;
    std::string file;
};
