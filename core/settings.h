// Readers of the settings store that survive damaged values: a missing key, a value
// of the wrong type or one that does not parse gives the default (the store keeps
// everything as text), and values that would make the program unusable are kept in
// range. Every reader of the store goes through these.
#pragma once

#include <QString>
#include <QStringList>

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
