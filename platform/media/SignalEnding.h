// A program ended by SIGINT, SIGTERM or SIGHUP ends its helpers (every child it started)
// first, and then exits with status 128 + the signal's number, as vantora-report does. A
// signal the program was started to ignore (nohup) stays ignored. The handler only writes
// the signal's number to a pipe; a thread of its own does the rest.
#pragma once

// Once, early in main. Any thread.
void EndHelpersOnSignals();
