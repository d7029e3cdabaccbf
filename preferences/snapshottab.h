// The Snapshot Image tab: the defaults with which the snapshot viewer renders, kept in
// the settings group "snapshot". It only reads the settings; the dialog's accept finds
// its controls by object name and stores them.
#pragma once

#include <QWidget>

class QCheckBox;
class QLineEdit;
class QSettings;
class QValidator;

class SnapshotTab : public QWidget
{
    Q_OBJECT

public:
    SnapshotTab(QSettings *settings, QWidget *parent = nullptr);

public Q_SLOTS:
    // Keep "vdwstyle" and "autobond" from being checked together.
    void chooseVdw();
    void chooseBond();

private:
    QLineEdit *makeEdit(const QString &key, const QString &def, QValidator *validator);
    QCheckBox *makeCheck(const QString &name, const QString &key, bool def);

    QSettings *settings;
};
