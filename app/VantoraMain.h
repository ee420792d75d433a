// The program: opens the display, runs the application until it quits, and returns the
// exit status: 0, or 1 with a message on standard error when there is no display.
#pragma once

int VantoraMain();
