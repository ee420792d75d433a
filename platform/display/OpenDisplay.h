// Opening the screen for the kit, without Qt in the caller's includes.
#pragma once

#include <functional>
#include <memory>
#include <string>

class DisplayLink;

// Opens the Qt display for this process and installs it as the kit's display; it stays
// installed until the returned object is destroyed (after BApplication::Run has returned).
// Where no display can be had (no X server or Wayland compositor to talk to, and no
// headless platform asked for), returns null with the reason in `whyNot`, without letting
// Qt abort the process. `afterFirstWindowShown`, if given, runs once on the display thread
// right after the first window has been painted.
std::unique_ptr<DisplayLink> OpenDisplay(std::string* whyNot,
	std::function<void()> afterFirstWindowShown = {});

// The check OpenDisplay makes first: true when Qt will find a screen.
bool DisplayAvailable(std::string* whyNot);
