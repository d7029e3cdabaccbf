// The Snapshot Image tab: the defaults with which the snapshot viewer renders, kept in
// the settings group "snapshot". Its controls are built from the declared settings, and
// the dialog's OK stores them.
#pragma once

#include <QWidget>

class SettingControls;

class SnapshotTab : public QWidget
{
    Q_OBJECT

public:
    SnapshotTab(SettingControls &controls, QWidget *parent = nullptr);

public Q_SLOTS:
    // Keep "vdwstyle" and "autobond" from being checked together.
    void chooseVdw();
    void chooseBond();
};
