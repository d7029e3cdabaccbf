// The buffer and its file: New, Open, Save, autosave, recent files and quitting.
#include "mainwindow/varnokgui.h"

#include "core/atomicsavedialogs.h"
#include "core/constants.h"
#include "core/fileutils.h"
#include "core/messages.h"
#include "core/outputsilencer.h"
#include "core/settingdecls.h"
#include "core/settings.h"
#include "core/userfile.h"
#include "editor/codeeditor.h"
#include "editor/highlighter.h"
#include "editor/inputvariables.h"
#include "engine/varnokrunner.h"
#include "mainwindow/startstate.h"
#include "mainwindow/windowlayout.h"
#include "output/fileviewer.h"
#include "snapshot/imageviewer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QLabel>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSettings>
#include <QStatusBar>
#include <QTextStream>
#include <QtConcurrent/QtConcurrentRun>

#include <optional>

namespace {

const QString MODIFIED_MARK = QStringLiteral(" - *modified*");

// Far beyond any input script; loading more would stall the window for long.
constexpr qint64 MAX_INPUT_FILE_MB = 32;
constexpr qint64 MAX_INPUT_FILE_SIZE = MAX_INPUT_FILE_MB * 1024 * 1024;

// Why a path cannot become the buffer's file at all; empty when it can. Such a path
// is refused before anything changes, so that a later Save never replaces a folder
// or a large file by the start-up text, and the working directory always exists.
QString refusalReason(const QFileInfo &info)
{
    if (info.isDir()) return QStringLiteral("It is a folder, not a file.");
    if (!QFileInfo(info.absolutePath()).isDir())
        return QString("The folder %1 does not exist.").arg(info.absolutePath());
    // A FIFO would block the window in open(), a device would fill memory.
    if (info.exists()) {
        if (const QString problem = userFileProblem(info.absoluteFilePath()); !problem.isEmpty())
            return problem;
    }
    if (info.exists() && info.size() > MAX_INPUT_FILE_SIZE)
        return QString("The file is larger than %1 MB, too large for the editor.").arg(MAX_INPUT_FILE_MB);
    return {};
}

} // namespace

void VarnokGui::enterBannerState()
{
    editor->document()->setPlainText(citeMe());
    editor->document()->setModified(false);
    editor->setStyleSheet(bannerStyle());
}

void VarnokGui::refreshBufferLists()
{
    editor->setScriptIdLists();
    editor->setFileList();
}

bool VarnokGui::askToSave(const QString &informative)
{
    if (!editor->document()->isModified()) return true;
    const int answer = showUnsavedChangesDialog(this, currentFile, informative);
    if (answer == QMessageBox::Cancel) return false;
    if (answer != QMessageBox::Yes) return true;
    // A cancelled Save dialog goes on without saving; a failed write must not lose the buffer.
    saveFailed = false;
    save();
    return !saveFailed;
}

void VarnokGui::writeFile(const QString &path)
{
    if (path.isEmpty()) return;
    const QFileInfo info(QFileInfo(path).absoluteFilePath());
    QString text = editor->document()->toPlainText();
    if (!text.endsWith(QLatin1Char('\n'))) text += QLatin1Char('\n');
    TextEncoding encoding = fileEncoding;
    const QByteArray bytes = encodeUserText(text, encoding);
    if (!saveFileAtomically(this, "VARNOK-GUI Warning", info.absoluteFilePath(), bytes)) {
        saveFailed = true;
        return;
    }
    if (encoding != fileEncoding)
        mainStatusBar->showMessage("The text holds characters Latin-1 cannot store: " + info.fileName()
                                     + " was saved as UTF-8.",
                                 10000);
    fileEncoding = encoding;
    currentFile = info.fileName();
    currentDir = info.absolutePath();
    updateEditorTitle(currentFile);
    QDir::setCurrent(currentDir);
    updateRecents(info.absoluteFilePath());
    dirLabel->setText(" Directory: " + currentDir);
    editor->setFileList();
    editor->document()->setModified(false);
}

QString VarnokGui::proposedSaveName() const
{
    return QDir(currentDir).filePath(defaultFileStem(currentFile) + ".vnk");
}

QString VarnokGui::currentFilePath() const
{
    // The input may have moved the process folder (shell cd): never resolve against it.
    return currentFile.isEmpty() ? QString() : QDir(currentDir).absoluteFilePath(currentFile);
}

void VarnokGui::saveToPath(const QString &answer)
{
    if (answer.isEmpty()) return;
    writeFile(ensureFileSuffix(answer, "vnk"));
}

void VarnokGui::save()
{
    purgeInspectList();
    if (!currentFile.isEmpty()) {
        writeFile(currentFilePath());
        return;
    }
    saveToPath(QFileDialog::getSaveFileName(this, "Save", proposedSaveName(), Cfg::FILTER_INPUT));
}

void VarnokGui::saveAs()
{
    saveToPath(QFileDialog::getSaveFileName(this, "Save as", proposedSaveName(), Cfg::FILTER_INPUT));
}

void VarnokGui::autoSave()
{
    if (currentFile.isEmpty() || !editor->document()->isModified()) return;
    QSettings settings;
    settings.beginGroup(Keys::GROUP_REFORMAT);
    if (readSetting(settings, Decl::AUTOSAVE)) writeFile(currentFilePath());
}

void VarnokGui::newDocument()
{
    if (!askToSave("Do you want to save the current file before starting a new input?")) return;
    currentFile.clear();
    fileEncoding = TextEncoding::Utf8;
    enterBannerState();
    abortRun(RunOutput::Drop);
    closeOutputWindows();
    renewVarnokInstance();
    updateEditorTitle(QString());
    runCounter = 0;
}

void VarnokGui::open()
{
    openFile(QFileDialog::getOpenFileName(this, "Open the file", QDir::currentPath(), Cfg::FILTER_INPUT));
}

void VarnokGui::openRecent()
{
    if (auto *action = qobject_cast<QAction *>(sender())) openFile(action->data().toString());
}

namespace {
// Busy cursor at once, and a progress dialog with Cancel once opening lasts: over
// reading the file (the first half) and putting it into the editor (the second).
class OpenProgress
{
public:
    OpenProgress(QWidget *parent, const QString &path, int delayMs)
        : dialog(QString("Opening %1 ...").arg(QFileInfo(path).fileName()), "Cancel", 0, STEPS, parent)
    {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        // Nothing else may act on the program while the buffer is being replaced.
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.setAutoClose(false);
        dialog.setAutoReset(false);
        dialog.setMinimumDuration(delayMs);
        dialog.setValue(0);
    }
    ~OpenProgress() { QApplication::restoreOverrideCursor(); }
    OpenProgress(const OpenProgress &) = delete;
    OpenProgress &operator=(const OpenProgress &) = delete;

    // A progress callback for one half; false once Cancel was pressed.
    std::function<bool(qint64, qint64)> half(int which)
    {
        return [this, which](qint64 done, qint64 expected) {
            const qint64 step = (expected > 0 ? done * (STEPS / 2) / expected : 0) + which * (STEPS / 2);
            dialog.setValue(int(qBound(qint64(1), step, qint64(STEPS - 1))));
            // Until the modal dialog shows, typing must not reach the buffer.
            QCoreApplication::processEvents(dialog.isVisible() ? QEventLoop::AllEvents
                                                               : QEventLoop::ExcludeUserInputEvents);
            return !dialog.wasCanceled();
        };
    }

private:
    static constexpr int STEPS = 1000;
    QProgressDialog dialog;
};
} // namespace

int VarnokGui::eagerHighlightLines() const
{
    // The lines of a screen, with room for a window made larger later.
    const int lineHeight = std::max(editor->fontMetrics().lineSpacing(), 1);
    return std::max(200, 2 * editor->viewport()->height() / lineHeight);
}

void VarnokGui::openFile(const QString &path)
{
    if (path.isEmpty()) return;
    const QFileInfo info(QFileInfo(path).absoluteFilePath());
    if (const QString reason = refusalReason(info); !reason.isEmpty()) {
        warning(this, "VARNOK-GUI Warning", "Cannot open file " + info.absoluteFilePath() + ":", reason);
        return;
    }
    if (info.exists() && looksLikeBinaryFile(path) && !confirmUnexpectedFile(this, path, "text")) return;
    if (!askToSave("Do you want to save the file before opening a new file?")) return;

    // Read before anything changes: a cancelled read leaves the buffer, the run and
    // the views as they were. At most the limit plus one byte, whatever size the file
    // reported a moment ago.
    std::optional<OpenProgress> progress(std::in_place, this, info.absoluteFilePath(), openProgressDelayMs);
    const UserFileRead read = readUserFile(info.absoluteFilePath(), MAX_INPUT_FILE_SIZE, progress->half(0));
    if (read.cancelled) return;

    abortRun(RunOutput::Drop);
    closeOutputWindows();
    renewVarnokInstance();
    purgeInspectList();
    editor->setStyleSheet(QString());
    editor->setHighlight(CodeEditor::NO_LINE, false);

    // Read from the text on other threads while it goes into the editor.
    QFuture<ScriptIdLists> scriptIds;
    QFuture<QList<VariableEntry>> scriptVariables;
    if (read.ok && !read.truncated) {
        const DecodedText decoded = decodeUserText(read.data);
        QString text = decoded.text;
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // A large text goes into the editor in pieces, its first screen highlighted at
        // once and the rest from the event loop; a cancel meanwhile leaves the previous
        // buffer as it was.
        if (text.size() > CodeEditor::LOAD_PIECE) {
            scriptIds = QtConcurrent::run([text] { return CodeEditor::scanScriptIds(text); });
            scriptVariables = QtConcurrent::run([text] { return parseInputVariables(text); });
        } else {
            highlighter->deferBeyond(eagerHighlightLines(), int(std::min<qsizetype>(text.count(QLatin1Char('\n')), INT_MAX)));
        }
        if (!editor->loadText(text, progress->half(1))) return;
        fileEncoding = decoded.encoding;
        editor->moveCursor(QTextCursor::Start);
    }
    progress.reset();

    currentFile = info.fileName();
    currentDir = info.absolutePath();
    updateRecents(info.absoluteFilePath());
    QDir::setCurrent(currentDir);

    if (!read.ok || read.truncated) {
        const QString reason = read.truncated ? QString("The file is larger than %1 MB, too large for the editor.").arg(MAX_INPUT_FILE_MB)
                                              : read.error;
        warning(this, "VARNOK-GUI Warning", "Cannot open file " + info.absoluteFilePath() + ":",
                reason + "\n\nWill create new file on saving editor buffer.");
        editor->document()->clear();
        fileEncoding = TextEncoding::Utf8;
        enterBannerState();
    }

    updateEditorTitle(currentFile);
    runCounter = 0;
    editor->document()->setModified(false);
    if (scriptIds.isValid()) {
        editor->setScriptIdLists(scriptIds.result());
        editor->setFileList();
    } else {
        refreshBufferLists();
    }
    dirLabel->setText(" Directory: " + currentDir);
    statusLabel->setText(Cfg::STATUS_READY);
    cpuLabel->hide();
    if (scriptVariables.isValid()) {
        variables = scriptVariables.result();
        editor->setVariableOverrides(variables);
    } else {
        updateVariables();
    }
}

void VarnokGui::modified()
{
    if (editor->document()->isModified()) editor->setStyleSheet(QString());
    updateEditorTitle(currentFile);
}

void VarnokGui::updateEditorTitle(const QString &name)
{
    QString title = "VARNOK-GUI - Editor - " + (name.isEmpty() ? QStringLiteral("*unknown*") : name);
    if (windowLayout && windowLayout->layoutMode() == LayoutMode::Docked && runCounter > 0)
        title += QString(" - Run %1").arg(runCounter);
    // Built from the document every time: a title set for another reason (a run) must
    // not hide that the buffer holds unsaved text.
    if (editor && editor->document()->isModified()) title += MODIFIED_MARK;
    setWindowTitle(title);
}

void VarnokGui::updateRecents(const QString &path)
{
    QSettings settings;
    if (settings.contains(Keys::RECENT)) recentFiles = settingList(settings, Keys::RECENT, MAX_RECENT, ListKeep::Front);
    recentFiles = updatedRecentList(recentFiles, path);
    if (recentFiles.isEmpty())
        settings.remove(Keys::RECENT);
    else
        settings.setValue(Keys::RECENT, recentFiles);
    for (int i = 1; i <= recentActions.size(); ++i) {
        QAction *action = recentActions[i - 1];
        if (!action) continue;
        action->setVisible(false);
        if (i <= recentFiles.size() && !recentFiles[i - 1].isEmpty()) {
            action->setText(QString("&%1. ").arg(i) + QFileInfo(recentFiles[i - 1]).fileName());
            action->setData(recentFiles[i - 1]);
            action->setVisible(true);
        }
    }
}

void VarnokGui::purgeInspectList()
{
    for (auto it = inspectList.begin(); it != inspectList.end();) {
        InspectData *data = *it;
        if (data->infoView && !data->infoView->isVisible()) delete data->infoView.data();
        if (data->dataView && !data->dataView->isVisible()) delete data->dataView.data();
        if (data->imageView && !data->imageView->isVisible()) delete data->imageView.data();
        if (!data->infoView && !data->dataView && !data->imageView) {
            delete data;
            it = inspectList.erase(it);
        } else {
            ++it;
        }
    }
}

bool VarnokGui::readyToLeave(const QString &stopInformative, const QString &saveInformative)
{
    // Every question comes before the abort: Cancel on any of them keeps the run too.
    if (runInProgress() && !confirmStopRun(this, stopInformative)) return false;
    autoSave();
    if (!askToSave(saveInformative)) return false;
    abortRun(RunOutput::Drop);
    QSettings settings;
    if (!isMaximized()) {
        const bool docked = windowLayout && windowLayout->layoutMode() == LayoutMode::Docked;
        settings.setValue(docked ? Keys::DOCKMAINX : Keys::MAINX, width());
        settings.setValue(docked ? Keys::DOCKMAINY : Keys::MAINY, height());
    }
    settings.sync();
    return true;
}

void VarnokGui::quit()
{
    if (!readyToLeave("Do you want to stop the run and exit?",
                      "Do you want to save the file before exiting?"))
        return;
    if (QClipboard *clipboard = QGuiApplication::clipboard()) clipboard->clear();
    removeEventFilter(this);
    {
        ScopedStdoutSilencer silenced;
        wrapper.finalize();
    }
    engineIcon->hide();
    QCoreApplication::quit();
}
