#include "display/OpenDisplay.h"

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <string_view>

#include "display/QtDisplay.h"

namespace {

std::string Env(const char* name)
{
	const char* value = std::getenv(name);
	return value != nullptr ? value : "";
}

bool XServerReachable(std::string* whyNot)
{
	const std::string display = Env("DISPLAY");
	if (display.empty()) {
		*whyNot = "DISPLAY is not set";
		return false;
	}
	xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
	const bool ok = connection != nullptr && xcb_connection_has_error(connection) == 0;
	if (connection != nullptr)
		xcb_disconnect(connection);
	if (!ok)
		*whyNot = "cannot connect to the X server at DISPLAY=" + display;
	return ok;
}

bool WaylandReachable(std::string* whyNot)
{
	const std::string name = Env("WAYLAND_DISPLAY");
	if (name.empty()) {
		*whyNot = "WAYLAND_DISPLAY is not set";
		return false;
	}
	const std::string socket = name.front() == '/' ? name : Env("XDG_RUNTIME_DIR") + "/" + name;
	struct stat info {};
	if (stat(socket.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) {
		*whyNot = "no Wayland compositor at " + socket;
		return false;
	}
	return true;
}

}  // namespace

bool DisplayAvailable(std::string* whyNot)
{
	std::string reason;
	std::string platform = Env("QT_QPA_PLATFORM");
	// "xcb:option=..." or a list "wayland;xcb": the first platform decides.
	platform = platform.substr(0, platform.find_first_of(":;"));
	bool ok = false;
	if (platform == "xcb") {
		ok = XServerReachable(&reason);
	} else if (platform == "wayland" || platform == "wayland-egl") {
		ok = WaylandReachable(&reason);
	} else if (!platform.empty()) {
		ok = true;  // offscreen, vnc, linuxfb...: Qt needs no server to find
	} else {
		std::string x11Reason;
		std::string waylandReason;
		ok = XServerReachable(&x11Reason) || WaylandReachable(&waylandReason);
		reason = x11Reason + "; " + waylandReason;
	}
	if (!ok && whyNot != nullptr)
		*whyNot = reason;
	return ok;
}

std::unique_ptr<DisplayLink> OpenDisplay(std::string* whyNot,
	std::function<void()> afterFirstWindowShown)
{
	if (!DisplayAvailable(whyNot))
		return nullptr;
	// Without an explicit platform, prefer X11 when it answers, else Wayland.
	if (Env("QT_QPA_PLATFORM").empty()) {
		std::string ignored;
		if (!XServerReachable(&ignored))
			setenv("QT_QPA_PLATFORM", "wayland", 1);
		else
			setenv("QT_QPA_PLATFORM", "xcb", 1);
	}
	auto display = std::make_unique<QtDisplay>();
	if (afterFirstWindowShown)
		display->AfterFirstWindowShown(std::move(afterFirstWindowShown));
	return display;
}
