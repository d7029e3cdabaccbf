#include "core/layoutmode.h"

#include "core/settingdecls.h"
#include "core/settings.h"

#include <QSettings>

int forcedlayout = -1;

void forceLayout(bool docked)
{
    forcedlayout = docked ? 1 : 0;
}

bool dockedLayout()
{
    if (forcedlayout == 0 || forcedlayout == 1) return forcedlayout == 1;
    return readSetting(QSettings(), Decl::DOCKED);
}
