// The preferences dialog: five tabs that edit nearly every stored setting. The tabs
// read the store once when built and write nothing (except the fonts, stored the
// moment they are chosen); most controls are built from the declared settings, and OK
// stores each of them under its declaration, the few others by their object names,
// then relaunches the program when the window layout changed, unless the host's
// questions keep it running.
#pragma once

#include <QDialog>
#include <QStringList>

#include <functional>
#include <memory>

class QDialogButtonBox;
class QSettings;
class QTabWidget;
class SettingControls;
class VarnokGui;
class VarnokWrapper;

// The host's answer before the program relaunches: `ok` false when the user keeps
// the program running, else the input file the new program opens (empty for none).
struct RelaunchAnswer {
    bool ok = true;
    QString inputFile;
};

class Preferences : public QDialog
{
    Q_OBJECT

public:
    Preferences(VarnokWrapper *wrapper, VarnokGui *mainWindow, QWidget *parent = nullptr);
    ~Preferences() override;

    // The controls built from declared settings, in the order they are stored.
    const SettingControls &settingControls() const { return *controls; }
    // Asked before a relaunch, after the settings are stored: the questions that keep
    // unsaved text and a running run from being lost. Without it the program relaunches
    // with no input file.
    void setRelaunchQuestions(std::function<RelaunchAnswer()> ask)
    {
        relaunchQuestions = std::move(ask);
    }

public Q_SLOTS:
    void accept() override;

private:
    QTabWidget *tabWidget;
    QDialogButtonBox *buttonBox;
    QSettings *settings;
    std::unique_ptr<SettingControls> controls;
    bool needRelaunch = false;
    QStringList relaunchReasons;
    std::function<RelaunchAnswer()> relaunchQuestions;
};
