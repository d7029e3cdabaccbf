#include "preferences/settingcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSettings>
#include <QSpinBox>

namespace {

template <class Setting> std::function<QVariant(const QSettings &)> reader(const Setting &setting)
{
    return [&setting](const QSettings &store) { return QVariant(readSetting(store, setting)); };
}

} // namespace

SettingControls::SettingControls(QSettings *settings) : settings(settings) {}

QCheckBox *SettingControls::check(const BoolSetting &setting, const QString &objectName, const QString &text,
                                  QWidget *parent)
{
    auto *box = new QCheckBox(text, parent);
    box->setObjectName(objectName);
    box->setChecked(readSetting(*settings, setting));
    list.append({box, &setting, [box] { return QVariant(box->isChecked()); }, reader(setting)});
    return box;
}

QSpinBox *SettingControls::spin(const IntSetting &setting, const QString &objectName, QWidget *parent)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(objectName);
    spin->setRange(setting.min, setting.max);
    spin->setValue(readSetting(*settings, setting));
    list.append({spin, &setting, [spin] { return QVariant(spin->value()); }, reader(setting)});
    return spin;
}

QDoubleSpinBox *SettingControls::spin(QDoubleSpinBox *spin, const DoubleSetting &setting,
                                      const QString &objectName)
{
    spin->setObjectName(objectName);
    spin->setValue(readSetting(*settings, setting));
    list.append({spin, &setting, [spin] { return QVariant(spin->value()); }, reader(setting)});
    return spin;
}

QComboBox *SettingControls::index(QComboBox *combo, const IntSetting &setting, const QString &objectName)
{
    combo->setObjectName(objectName);
    combo->setCurrentIndex(readSetting(*settings, setting));
    list.append({combo, &setting, [combo] { return QVariant(combo->currentIndex()); }, reader(setting)});
    return combo;
}

QLineEdit *SettingControls::line(const TextSetting &setting, const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(readSetting(*settings, setting), parent);
    edit->setObjectName(objectName);
    // A text its validator refuses is not stored.
    list.append({edit, &setting, [edit] { return edit->hasAcceptableInput() ? QVariant(edit->text()) : QVariant(); },
                 reader(setting)});
    return edit;
}

void SettingControls::store() const
{
    for (const Entry &entry : list)
        if (entry.control)
            if (const QVariant value = entry.value(); value.isValid()) storeSetting(*settings, *entry.setting, value);
}
