/*
 * Replaces the running process with a new start of the same program. Owners register cleanups in
 * one shared list. relaunchApplication runs these cleanups in order, syncs the settings and calls
 * the exec seam with a null-terminated argument vector. relaunchOrExit shows its error box only
 * when that call came back.
 */
#include "core/relaunch.h"

#include "core/messages.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>
#include <QSettings>
#include <QStringList>

#include <cstdlib>
#include <unistd.h>

RelaunchExecFunc relaunchExec = [](const char *path, char *const argv[]) {
    return ::execv(path, argv);
};
RelaunchExitFunc relaunchExit = [](int status) { std::exit(status); };

namespace {

QList<QPair<const void *, std::function<void()>>> &relaunchCleanups()
{
    // Function-local, so the list exists at the first registration whatever the order of static
    // start-up.
    static QList<QPair<const void *, std::function<void()>>> cleanups;
    return cleanups;
}

} // namespace

void setRelaunchCleanup(const void *owner, std::function<void()> cleanup)
{
    auto &cleanups = relaunchCleanups();
    // At most one entry per owner: a new registration replaces the old one.
    cleanups.removeIf([owner](const auto &entry) { return entry.first == owner; });
    if (cleanup) cleanups.append({owner, std::move(cleanup)});
}

void relaunchApplication(const QString &inputFile)
{
    for (const auto &entry : relaunchCleanups()) entry.second();
    // Pending writes must reach the store now, because a successful exec runs no destructors.
    QSettings().sync();
    const QByteArray path = QCoreApplication::applicationFilePath().toUtf8();
    const QStringList args = QCoreApplication::arguments();
    const QByteArray argv0 = args.isEmpty() ? path : args.first().toLocal8Bit();
    // The new process starts without options; an absolute input path cannot be taken
    // for one.
    const QByteArray file = QFile::encodeName(QFileInfo(inputFile).absoluteFilePath());
    // With no input file the second slot stays null and ends the vector right after argv0.
    char *argv[] = {const_cast<char *>(argv0.constData()), nullptr, nullptr};
    if (!inputFile.isEmpty()) argv[1] = const_cast<char *>(file.constData());
    relaunchExec(path.constData(), argv);
}

void relaunchOrExit(QWidget *parent, const QString &inputFile)
{
    relaunchApplication(inputFile);
    critical(parent, "VARNOK-GUI Error", "Relaunching VARNOK-GUI failed.",
             "The changed settings have been saved and take effect when VARNOK-GUI is started "
             "again. Click on 'Close' to exit.");
    relaunchExit(1);
}
