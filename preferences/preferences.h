// The preferences dialog: five tabs that edit nearly every stored setting. The tabs
// read the store once when built and write nothing (except the fonts, stored the
// moment they are chosen); most controls are built from the declared settings, and OK
// stores each of them under its declaration, the few others by their object names,
// then relaunches the program when the window layout changed.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

class QDialogButtonBox;
class QSettings;
class QTabWidget;
class SettingControls;
class VarnokGui;
class VarnokWrapper;

class Preferences : public QDialog
{
    Q_OBJECT

public:
    Preferences(VarnokWrapper *wrapper, VarnokGui *mainWindow, QWidget *parent = nullptr);
    ~Preferences() override;

    // The controls built from declared settings, in the order they are stored.
    const SettingControls &settingControls() const { return *controls; }

public Q_SLOTS:
    void accept() override;

private:
    QTabWidget *tabWidget;
    QDialogButtonBox *buttonBox;
    QSettings *settings;
    std::unique_ptr<SettingControls> controls;
    bool needRelaunch = false;
    QStringList relaunchReasons;
};
