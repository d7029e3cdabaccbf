// The about box, the hand-off to the preferences dialog and the reset of all settings.
#include "mainwindow/varnokgui.h"

#include "core/constants.h"
#include "core/fileutils.h"
#include "core/layoutmode.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "core/theme.h"
#include "core/version.h"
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
    Preferences dialog(&wrapper, this, nullptr);
    dialog.setFont(font());
    dialog.setObjectName("preferences");
    // A new layout relaunches the program: nothing the user has open may be lost, and
    // the buffer's file comes back in the new program.
    dialog.setRelaunchQuestions([this] {
        RelaunchAnswer answer;
        answer.ok = readyToLeave("Do you want to stop the run and relaunch?",
                                 "Do you want to save the file before relaunching?");
        answer.inputFile = currentFilePath();
        return answer;
    });
    if (dialog.exec() != QDialog::Accepted) return;

    QSettings after;
    // A thread count the dialog did not store keeps the instance's count; the one thread
    // of None or Opt was never the user's count, so a fresh start's stands in for it.
    const int keptThreads = acceleratorIsThreaded(engineStart.accelerator) ? engineStart.threads
                                                                           : fallbackThreadCount();
    const EngineStart chosen = readEngineStart(after, keptThreads);
    if (chosen != engineStart) {
        abortRun();
        closeVarnokInstance();
        engineStart = chosen;
        setOmpThreadCount(engineStart.threads);
    }
    if (imageWindow && hasSystemState()) imageWindow->createImage();
    editor->reformatOnReturn = readSetting(after, Decl::RETURN);
    editor->automaticCompletion = readSetting(after, Decl::AUTOMATIC);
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
