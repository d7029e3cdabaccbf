// Texts of the engine commands the front end sends: quoting for the engine's input
// language, the variables a run predefines, extensions and the commands that name files.
#pragma once

#include "core/variableentry.h"

#include <QList>
#include <QString>
#include <QStringList>

// `text` as one word of an engine command, enclosed in a quote it does not contain:
// single quotes first (no variable substitution inside), then triple double quotes,
// then double quotes. Empty when no quote fits or the text holds a line break.
QString quoteForEngine(const QString &text);
// A user's value text for an index variable: blank-separated words stay separate
// values and words the user quoted properly stay as typed; a bare word holding a
// quote or "#" is quoted so it cannot open a string or start a comment. A word that
// begins with "#" starts the script line's comment: it and the rest are dropped, as
// the engine drops them. Empty when some word cannot be quoted.
QString engineValueWords(const QString &value);

// Entries whose values a run predefines: a plain variable name and a value that is
// not blank.
bool isPresetEntry(const VariableEntry &entry);
// "gui_run" and the names of the preset entries, in list order.
QStringList presetVariableNames(const QList<VariableEntry> &variables);
// "variable gui_run index N", then one definition per preset entry. Entries whose
// values cannot be quoted are left out and named in `skipped`.
QStringList presetVariableCommands(int runCounter, const QList<VariableEntry> &variables,
                                   QStringList *skipped = nullptr);
// One delete command per name, the last index first so earlier indexes stay valid.
QStringList deleteVariableCommands(const QStringList &namesInIndexOrder);
QString extendRunCommands(int steps);
QString extendRunSeparator(int steps);
// Engine commands naming a file; empty when the path cannot be quoted.
QString writeRestartCommand(const QString &path);
QString readRestartCommand(const QString &path);
QString writeDataCommand(const QString &path, const QString &options = QString());
// Hands the HTTPS proxy to the engine's environment. The whole assignment is one
// quoted word, so that "#", "$", blanks and quotes in the address reach the
// environment unchanged; empty when it cannot be quoted.
QString proxyCommand(const QString &proxy);

// The buffer up to the line before its first run or minimize command, followed by a
// zero-step run; empty when the buffer has no such line.
QString snapshotSetupText(const QString &buffer);
