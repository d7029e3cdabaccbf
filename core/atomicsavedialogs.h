// The atomic save (core/atomicsave.h) with its failure reported to the user.
#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

class QIODevice;
class QWidget;

// Saves as saveFileAtomically does and reports a failure in the one warning box:
// "Cannot save to file <path>:" and the reason. True on success.
bool saveFileAtomically(QWidget *parent, const QString &title, const QString &path,
                        const QByteArray &bytes);
bool saveFileAtomically(QWidget *parent, const QString &title, const QString &path,
                        const std::function<QString(QIODevice &out)> &write);
