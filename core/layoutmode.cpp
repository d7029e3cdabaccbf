/*
 * Decides between docked views and individual windows from three sources kept as -1 (unset), 0 or
 * 1, in this order: the command-line force, the layout on screen, then the stored setting.
 */
#include "core/layoutmode.h"

#include "core/settingdecls.h"
#include "core/settings.h"

#include <QSettings>

int forcedlayout = -1;

namespace {
int shownLayout = -1;
}

void forceLayout(bool docked)
{
    forcedlayout = docked ? 1 : 0;
}

bool dockedLayout()
{
    if (forcedlayout == 0 || forcedlayout == 1) return forcedlayout == 1;
    if (shownLayout == 0 || shownLayout == 1) return shownLayout == 1;
    return readSetting(QSettings(), Decl::DOCKED);
}

void setLayoutInUse(bool docked)
{
    shownLayout = docked ? 1 : 0;
}

void clearLayoutInUse()
{
    shownLayout = -1;
}

bool layoutChoiceNeedsRelaunch(bool chosen, bool stored, bool inUse)
{
    // Example: chosen docked, stored windows, docked on screen gives false, because the screen
    // already matches the choice.
    return chosen != stored && chosen != inUse;
}
