// The Editor Settings tab: reformatting column widths, reformat on Enter, automatic
// completion, auto-save and the input check before runs. Its controls are built from
// the declared settings, and the dialog's OK stores them.
#pragma once

#include <QWidget>

class SettingControls;

class EditorTab : public QWidget
{
    Q_OBJECT

public:
    EditorTab(SettingControls &controls, QWidget *parent = nullptr);
};
