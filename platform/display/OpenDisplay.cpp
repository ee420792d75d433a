#include "display/OpenDisplay.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <QString>
#include <QtGlobal>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "display/QtDisplay.h"

namespace {

std::string Env(const char* name)
{
	const char* value = std::getenv(name);
	return value != nullptr ? value : "";
}

struct XcbDisconnect {
	void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// A connection to the X server at DISPLAY, or null with the reason.
XConnection ReachX(std::string* whyNot)
{
	const std::string display = Env("DISPLAY");
	if (display.empty()) {
		*whyNot = "DISPLAY is not set";
		return nullptr;
	}
	// Never null: a connection that failed is one in an error state.
	XConnection connection(xcb_connect(nullptr, nullptr));
	if (xcb_connection_has_error(connection.get()) != 0) {
		*whyNot = "cannot connect to the X server at DISPLAY=" + display;
		return nullptr;
	}
	return connection;
}

// Whether a Wayland compositor takes a connection at WAYLAND_DISPLAY, as Qt's would make it.
bool ReachWayland(std::string* whyNot)
{
	const std::string name = Env("WAYLAND_DISPLAY");
	if (name.empty()) {
		*whyNot = "WAYLAND_DISPLAY is not set";
		return false;
	}
	const std::string runtime = Env("XDG_RUNTIME_DIR");
	if (name.front() != '/' && runtime.empty()) {
		*whyNot = "XDG_RUNTIME_DIR is not set for WAYLAND_DISPLAY=" + name;
		return false;
	}
	const std::string path = name.front() == '/' ? name : runtime + "/" + name;
	sockaddr_un address{};
	address.sun_family = AF_UNIX;
	bool ok = false;
	if (path.size() < sizeof(address.sun_path)) {
		std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
		const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
		if (fd >= 0) {
			int result = 0;
			do {
				result = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
			} while (result != 0 && errno == EINTR);
			ok = result == 0;
			close(fd);
		}
	}
	if (!ok)
		*whyNot = "no Wayland compositor at " + path;
	return ok;
}

// The platform Qt is asked for, and the X connection that answered for it (null for the
// others), held until Qt has its own.
struct Choice {
	std::string entry;  // of QT_QPA_PLATFORM: "name" or "name:options"
	XConnection x;
};

// The first platform of `platforms` ("name[:options];...", as in QT_QPA_PLATFORM) whose
// display answers, each looked for once; or nothing, with every platform's reason.
std::optional<Choice> Choose(std::string_view platforms, std::string* whyNot)
{
	std::string reasons;
	while (!platforms.empty()) {
		const size_t end = std::min(platforms.find(';'), platforms.size());
		const std::string entry(platforms.substr(0, end));
		platforms.remove_prefix(std::min(end + 1, platforms.size()));
		const std::string name = entry.substr(0, entry.find(':'));
		if (name.empty())
			continue;
		std::string reason;
		if (name == "xcb") {
			if (XConnection x = ReachX(&reason))
				return Choice{entry, std::move(x)};
		} else if (name.starts_with("wayland")) {
			if (ReachWayland(&reason))
				return Choice{entry, nullptr};
		} else {
			return Choice{entry, nullptr};  // offscreen, vnc, linuxfb...: no server to find
		}
		reasons += (reasons.empty() ? "" : "; ") + reason;
	}
	*whyNot = reasons.empty() ? "QT_QPA_PLATFORM names no platform" : reasons;
	return std::nullopt;
}

// While Qt starts: its messages are held, and passed on once it has started. The fatal one
// that ends a start on no usable platform (Qt's "Reinstalling the application may fix this
// problem", then an abort) ends the process with the program's message and status 1
// instead, with the reason Qt gave before it.
class QtStart {
public:
	QtStart(NoDisplayMessage say, std::string platform)
	{
		const std::lock_guard lock(sMutex);
		sSay = say;
		sPlatform = std::move(platform);
		sPrevious = qInstallMessageHandler(Handle);
	}

	~QtStart()
	{
		std::vector<Held> held;
		QtMessageHandler previous = nullptr;
		{
			const std::lock_guard lock(sMutex);
			qInstallMessageHandler(sPrevious);
			previous = sPrevious;
			held.swap(sHeld);
		}
		for (const Held& message : held) {
			const QMessageLogContext context(message.file, message.line, message.function,
				message.category);
			previous(message.type, context, message.text);
		}
	}

	QtStart(const QtStart&) = delete;
	QtStart& operator=(const QtStart&) = delete;

private:
	struct Held {
		QtMsgType type;
		const char* file;  // the context's strings are Qt's static ones
		int line;
		const char* function;
		const char* category;
		QString text;
	};

	static void Handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
	{
		const std::lock_guard lock(sMutex);
		if (type != QtFatalMsg) {
			sHeld.push_back({type, context.file, context.line, context.function, context.category,
				text});
			return;
		}
		// Qt's own platform messages tell why; its fatal text only that none could start.
		const auto platform = std::find_if(sHeld.begin(), sHeld.end(), IsPlatformMessage);
		const Held* cause = sHeld.empty() ? nullptr : &sHeld.front();
		if (platform != sHeld.end())
			cause = &*platform;
		std::string reason = "Qt cannot start its \"" + sPlatform + "\" platform";
		if (cause != nullptr)
			reason += ": " + cause->text.trimmed().toStdString();
		sSay(reason);
		std::fflush(nullptr);
		std::_Exit(1);
	}

	static bool IsPlatformMessage(const Held& message)
	{
		return message.category != nullptr &&
			std::string_view(message.category).starts_with("qt.qpa");
	}

	static inline std::mutex sMutex;
	static inline NoDisplayMessage sSay = nullptr;
	static inline std::string sPlatform;
	static inline QtMessageHandler sPrevious = nullptr;
	static inline std::vector<Held> sHeld;
};

}  // namespace

std::unique_ptr<DisplayLink> OpenDisplay(NoDisplayMessage say,
	std::function<void()> afterFirstWindowShown)
{
	std::string requested = Env("QT_QPA_PLATFORM");
	if (requested.find_first_not_of(';') == std::string::npos)
		requested = "xcb;wayland";  // X11 when it answers, else Wayland
	std::string whyNot;
	std::optional<Choice> choice = Choose(requested, &whyNot);
	if (!choice) {
		say(whyNot);
		return nullptr;
	}
	// Qt is asked for the platform that answered, and for no other.
	setenv("QT_QPA_PLATFORM", choice->entry.c_str(), 1);
	std::unique_ptr<QtDisplay> display;
	{
		const QtStart start(say, choice->entry.substr(0, choice->entry.find(':')));
		display = std::make_unique<QtDisplay>();
	}
	// Qt holds a connection of its own now: the server does not see its last client leave.
	choice->x.reset();
	if (afterFirstWindowShown)
		display->AfterFirstWindowShown(std::move(afterFirstWindowShown));
	return display;
}
