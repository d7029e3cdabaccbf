// A variable of an input script that the user can give a value before a run: shared by
// the editor (which finds them), the main window (which keeps them) and the engine
// commands (which set them).
#pragma once

#include <QString>

struct VariableEntry
{
    QString name;
    QString value;       // the user's value; empty for none
    QString scriptValue; // values of the script's own index definition; empty if only referred to
};
