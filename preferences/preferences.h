// Preferences dialog. Stand-in until the preferences arrive: an empty modal dialog
// that holds its settings object while it exists and changes nothing.
#pragma once

#include <QDialog>

class QSettings;
class VarnokGui;
class VarnokWrapper;

class Preferences : public QDialog
{
    Q_OBJECT

public:
    Preferences(VarnokWrapper *wrapper, VarnokGui *mainWindow, QWidget *parent = nullptr);
    ~Preferences() override;

private:
    VarnokWrapper *wrapper;
    VarnokGui *mainWindow;
    QSettings *settings;
};
