/*
 * Reads stored settings leniently. Each typed reader turns a missing, wrongly typed or unparsable
 * value into the given default, and the bounded variants then clamp. readSetting resolves a
 * declaration's path through settingPath and then applies the declaration's default and its
 * out-of-range rule. storeSetting writes through the same path, so reads and writes meet under one
 * key.
 */
#include "core/settings.h"

#include <QSettings>
#include <QVariant>

#include <cmath>

int settingInt(const QSettings &settings, const QString &key, int def)
{
    const QVariant value = settings.value(key);
    if (!value.isValid()) return def;
    if (value.typeId() == QMetaType::Int) return value.toInt();
    // A stored boolean counts as unset rather than being read as 0 or 1.
    if (value.typeId() == QMetaType::Bool) return def;
    bool ok = false;
    // Text is trimmed and read in base 10: " 42 " gives 42, while "4.5" or "0x10" give def.
    const int result = value.toString().trimmed().toInt(&ok, 10);
    return ok ? result : def;
}

int settingInt(const QSettings &settings, const QString &key, int def, int min, int max)
{
    return qBound(min, settingInt(settings, key, def), max);
}

bool settingBool(const QSettings &settings, const QString &key, bool def)
{
    const QVariant value = settings.value(key);
    if (!value.isValid()) return def;
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    const QString text = value.toString().trimmed().toLower();
    if (text == QLatin1String("true") || text == QLatin1String("1")) return true;
    if (text == QLatin1String("false") || text == QLatin1String("0")) return false;
    // Any other word, such as "yes", gives def.
    return def;
}

double settingDouble(const QSettings &settings, const QString &key, double def)
{
    const QVariant value = settings.value(key);
    if (!value.isValid()) return def;
    bool ok = false;
    const double result = value.toString().trimmed().toDouble(&ok);
    // Any stored type is read through its text; a non-finite result counts as unset.
    return ok && std::isfinite(result) ? result : def;
}

double settingDouble(const QSettings &settings, const QString &key, double def, double min,
                     double max)
{
    return qBound(min, settingDouble(settings, key, def), max);
}

QString settingString(const QSettings &settings, const QString &key, const QString &def)
{
    const QVariant value = settings.value(key);
    if (!value.isValid() || !value.canConvert<QString>()) return def;
    return value.toString();
}

int settingSize(const QSettings &settings, const QString &key, int def, int min, int max)
{
    const int value = settingInt(settings, key, def);
    // Zero or a negative value reads as def before bounding: 0 with def 600 and min 100 gives 600,
    // not 100.
    return qBound(min, value > 0 ? value : def, max);
}

QStringList settingList(const QSettings &settings, const QString &key, qsizetype cap, ListKeep keep)
{
    const QVariant value = settings.value(key);
    QStringList list;
    // Any other type, a missing value included, yields an empty list.
    if (value.typeId() == QMetaType::QStringList || value.typeId() == QMetaType::QVariantList)
        list = value.toStringList();
    else if (value.typeId() == QMetaType::QString)
        list = QStringList{value.toString()};
    cap = qMax<qsizetype>(0, cap);
    // With a, b, c, d and cap 2, Front keeps a, b and the other choice keeps c, d.
    if (list.size() > cap) list = keep == ListKeep::Front ? list.first(cap) : list.last(cap);
    return list;
}

QString settingPath(const QSettings &settings, const SettingDecl &setting)
{
    const QString current = settings.group();
    // Inside the setting's own group the bare key is the path; at top level, group g and key k
    // give "g/k".
    if (current == setting.group) return setting.key;
    Q_ASSERT_X(current.isEmpty(), "settingPath", "the store is inside another group");
    return setting.group.isEmpty() ? setting.key : setting.group + QLatin1Char('/') + setting.key;
}

bool readSetting(const QSettings &settings, const BoolSetting &setting)
{
    return settingBool(settings, settingPath(settings, setting), setting.def);
}

int readSetting(const QSettings &settings, const IntSetting &setting)
{
    return readSetting(settings, setting, setting.def);
}

int readSetting(const QSettings &settings, const IntSetting &setting, int def)
{
    const QString path = settingPath(settings, setting);
    if (setting.outside == OutOfRange::Clamp) return settingInt(settings, path, def, setting.min, setting.max);
    const int value = settingInt(settings, path, def);
    if (value >= setting.min && value <= setting.max) return value;
    // The caller's def, which can be a derived default rather than the declared one.
    if (setting.outside == OutOfRange::Default) return def;
    // Values outside are wrapped into [min, max): 400 in 0..360 gives 40, -30 gives 330, and 200
    // in -180..180 gives -160. The arithmetic is done in long long so that wide spans do not
    // overflow.
    const long long span = (long long)setting.max - setting.min;
    long long wrapped = ((long long)value - setting.min) % span;
    if (wrapped < 0) wrapped += span;
    return int(wrapped + setting.min);
}

double readSetting(const QSettings &settings, const DoubleSetting &setting)
{
    return settingDouble(settings, settingPath(settings, setting), setting.def, setting.min, setting.max);
}

QString readSetting(const QSettings &settings, const TextSetting &setting)
{
    return settingString(settings, settingPath(settings, setting), setting.def);
}

void storeSetting(QSettings &settings, const SettingDecl &setting, const QVariant &value)
{
    settings.setValue(settingPath(settings, setting), value);
}
