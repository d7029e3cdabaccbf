// The Editor Settings tab: reformatting column widths, reformat on Enter, automatic
// completion, auto-save and the input check before runs. It only reads the settings;
// the dialog's accept finds its controls by object name and stores them.
#pragma once

#include <QWidget>

class QSettings;

class EditorTab : public QWidget
{
    Q_OBJECT

public:
    EditorTab(QSettings *settings, QWidget *parent = nullptr);

private:
    QSettings *settings;
};
