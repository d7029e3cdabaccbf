#include "core/backgroundjob.h"

#include <QEventLoop>
#include <QPointer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <QWidget>

bool runJobWithProgress(QWidget *parent, const QString &label, std::function<void()> work)
{
    QPointer<QWidget> guard(parent);
    QEventLoop loop;
    bool finished = false;
    QThread *thread = QThread::create(std::move(work));
    // A cancelled job outlives this call: the thread deletes itself when it ends, and the
    // connection to the loop goes with the loop.
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    QObject::connect(thread, &QThread::finished, &loop, [&finished, &loop]() {
        finished = true;
        loop.quit();
    });
    if (parent) QObject::connect(parent, &QObject::destroyed, &loop, &QEventLoop::quit);
    thread->start();

    QTimer delay;
    delay.setSingleShot(true);
    QObject::connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
    delay.start(JOB_DIALOG_DELAY_MS);
    // Short jobs end here; clicks and keys wait for them instead of starting another.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    delay.stop();
    const auto parentGone = [&]() { return parent && !guard; };
    if (finished || parentGone()) return finished && !parentGone();

    QPointer<QProgressDialog> dialog = new QProgressDialog(label, QStringLiteral("Cancel"), 0, 0, parent);
    dialog->setWindowTitle(QStringLiteral("Please wait"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAutoClose(false);
    dialog->setAutoReset(false);
    dialog->setMinimumDuration(0);
    bool cancelled = false;
    const auto cancel = [&cancelled, &loop]() {
        cancelled = true;
        loop.quit();
    };
    // The Cancel button and closing the window say canceled; Escape only rejects.
    QObject::connect(dialog, &QProgressDialog::canceled, &loop, cancel);
    QObject::connect(dialog, &QDialog::rejected, &loop, cancel);
    dialog->show();
    loop.exec();
    delete dialog; // null when it went with its parent
    return finished && !cancelled && !parentGone();
}
