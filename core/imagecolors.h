// The colour names of the engine's image renderer, shared by the colour fields of the
// snapshot viewer and the readers of its settings.
#pragma once

#include <QString>
#include <QStringList>

// The 140 colour names the engine's image command knows, sorted, lower case.
const QStringList &varnokImageColors();
// `name` is one of them, exactly.
bool isImageColor(const QString &name);
