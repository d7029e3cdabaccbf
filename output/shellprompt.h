// The input line of the command window: Tab completion of the last word of the line.
#pragma once

#include <QCompleter>
#include <QLineEdit>

// A completer that completes only the last word of the line and puts the match back
// in place of that word.
class WordCompleter : public QCompleter
{
public:
    using QCompleter::QCompleter;
    QStringList splitPath(const QString &path) const override;
    QString pathFromIndex(const QModelIndex &index) const override;
};

class ShellPrompt : public QLineEdit
{
    Q_OBJECT

public:
    using QLineEdit::QLineEdit;

    // Tab (+1) and Backtab (-1): walk an open popup, or complete the last word.
    void completeWord(int step);

Q_SIGNALS:
    // The whole line, before a completion starts; lets the window choose the list.
    void completing(const QString &text);

protected:
    bool event(QEvent *e) override;
};
