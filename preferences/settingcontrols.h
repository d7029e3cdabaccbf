// Controls of the preferences tabs built from declared settings (core/settingdecls.h):
// each shows what the setting's readers return, and is remembered with its declaration
// so that the dialog's OK stores every one of them under its group and key.
#pragma once

#include "core/settings.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLineEdit;
class QSettings;
class QSpinBox;
class QWidget;

class SettingControls
{
public:
    explicit SettingControls(QSettings *settings);

    QCheckBox *check(const BoolSetting &setting, const QString &objectName, const QString &text,
                     QWidget *parent);
    // A spin box over the setting's range.
    QSpinBox *spin(const IntSetting &setting, const QString &objectName, QWidget *parent);
    // A spin box made elsewhere (with its own steps), set to the setting.
    QDoubleSpinBox *spin(QDoubleSpinBox *spin, const DoubleSetting &setting, const QString &objectName);
    // A combo box whose item index is the stored value.
    QComboBox *index(QComboBox *combo, const IntSetting &setting, const QString &objectName);
    // A text; a validator set on the line edit later decides what is stored.
    QLineEdit *line(const TextSetting &setting, const QString &objectName, QWidget *parent);
    // A number typed as text, with a decimal point whatever the user's locale (the engine
    // reads it); the text is stored when it is within the setting's range.
    QLineEdit *line(const IntSetting &setting, const QString &objectName, QWidget *parent);
    // As above; with Range::Unchecked any text typed is stored.
    enum class Range { Checked, Unchecked };
    QLineEdit *line(const DoubleSetting &setting, const QString &objectName, QWidget *parent,
                    Range range = Range::Checked);

    // One built control: what it holds now, in the form it is stored (invalid when the
    // control holds nothing storable).
    struct Entry {
        QPointer<QWidget> control;
        const SettingDecl *setting;
        std::function<QVariant()> value;
        // What the setting's readers return from a store, in the same form.
        std::function<QVariant(const QSettings &)> read;
    };
    const QList<Entry> &entries() const { return list; }
    // Stores each control that still exists under its declaration, in the order built.
    void store() const;

private:
    QSettings *settings;
    QList<Entry> list;
};
