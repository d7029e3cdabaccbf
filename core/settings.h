// Readers of the settings store that survive damaged values: a missing key, a value
// of the wrong type or one that does not parse gives the default (the store keeps
// everything as text), and values that would make the program unusable are kept in
// range. Every reader of the store goes through these.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

class QSettings;

// Sizes read from the store are limited to these ranges: a damaged font size renders
// every menu as boxes, a damaged window size opens a window far beyond any screen.
constexpr int FONT_SIZE_MIN = 4;
constexpr int FONT_SIZE_MAX = 72;
constexpr int WINDOW_EXTENT_MAX = 16384;

int settingInt(const QSettings &settings, const QString &key, int def);
// As above, then clamped to [min, max].
int settingInt(const QSettings &settings, const QString &key, int def, int min, int max);
bool settingBool(const QSettings &settings, const QString &key, bool def);
// Non-finite values count as damaged.
double settingDouble(const QSettings &settings, const QString &key, double def);
double settingDouble(const QSettings &settings, const QString &key, double def, double min,
                     double max);
QString settingString(const QSettings &settings, const QString &key, const QString &def = {});

// A font size or window extent: a damaged or non-positive value gives the default, a
// larger one than `max` gives `max`, a smaller one than `min` gives `min`.
int settingSize(const QSettings &settings, const QString &key, int def, int min, int max);

// Which end of a stored list is kept when it holds more entries than its cap.
enum class ListKeep { Front, Back };
// A list of texts: a single text (how the store gives back a one-entry list) is a list
// of one, anything else that is not a list is empty; trimmed to `cap` entries.
QStringList settingList(const QSettings &settings, const QString &key, qsizetype cap,
                        ListKeep keep);

// A setting declared once with its group, key, default and range (the declarations are
// in core/settingdecls.h). Readers, the preferences tabs and their writer all use the
// declaration, so a default or a range stands in one place. The group is empty for a
// top-level key; a store may be read at the top level or inside the setting's group.
struct SettingDecl {
    QString group;
    QString key;
};
struct BoolSetting : SettingDecl {
    bool def;
};
// What a stored number outside [min, max] gives: the nearest bound, the default where a
// value in between means something else (an index of a choice), or for an angle the
// same angle within [min, max).
enum class OutOfRange { Clamp, Default, Wrap };
struct IntSetting : SettingDecl {
    int def;
    int min;
    int max;
    OutOfRange outside = OutOfRange::Clamp;
};
struct DoubleSetting : SettingDecl {
    double def;
    double min;
    double max;
};
struct TextSetting : SettingDecl {
    QString def;
};

// The key of a declared setting as seen from the store's current group.
QString settingPath(const QSettings &settings, const SettingDecl &setting);
bool readSetting(const QSettings &settings, const BoolSetting &setting);
int readSetting(const QSettings &settings, const IntSetting &setting);
// As above with another default for a missing or damaged value (a derived one, such as
// the thread count of this machine); the range still applies to stored values.
int readSetting(const QSettings &settings, const IntSetting &setting, int def);
double readSetting(const QSettings &settings, const DoubleSetting &setting);
QString readSetting(const QSettings &settings, const TextSetting &setting);
void storeSetting(QSettings &settings, const SettingDecl &setting, const QVariant &value);
