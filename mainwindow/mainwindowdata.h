// Texts and helpers that the main window's source files share.
#pragma once

#include <QString>

class QSettings;
class VarnokWrapper;

// The editor's start-up text: one comment line asking for a citation.
const QString &citeMe();
// Editor style sheet while the buffer shows the start-up text.
const QString &bannerStyle();

// Hands the HTTPS proxy (environment first, then the setting) to the engine.
void applyProxySetting(VarnokWrapper &wrapper, QSettings &settings);
// Deletes stale engine-library copies from the configuration folder.
void purgeLibraryLeftovers();
