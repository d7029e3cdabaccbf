// The process's memory set-up for large, short-lived text buffers.
#pragma once

// Whether huge pages back a program's memory only where the program asks for them
// (the system's transparent huge pages set to "madvise") and this build allocates
// with the C library's allocator, which can be asked to.
bool largePagesOnRequest();

// A long run's output view keeps tens of megabytes of text, which the text document
// copies into a fresh buffer every few appends; backed by 4 KiB pages, each such
// buffer costs thousands of page faults, most of a tick's time. Where huge pages come
// only on request, this re-executes the program once with the C library told to ask
// for them, and returns in the new process; it returns at once where nothing is to be
// done, where the user set that choice already, or when the re-execution fails.
// The new process restores the environment it was given, so that programs started
// from it see the user's own. Call it first thing in main.
void requestLargePagesForLargeBlocks(char **argv);
