// Addresses handed to the desktop's browser.
#pragma once

class QUrl;
class QWidget;

// Hands the address to the desktop's browser; when none takes it, says so in a
// warning box that shows the address, so that a click never does nothing.
void openUrlOrWarn(QWidget *parent, const QUrl &url);
