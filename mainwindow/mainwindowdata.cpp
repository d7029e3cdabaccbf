/*
 * Provides texts the main window shares, kept as function-local statics that are built once on
 * first call and returned by reference, plus two start-up helpers. One passes an HTTPS proxy to
 * the engine as a command; the other deletes files named after the engine libraries in the
 * application's configuration folder, sparing the one named in the plugin-path setting.
 */
#include "mainwindow/mainwindowdata.h"

#include "core/constants.h"
#include "engine/varnokwrapper.h"
#include "mainwindow/mainwindowlogic.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

const QString &citeMe()
{
    static const QString text = QStringLiteral(
        "# When using VARNOK-GUI in your project, please cite: https://varnok-gui.example/cite\n");
    return text;
}

const QString &bannerStyle()
{
    static const QString style = QStringLiteral(
        "CodeEditor {background-position: center center; padding: 0px; background-repeat: "
        "no-repeat; background-image: url(:/icons/varnok-gui-banner.png);}");
    return style;
}

void applyProxySetting(VarnokWrapper &wrapper, QSettings &settings)
{
    // The environment variable wins; the stored setting is read only when it is empty or unset.
    QString proxy = QString::fromLocal8Bit(qgetenv("https_proxy"));
    if (proxy.isEmpty()) proxy = settingString(settings, Keys::HTTPS_PROXY);
    // Nothing is sent without a proxy; otherwise it goes to the engine as one command.
    if (!proxy.isEmpty()) wrapper.command("shell putenv https_proxy=" + proxy);
}

void purgeLibraryLeftovers()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty()) return;
    QSettings settings;
    const QString keepSetting = settingString(settings, Keys::PLUGIN_PATH);
    // Canonical paths make the comparison hold through links and relative paths; an empty setting
    // or a missing file leaves kept empty, and then no file is spared.
    const QString kept = keepSetting.isEmpty() ? QString() : QFileInfo(keepSetting).canonicalFilePath();
    const QDir dir(folder);
    for (const QString &name : {Cfg::VARNOK_LIB_MACOS, Cfg::VARNOK_LIB_WINDOWS, Cfg::VARNOK_LIB_LINUX}) {
        // The "?*" pattern needs at least one character after the library name, so only longer
        // names such as copies match and the bare name is never removed; hidden files are
        // included.
        const QStringList stale = dir.entryList({name + "?*"}, QDir::Files | QDir::Hidden, QDir::Unsorted);
        for (const QString &file : stale) {
            const QString path = dir.filePath(file);
            if (!kept.isEmpty() && QFileInfo(path).canonicalFilePath() == kept) continue;
            QFile::remove(path);
        }
    }
}
