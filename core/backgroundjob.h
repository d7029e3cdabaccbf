// Long computations (post-processing, reading large data files) run on a thread of
// their own, so the windows keep repainting and a job that takes a while can be cancelled.
#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

// How long a job runs before its progress dialog appears.
constexpr int JOB_DIALOG_DELAY_MS = 200;

// Runs `work` on a new thread and returns when it is done. Meanwhile the event loop runs
// with user input held back; once the job has taken JOB_DIALOG_DELAY_MS, a progress
// dialog modal to `parent` offers Cancel. False when the user cancelled or `parent` was
// destroyed meanwhile: the job then finishes unseen and its result is dropped, so `work`
// must own everything it touches.
bool runJobWithProgress(QWidget *parent, const QString &label, std::function<void()> work);

// The result of `job`, or nothing when cancelled (see runJobWithProgress).
template<class T>
std::optional<T> runOffGuiThread(QWidget *parent, const QString &label, std::function<T()> job)
{
    auto slot = std::make_shared<std::optional<T>>();
    if (!runJobWithProgress(parent, label, [slot, job = std::move(job)]() { *slot = job(); }))
        return std::nullopt;
    return std::move(*slot);
}
