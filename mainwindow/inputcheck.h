// Texts of the input check that runs before a run and from the Run menu.
#pragma once

#include "editor/inputscanner.h"

#include <QList>
#include <QString>

QString lintDialogText(const QList<LintIssue> &issues, bool askToRun);
// Line (1-based) of the first error, 0 when there is none.
int firstErrorLine(const QList<LintIssue> &issues);
