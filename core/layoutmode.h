// The window layout: individual windows, or the views docked around the editor.
#pragma once

// Layout forced by the command line: -1 not forced, 0 individual windows, 1 docked.
extern int forcedlayout;
void forceLayout(bool docked);
// Whether the views are docked: the forced layout, else the layout the main window
// shows (a layout stored after it was built waits for the next start), else, without a
// main window, the "docked" setting read anew on every call.
bool dockedLayout();

// The main window records its layout before it builds anything that asks, and forgets
// it when it is gone, so that a later main window starts from the setting.
void setLayoutInUse(bool docked);
void clearLayoutInUse();
// Whether a layout chosen in the preferences needs a relaunch: only when it is a new
// choice (not the stored one) and not already the layout on screen.
bool layoutChoiceNeedsRelaunch(bool chosen, bool stored, bool inUse);
