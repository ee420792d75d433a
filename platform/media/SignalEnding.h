// A program ended by SIGINT, SIGTERM or SIGHUP ends its helpers first, and then ends by that
// signal, as it would have (its parent sees the signal; a shell shows 128 + its number).
// A signal the program was started to ignore (nohup) stays ignored. The handler only
// writes the signal's number to a pipe; a thread of its own does the rest.
#pragma once

// Once, early in main. Any thread.
void EndHelpersOnSignals();
