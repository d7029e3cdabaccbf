// The variables of an input script that the user can give values before a run.
#pragma once

#include "core/variableentry.h"

#include <QHash>
#include <QList>
#include <QString>

struct IndexVariableMatch
{
    bool matched = false;
    QString name;
    QString values; // text after the word index, trimmed
    int start = 0;  // column of the first character of values
    int length = 0;
};

IndexVariableMatch matchIndexVariable(const QString &line);
QList<VariableEntry> parseInputVariables(const QString &text);
// The fresh scan, keeping the user's values where the script's definition is unchanged,
// followed by earlier values of variables no longer in the script.
QList<VariableEntry> mergeInputVariables(const QList<VariableEntry> &fresh,
                                         const QList<VariableEntry> &previous);
bool isOverridden(const VariableEntry &entry);
// Whether a matched definition line is the one whose values an override replaces.
bool isMarkedOverride(const QHash<QString, VariableEntry> &overrides,
                      const IndexVariableMatch &match);
