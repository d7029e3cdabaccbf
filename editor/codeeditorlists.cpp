// The word lists of the editor's completers: set from the engine's lists, scanned from
// the script (groups, fix and compute references, variables) and the current folder.
#include "editor/codeeditor.h"

#include "editor/editortext.h"

#include <QCompleter>
#include <QDir>
#include <QStringListModel>

#include <algorithm>

namespace {
// The words are shown in the order given; callers that want a sorted list sort before calling.
void setCompleterList(QCompleter *completer, const QStringList &words)
{
    // The completer deletes the model it held before, which it parents.
    completer->setModel(new QStringListModel(words, completer));
}

// Takes the list by value and sorts with QString's operator<, which compares UTF-16 code units, so
// every uppercase letter sorts before every lowercase one: "Zeta" comes before "alpha".
QStringList sortedByCode(QStringList list)
{
    std::sort(list.begin(), list.end());
    return list;
}
} // namespace

// Each of these setters replaces the whole list of one completer with w, unsorted and as given.
void CodeEditor::setCommandList(const QStringList &w)
{
    setCompleterList(commandCompleter, w);
}
void CodeEditor::setFixList(const QStringList &w)
{
    setCompleterList(fixCompleter, w);
}
void CodeEditor::setComputeList(const QStringList &w)
{
    setCompleterList(computeCompleter, w);
}
void CodeEditor::setDumpList(const QStringList &w)
{
    setCompleterList(dumpCompleter, w);
}
void CodeEditor::setAtomList(const QStringList &w)
{
    setCompleterList(atomCompleter, w);
}
void CodeEditor::setPairList(const QStringList &w)
{
    setCompleterList(pairCompleter, w);
}
void CodeEditor::setBondList(const QStringList &w)
{
    setCompleterList(bondCompleter, w);
}
void CodeEditor::setAngleList(const QStringList &w)
{
    setCompleterList(angleCompleter, w);
}
void CodeEditor::setDihedralList(const QStringList &w)
{
    setCompleterList(dihedralCompleter, w);
}
void CodeEditor::setImproperList(const QStringList &w)
{
    setCompleterList(improperCompleter, w);
}
void CodeEditor::setKspaceList(const QStringList &w)
{
    setCompleterList(kspaceCompleter, w);
}
void CodeEditor::setRegionList(const QStringList &w)
{
    setCompleterList(regionCompleter, w);
}
void CodeEditor::setIntegrateList(const QStringList &w)
{
    setCompleterList(integrateCompleter, w);
}
void CodeEditor::setMinimizeList(const QStringList &w)
{
    setCompleterList(minimizeCompleter, w);
}
void CodeEditor::setVariableList(const QStringList &w)
{
    setCompleterList(variableCompleter, w);
}
void CodeEditor::setUnitsList(const QStringList &w)
{
    setCompleterList(unitsCompleter, w);
}
void CodeEditor::setExtraList(const QStringList &w)
{
    setCompleterList(extraCompleter, w);
}
void CodeEditor::setColorList(const QStringList &w)
{
    setCompleterList(colorCompleter, w);
}
void CodeEditor::setImageKwList(const QStringList &w)
{
    setCompleterList(imageKwCompleter, w);
}

namespace {
// Each ID yields two forms: the IDs {"nve", "1"} with "f_" and "F_" give "F_1", "F_nve", "f_1",
// "f_nve" after sorting. Repeated IDs are not dropped here; scanDefinedIds already drops them.
QStringList referenceForms(const QStringList &ids, const QString &lower, const QString &upper)
{
    QStringList refs;
    for (const QString &id : ids) refs << lower + id << upper + id;
    return sortedByCode(refs);
}
} // namespace

void CodeEditor::setGroupList()
{
    QStringList groups =
        sortedByCode(scanDefinedIds(document()->toPlainText(), QStringLiteral("group")));
    // "all" is added after sorting so it always stays first, whether or not the script defines any
    // group.
    groups.prepend(QStringLiteral("all"));
    setCompleterList(groupCompleter, groups);
}

// Rescans the whole document text on every call; the same holds for setComputeIDList and
// setVarNameList.
void CodeEditor::setFixIDList()
{
    setCompleterList(
        fixIDCompleter,
        referenceForms(scanDefinedIds(document()->toPlainText(), QStringLiteral("fix")),
                       QStringLiteral("f_"), QStringLiteral("F_")));
}

void CodeEditor::setComputeIDList()
{
    setCompleterList(
        computeIDCompleter,
        referenceForms(scanDefinedIds(document()->toPlainText(), QStringLiteral("compute")),
                       QStringLiteral("c_"), QStringLiteral("C_")));
}

// One scan pass covers all four commands instead of one scan per list.
ScriptIdLists CodeEditor::scanScriptIds(const QString &text)
{
    const QString group = QStringLiteral("group"), fix = QStringLiteral("fix"),
                  compute = QStringLiteral("compute"), variable = QStringLiteral("variable");
    const QHash<QString, QStringList> ids = scanDefinedIds(text, {group, fix, compute, variable});
    ScriptIdLists lists;
    lists.groups = sortedByCode(ids.value(group));
    lists.groups.prepend(QStringLiteral("all"));
    lists.fixes = referenceForms(ids.value(fix), QStringLiteral("f_"), QStringLiteral("F_"));
    lists.computes = referenceForms(ids.value(compute), QStringLiteral("c_"), QStringLiteral("C_"));
    // The raw variable names keep their order of first definition, so setScriptIdLists can merge
    // them later with the engine's names.
    lists.variableNames = ids.value(variable);
    // Built with no engine names: only the two gui_run forms plus the script's forms.
    lists.variables = variableReferenceList({}, lists.variableNames);
    return lists;
}

void CodeEditor::setScriptIdLists()
{
    setScriptIdLists(scanScriptIds(document()->toPlainText()));
}

void CodeEditor::setScriptIdLists(const ScriptIdLists &lists)
{
    setCompleterList(groupCompleter, lists.groups);
    setCompleterList(fixIDCompleter, lists.fixes);
    setCompleterList(computeIDCompleter, lists.computes);
    // The hook's names, when a hook is set, replace whatever engineVariables held before.
    if (hooks.variableNames) engineVariables = hooks.variableNames();
    // The precomputed lists.variables is used only when there are no engine names; otherwise the
    // list is rebuilt so that the engine's and the script's names are merged without repeats.
    setCompleterList(varNameCompleter,
                     engineVariables.isEmpty()
                         ? lists.variables
                         : variableReferenceList(engineVariables, lists.variableNames));
}

void CodeEditor::setVarNameList(const QStringList &engineVariableNames)
{
    // If hooks.variableNames is set, the call below overwrites the names stored here with the
    // hook's result.
    engineVariables = engineVariableNames;
    setVarNameList();
}

void CodeEditor::setVarNameList()
{
    if (hooks.variableNames) engineVariables = hooks.variableNames();
    const QStringList script =
        scanDefinedIds(document()->toPlainText(), QStringLiteral("variable"));
    setCompleterList(varNameCompleter, variableReferenceList(engineVariables, script));
}

void CodeEditor::setFileList()
{
    // QDir::Files without QDir::Hidden lists only non-hidden regular files of the process's
    // current directory, not folders. The list is read unsorted and then sorted by code units.
    const QStringList files =
        QDir::current().entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::NoSort);
    setCompleterList(fileCompleter, sortedByCode(files));
}
