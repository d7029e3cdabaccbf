// The program's main-window mode, started by the program entry.
#pragma once

#include <QString>

// Shows the main window with the optional input file and runs the event loop; the
// program's exit status.
int runMainWindow(const QString &inputFile, int width, int height);
