/*
 * Builds preferences controls from setting declarations and records each one in a list of entries.
 * Every builder sets the object name, fills the control through readSetting and appends an entry.
 * The entry holds a guarded pointer to the control, the declaration, a closure for the control's
 * current value and a closure that reads the store in the same form. store walks that list in
 * build order and writes each valid value back with storeSetting.
 */
#include "preferences/settingcontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QDoubleValidator>
#include <QIntValidator>
#include <QLineEdit>
#include <QLocale>
#include <QSettings>
#include <QSpinBox>

namespace {

// The closure captures the declaration by reference, so the declaration must outlive the entry.
template <class Setting> std::function<QVariant(const QSettings &)> reader(const Setting &setting)
{
    return [&setting](const QSettings &store) { return QVariant(readSetting(store, setting)); };
}

// A number as a line edit shows it: shortest form, with at least one decimal.
QString numberText(double value)
{
    // For example, 2 gives "2" and becomes "2.0", 0.1 stays "0.1", and 1e+20 is left alone because
    // it contains an 'e'.
    QString text = QString::number(value, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e'))) text += QStringLiteral(".0");
    return text;
}

std::function<QVariant()> lineValue(QLineEdit *edit)
{
    // A text its validator refuses is not stored.
    return [edit] { return edit->hasAcceptableInput() ? QVariant(edit->text()) : QVariant(); };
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
    // The range is set before the value, so a stored value outside the declared range is clamped
    // by the spin box.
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
    // The stored integer is used directly as the item index, so the combo box must already hold
    // its items.
    combo->setCurrentIndex(readSetting(*settings, setting));
    list.append({combo, &setting, [combo] { return QVariant(combo->currentIndex()); }, reader(setting)});
    return combo;
}

QLineEdit *SettingControls::line(const TextSetting &setting, const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(readSetting(*settings, setting), parent);
    edit->setObjectName(objectName);
    list.append({edit, &setting, lineValue(edit), reader(setting)});
    return edit;
}

QLineEdit *SettingControls::line(const IntSetting &setting, const QString &objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(QString::number(readSetting(*settings, setting)), parent);
    edit->setObjectName(objectName);
    auto *validator = new QIntValidator(setting.min, setting.max, edit);
    // With the C locale, the validator accepts the same digits and '.' whatever the user's locale.
    validator->setLocale(QLocale::c());
    edit->setValidator(validator);
    list.append({edit, &setting, lineValue(edit), [&setting](const QSettings &store) {
                     return QVariant(QString::number(readSetting(store, setting)));
                 }});
    return edit;
}

QLineEdit *SettingControls::line(const DoubleSetting &setting, const QString &objectName, QWidget *parent,
                                 Range range)
{
    auto *edit = new QLineEdit(numberText(readSetting(*settings, setting)), parent);
    edit->setObjectName(objectName);
    // With Range::Unchecked no validator is set. hasAcceptableInput is then true for any text, and
    // lineValue returns it as typed.
    if (range == Range::Checked) {
        auto *validator = new QDoubleValidator(setting.min, setting.max, 100, edit);
        validator->setLocale(QLocale::c());
        edit->setValidator(validator);
    }
    list.append({edit, &setting, lineValue(edit), [&setting](const QSettings &store) {
                     return QVariant(numberText(readSetting(store, setting)));
                 }});
    return edit;
}

void SettingControls::store() const
{
    // Entries whose control was destroyed are skipped, because the QPointer has become null. An
    // invalid value, such as refused line edit text, leaves the stored value untouched.
    for (const Entry &entry : list)
        if (entry.control)
            if (const QVariant value = entry.value(); value.isValid()) storeSetting(*settings, *entry.setting, value);
}
