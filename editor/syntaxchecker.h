// Heuristic input check: likely mistakes in an input script, found without running it.
#pragma once

#include "editor/inputscanner.h"

#include <QList>
#include <QString>

class VarnokSyntax;

class SyntaxChecker
{
public:
    explicit SyntaxChecker(const VarnokSyntax *syntax) : syntax(syntax) {}

    // presetNames: variables defined before the run; baseDir: where relative file
    // names are looked up. The result is ordered by line.
    QList<LintIssue> check(const QString &text, const QList<QString> &presetNames,
                           const QString &baseDir) const;

    static int countErrors(const QList<LintIssue> &issues);
    // A negative limit lists all issues.
    static QString formatIssues(const QList<LintIssue> &issues, int limit);

    const VarnokSyntax *syntax = nullptr;
};
