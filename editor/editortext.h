// Text operations of the input editor that need no widget: the word at the cursor,
// column reformatting, commenting, scans for defined IDs, the variable-reference list,
// the documentation index and the documentation page of a line.
#pragma once

#include "core/settingdecls.h"

#include <QHash>
#include <QMap>
#include <QString>
#include <QStringList>

class VarnokSyntax;

// The whitespace-delimited word around position p of a line: [start, end).
struct WordRange
{
    int start = 0;
    int end = 0;
};
WordRange wordAtCursor(const QString &line, int p);
// Position of the nearest white space at or before min(n - 1, p), or -1.
int blankBeforeCursor(const QString &line, int p);

struct ReformatWidths
{
    int command = Decl::COMMAND.def;
    int type = Decl::TYPE.def;
    int id = Decl::ID.def;
    int name = Decl::NAME.def;
};
// Widths from the "reformat" settings group.
ReformatWidths reformatWidthsFromSettings();
// prevState is the block state the line above leaves (tokenizeLine): text inside
// triple quotes, a whole line of it or a part, keeps its blanks.
QString reformatLineText(const QString &line, const ReformatWidths &widths, int prevState = 0);

// Drops the first '#' preceded only by white space.
QString uncommentText(const QString &line);
QString commentSelectionText(const QString &selection);
QString uncommentSelectionText(const QString &selection);

// Second words of the logical commands whose first word is `command`, in order of
// first definition, without repeats.
QStringList scanDefinedIds(const QString &text, const QString &command);
// The same for several commands in one pass: command -> its IDs.
QHash<QString, QStringList> scanDefinedIds(const QString &text, const QStringList &commands);
// Sorted reference forms of variables: "${gui_run}", "v_gui_run", then the engine's
// and the script's names ("$x" only for one-letter names), each form once.
QStringList variableReferenceList(const QStringList &engineNames, const QStringList &scriptNames);

// Documentation pages by command word and by style name.
struct HelpIndex
{
    QMap<QString, QString> command, fix, compute, pair, bond, angle, dihedral, improper;
};
// Parses the index text; lines with fewer than two fields are reported on stderr.
void parseHelpIndex(const QString &text, HelpIndex &index);
bool loadHelpIndex(const QString &path, HelpIndex &index);

// Page and shown name for a line whose previous line left `prevState`.
void findHelpPage(const VarnokSyntax *syntax, const HelpIndex &index, int prevState,
                  const QString &line, QString &page, QString &name);
