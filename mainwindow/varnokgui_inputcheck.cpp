// The input check before runs and from the Run menu, and the input-script variables
// a run predefines.
#include "mainwindow/varnokgui.h"

#include "core/messages.h"
#include "core/outputsilencer.h"
#include "editor/codeeditor.h"
#include "editor/setvariablesdialog.h"
#include "editor/syntaxchecker.h"
#include "engine/enginecommands.h"
#include "engine/enginetasks.h"
#include "mainwindow/inputcheck.h"

#include <QDir>
#include <QLabel>

namespace {

// The detailed text is set only when there are more than eight issues, and then holds every issue
// (formatIssues with -1); with eight or fewer it stays empty and the box shows lintDialogText
// alone.
WindowBoxText lintBox(const QList<LintIssue> &issues, bool askToRun)
{
    WindowBoxText box;
    box.title = QStringLiteral("  VARNOK-GUI - Input Check  ");
    box.text = lintDialogText(issues, askToRun);
    if (issues.size() > 8) box.detailed = SyntaxChecker::formatIssues(issues, -1);
    return box;
}

} // namespace

// Gate before a run; true means go on. No issues, or warnings only, go on, with warnings leaving a
// note in the status bar. With at least one error the user is asked; a No puts the cursor on the
// first error line and highlights it, and false keeps the run from starting.
bool VarnokGui::confirmLintIssues()
{
    const SyntaxChecker checker(&syntax);
    const QList<LintIssue> issues =
        checker.check(editor->document()->toPlainText(), presetVariableNames(), QDir::currentPath());
    // The variable names are passed so that the checker can tell names the run predefines from
    // names the script never defines.
    if (issues.isEmpty()) return true;
    if (SyntaxChecker::countErrors(issues) > 0) {
        if (askYesNo(this, lintBox(issues, true))) return true;
        const int line = firstErrorLine(issues);
        editor->setCursor(line - 1);
        editor->setHighlight(line - 1, true);
        return false;
    }
    // Errors returned above, so every issue counted here is a warning.
    statusLabel->setText(
        QString("Ready. The input check found %1 warning(s) - see Run > Check Input").arg(issues.size()));
    return true;
}

void VarnokGui::checkInput()
{
    // Unlike confirmLintIssues, this first rereads the buffer's variables, so names just typed
    // count as preset.
    refreshVariables();
    const SyntaxChecker checker(&syntax);
    const QList<LintIssue> issues =
        checker.check(editor->document()->toPlainText(), presetVariableNames(), QDir::currentPath());
    if (issues.isEmpty()) {
        editor->setHighlight(CodeEditor::NO_LINE, false);
        information(this, "VARNOK-GUI - Input Check", "No problems found.", "");
        return;
    }
    tellInWindowLook(this, lintBox(issues, false));
    // A result of zero or less is taken as no error. With warnings only, the cursor goes to the
    // first issue's line and no line is highlighted.
    const int errorLine = firstErrorLine(issues);
    if (errorLine > 0)
        editor->setHighlight(errorLine - 1, true);
    else
        editor->setCursor(issues.first().line - 1);
}

// ---- input-script variables ------------------------------------------------------------------

void VarnokGui::refreshVariables()
{
    // Unlike updateVariables, which takes the parsed list alone, this passes the current list too,
    // so mergeInputVariables can keep what it holds.
    variables = mergeInputVariables(parseInputVariables(editor->document()->toPlainText()), variables);
    editor->setVariableOverrides(variables);
}

void VarnokGui::updateVariables()
{
    // Replaces the whole list with what the buffer declares; openFile calls this after a small
    // file is loaded.
    variables = parseInputVariables(editor->document()->toPlainText());
    editor->setVariableOverrides(variables);
}

void VarnokGui::editVariables()
{
    refreshVariables();
    // The dialog edits a copy: Cancel, or a No to stopping the run, leaves the list unchanged.
    QList<VariableEntry> edited = variables;
    SetVariables dialog(edited, nullptr);
    dialog.setFont(font());
    if (dialog.exec() != QDialog::Accepted) return;
    // New values take a fresh instance, which ends the run: only when the user agrees.
    if (runInProgress()
        && !confirmStopRun(this, "Do you want to stop the run to apply the new variable values?"))
        return;
    variables = edited;
    editor->setVariableOverrides(variables);
    // The next run starts a fresh instance; never close one under a running worker.
    abortRun();
    closeVarnokInstance();
}

void VarnokGui::clearVariables()
{
    // Only the engine instance's variables are removed; the list kept here is left as it is.
    deleteEngineVariables(wrapper);
}

QStringList VarnokGui::presetVariableNames() const
{
    // The scope operator calls the free function of the same name; without it this member would
    // call itself.
    return ::presetVariableNames(variables);
}
