// What the snapshot viewer's settings dialogs share: a modal dialog titled
// "VARNOK-GUI - " and its subject, and the row of Cancel, Apply and Help. Help asks
// the viewer to open a documentation page; the dialog never opens one itself.
#pragma once

#include <QDialog>
#include <QString>

class QBoxLayout;
class QGridLayout;
class QLabel;
class QPushButton;

class SnapshotDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SnapshotDialog(const QString &subject, QWidget *parent = nullptr);

Q_SIGNALS:
    void helpRequested(const QString &page);

protected:
    // Cancel, Apply and Help side by side across `columns` columns of `row`: Apply
    // accepts, is the default and has the focus; Help names `helpPage`.
    void addButtonRow(QGridLayout *grid, int row, int columns, const QString &helpPage);
    // A raised, framed heading.
    static QLabel *framedHeader(const QString &text);
    // A dialog button with an icon; not auto-default.
    static QPushButton *iconButton(const char *icon, const char *text);
};
