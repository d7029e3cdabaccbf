// The about box, the hand-off to the preferences dialog and the reset of all settings.
#include "mainwindow/varnokgui.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/settings.h"
#include "core/version.h"
#include "core/windowhelpers.h"
#include "editor/codeeditor.h"
#include "engine/enginesetup.h"
#include "engine/enginetasks.h"
#include "engine/stdcapture.h"
#include "mainwindow/aboutdialog.h"
#include "mainwindow/startstate.h"
#include "preferences/preferences.h"
#include "snapshot/imageviewer.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QSettings>
#include <QStandardPaths>

QString VarnokGui::aboutVersionText() const
{
    QString text = "<b>This is VARNOK-GUI version " VARNOK_GUI_VERSION "</b>\n";
    text += "<ul><li> with Qt version " QT_VERSION_STR "</li>\n";
    text += isLightTheme() ? "<li>with light theme</li>\n" : "<li>with dark theme</li>\n";
    text += dockedLayout() ? "<li>with combined main window layout</li>\n"
                           : "<li>with individual windows layout</li>\n";
    text += "</ul>\nVARNOK library linked to executable";
    return text;
}

void VarnokGui::about()
{
    const QString version = aboutVersionText();
    QString clip = version + "\n\n";
    AboutTexts texts{"VARNOK is currently running. VARNOK config info not available.\n", QString()};
    if (!runInProgress()) {
        startVarnok();
        texts = readEngineConfig(wrapper, *capture);
    }
    texts.info += citeMe();
    clip += texts.info + texts.config;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->setText(clip, QClipboard::Clipboard);
    const int width = QFontMetrics(QApplication::font()).boundingRect(QRect(), Qt::TextSingleLine, citeMe()).width();
    AboutDialog dialog(version.trimmed(), texts.info.trimmed(), texts.config.trimmed(), width, this);
    dialog.exec();
}

void VarnokGui::preferences()
{
    QSettings before;
    const int oldThreads = settingInt(before, Keys::NTHREADS, 1);
    const int oldAccel = settingInt(before, Keys::ACCELERATOR, 0);
    const bool oldEcho = settingBool(before, Keys::ECHO, false);
    const bool oldCite = settingBool(before, Keys::CITE, false);
    const int oldPrec = settingInt(before, Keys::INTELPREC, 1);
    const bool oldNeigh = settingBool(before, Keys::GPUNEIGH, true);
    const bool oldPairOnly = settingBool(before, Keys::GPUPAIRONLY, false);

    Preferences dialog(&wrapper, this, nullptr);
    dialog.setFont(font());
    dialog.setObjectName("preferences");
    if (dialog.exec() != QDialog::Accepted) return;

    QSettings after;
    const int newThreads = settingInt(after, Keys::NTHREADS, nthreads);
    const int newAccel = settingInt(after, Keys::ACCELERATOR, 0);
    const int newPrec = settingInt(after, Keys::INTELPREC, 1);
    bool restart = newThreads != oldThreads || newAccel != oldAccel || newPrec != oldPrec;
    if (!restart)
        restart = settingBool(after, Keys::ECHO, false) != oldEcho
                  || settingBool(after, Keys::CITE, false) != oldCite
                  || settingBool(after, Keys::GPUNEIGH, true) != oldNeigh
                  || settingBool(after, Keys::GPUPAIRONLY, false) != oldPairOnly;
    if (restart) {
        abortRun();
        closeVarnokInstance();
        nthreads = (newAccel == 0 || newAccel == 1 || newThreads <= 0) ? 1 : newThreads;
        setOmpThreadCount(nthreads);
    }
    if (imageWindow && engineOpen() && !runInProgress() && wrapper.extractSetting("box_exist") != 0)
        imageWindow->createImage();
    after.beginGroup(Keys::GROUP_REFORMAT);
    editor->reformatOnReturn = settingBool(after, Keys::RETURN, false);
    editor->automaticCompletion = settingBool(after, Keys::AUTOMATIC, true);
}

void VarnokGui::defaults()
{
    QSettings settings;
    settings.clear();
    settings.sync();
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (folder.isEmpty()) return;
    for (const QString &name : {Cfg::VARNOK_LIB_MACOS, Cfg::VARNOK_LIB_WINDOWS, Cfg::VARNOK_LIB_LINUX}) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path) && !QFile::remove(path)) renameToBackup(path);
    }
    purgeLibraryLeftovers();
}
