// Opening the screen for the kit, without Qt in the caller's includes.
#pragma once

#include <functional>
#include <memory>
#include <string>

class DisplayLink;

// Says, for the program, that no display can be had and why (`whyNot`, one clause).
using NoDisplayMessage = void (*)(const std::string& whyNot);

// Opens the Qt display for this process and installs it as the kit's display; it stays
// installed until the returned object is destroyed (after BApplication::Run has returned).
//
// The display is looked for once: each platform of QT_QPA_PLATFORM in its order, or without
// it an X server at DISPLAY and then a Wayland compositor at WAYLAND_DISPLAY, each only where
// its variable names one. The connection that answered stays open until Qt has its own (an
// X server whose last client leaves resets, and a connection during the reset fails), and
// Qt is asked for that platform alone. Headless platforms (offscreen, vnc, ...) need no
// server to be found.
//
// Where no display answers, `say` is called with the reasons and null is returned: the
// caller ends with status 1. Where Qt cannot start on the display that answered after all
// (it went away in between), `say` is called with Qt's reason and the process ends at once
// with status 1: Qt cannot go on, and it is not let abort.
//
// `afterFirstWindowShown`, if given, runs once on the display thread right after the first
// window has been painted.
std::unique_ptr<DisplayLink> OpenDisplay(NoDisplayMessage say,
	std::function<void()> afterFirstWindowShown = {});
