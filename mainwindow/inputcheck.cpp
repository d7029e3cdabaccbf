/*
 * Builds the rich text of the input-check box from a list of issues, and finds the line of the
 * first error.
 */
#include "mainwindow/inputcheck.h"

#include "editor/syntaxchecker.h"

QString lintDialogText(const QList<LintIssue> &issues, bool askToRun)
{
    // Issues that are not errors are counted as warnings; e.g. 5 issues with 2 errors read 5, 2
    // and 3. The listing is escaped because it sits inside pre tags.
    const int errors = SyntaxChecker::countErrors(issues);
    QString text = QStringLiteral("<p>The input check found %1 possible problem(s) (%2 error(s), "
                                  "%3 warning(s)):</p><pre>%4</pre>")
                       .arg(issues.size())
                       .arg(errors)
                       .arg(issues.size() - errors)
                       .arg(SyntaxChecker::formatIssues(issues, 8).toHtmlEscaped());
    if (askToRun) text += QStringLiteral("<p>Do you want to run the input anyway?</p>");
    return text;
}

int firstErrorLine(const QList<LintIssue> &issues)
{
    for (const LintIssue &issue : issues)
        if (issue.severity == 1) return issue.line;
    return 0;
}
