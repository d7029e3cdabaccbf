// Logical commands of an input script (continuations and multi-line strings joined)
// and the findings of the input check.
#pragma once

#include <QList>
#include <QString>

struct LintIssue
{
    int line = 0;       // 1-based
    quint8 severity = 0; // 1 error, 0 warning
    QString message;
};

class InputScanner
{
public:
    struct Word
    {
        QString text;
        int line = 0;
        bool quoted = false;
        bool hasVarRef = false;
    };

    struct LogicalCommand
    {
        int firstLine = 0;
        QList<Word> words; // indexed by argument position; 0 is the command word
    };

    enum DiagnosticKind : quint8 {
        UnbalancedQuotes = 0,
        OpenTripleQuote = 1,
        TrailingContinuation = 2
    };

    struct Diagnostic
    {
        DiagnosticKind kind = UnbalancedQuotes;
        int line = 0;
    };

    void scan(const QString &text);
    void feedLine(int lineNo, const QString &line);
    void flush();
    void finish(int lastLine);

    QList<LogicalCommand> commands;
    QList<Diagnostic> diagnostics;
    LogicalCommand current;
    int state = 0;
};
