// The window layout: individual windows, or the views docked around the editor.
#pragma once

// Layout forced by the command line: -1 not forced, 0 individual windows, 1 docked.
extern int forcedlayout;
void forceLayout(bool docked);
// The forced layout, else the "docked" setting read anew on every call.
bool dockedLayout();

// The layout the main window shows, recorded when it is built (a layout stored later
// waits for the next start); without a main window, dockedLayout().
void setLayoutInUse(bool docked);
void clearLayoutInUse();
bool layoutInUse();
// Whether a layout chosen in the preferences needs a relaunch: only when it is a new
// choice (not the stored one) and not already the layout on screen.
bool layoutChoiceNeedsRelaunch(bool chosen, bool stored, bool inUse);
