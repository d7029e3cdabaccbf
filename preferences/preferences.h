// The preferences dialog: five tabs that edit nearly every stored setting. The tabs
// read the store once when built and write nothing (except the fonts, stored the
// moment they are chosen); OK stores every control's value, found by its object name,
// in one fixed order, and relaunches the program when the window layout changed.
#pragma once

#include <QDialog>
#include <QStringList>

class QDialogButtonBox;
class QSettings;
class QTabWidget;
class VarnokGui;
class VarnokWrapper;

class Preferences : public QDialog
{
    Q_OBJECT

public:
    Preferences(VarnokWrapper *wrapper, VarnokGui *mainWindow, QWidget *parent = nullptr);
    ~Preferences() override;

public Q_SLOTS:
    void accept() override;

private:
    QTabWidget *tabWidget;
    QDialogButtonBox *buttonBox;
    QSettings *settings;
    VarnokWrapper *wrapper;
    VarnokGui *mainWindow;
    bool needRelaunch = false;
    QStringList relaunchReasons;
};
