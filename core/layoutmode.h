// The window layout: individual windows, or the views docked around the editor.
#pragma once

// Layout forced by the command line: -1 not forced, 0 individual windows, 1 docked.
extern int forcedlayout;
void forceLayout(bool docked);
// The forced layout, else the "docked" setting read anew on every call.
bool dockedLayout();
