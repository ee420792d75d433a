// window_timer [--settle MS] [--timeout MS] [--drop FILE]... -- PROGRAM ARGS...
//
// Starts PROGRAM on the X server named by DISPLAY and prints one line of key=value fields:
//   map_ms     milliseconds from just before the fork until its first top-level window is
//              mapped (override-redirect windows, such as menus, do not count);
//   rss_kb, hwm_kb   its resident and peak resident memory MS milliseconds later (default
//              1500): the program idle, with its window up;
//   drop_ms    then, for each FILE in turn, milliseconds from dropping FILE on the window
//              (an XDND drop of its file: URL at the window's centre, as a file manager
//              makes it) until the window's pixels change, which happens when the report
//              has been painted; the title is then checked to be FILE's name.
// The program is stopped afterwards. Meant for a server of the benchmark's own (Xvfb, no
// window manager), where every top-level window that appears is the program's. Files
// dropped one after another must give reports that look different.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double MillisecondsSince(Clock::time_point start)
{
	return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

long StatusField(pid_t pid, const char* key)
{
	std::ifstream status("/proc/" + std::to_string(pid) + "/status");
	std::string line;
	const size_t keyLength = std::strlen(key);
	while (std::getline(status, line)) {
		if (line.compare(0, keyLength, key) == 0 && line.size() > keyLength && line[keyLength] == ':')
			return std::strtol(line.c_str() + keyLength + 1, nullptr, 10);
	}
	return -1;
}

void Stop(pid_t child)
{
	kill(child, SIGTERM);
	for (int i = 0; i < 100; ++i) {
		if (waitpid(child, nullptr, WNOHANG) == child)
			return;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	kill(child, SIGKILL);
	waitpid(child, nullptr, 0);
}

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

class Server {
public:
	explicit Server(xcb_connection_t* connection) : fConnection(connection)
	{
		fRoot = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
	}

	xcb_connection_t* Connection() const { return fConnection; }
	xcb_window_t Root() const { return fRoot; }

	xcb_atom_t Atom(const char* name)
	{
		Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(fConnection,
			xcb_intern_atom(fConnection, 0, static_cast<uint16_t>(std::strlen(name)), name),
			nullptr), &std::free);
		return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
	}

	bool Watch(xcb_window_t window, uint32_t mask)
	{
		xcb_generic_error_t* error = xcb_request_check(fConnection,
			xcb_change_window_attributes_checked(fConnection, window, XCB_CW_EVENT_MASK, &mask));
		std::free(error);
		return error == nullptr;
	}

	// The window's pixels in the rectangle, or empty when they cannot be read.
	std::string Pixels(xcb_window_t window, int16_t x, int16_t y, uint16_t width, uint16_t height)
	{
		Reply<xcb_get_image_reply_t> image(xcb_get_image_reply(fConnection,
			xcb_get_image(fConnection, XCB_IMAGE_FORMAT_Z_PIXMAP, window, x, y, width, height,
				~0U),
			nullptr), &std::free);
		if (!image)
			return {};
		return std::string(reinterpret_cast<const char*>(xcb_get_image_data(image.get())),
			static_cast<size_t>(xcb_get_image_data_length(image.get())));
	}

	std::string TextProperty(xcb_window_t window, xcb_atom_t property)
	{
		Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(fConnection,
			xcb_get_property(fConnection, 0, window, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096),
			nullptr), &std::free);
		if (!reply)
			return {};
		return std::string(static_cast<const char*>(xcb_get_property_value(reply.get())),
			static_cast<size_t>(xcb_get_property_value_length(reply.get())));
	}

	void SendClientMessage(xcb_window_t to, xcb_atom_t type, const uint32_t (&data)[5])
	{
		xcb_client_message_event_t event{};
		event.response_type = XCB_CLIENT_MESSAGE;
		event.format = 32;
		event.window = to;
		event.type = type;
		std::memcpy(event.data.data32, data, sizeof data);
		xcb_send_event(fConnection, 0, to, XCB_EVENT_MASK_NO_EVENT,
			reinterpret_cast<const char*>(&event));
		xcb_flush(fConnection);
	}

private:
	xcb_connection_t* fConnection;
	xcb_window_t fRoot;
};

// One XDND drop of a file on `target`, as the drag source.
class Dropper {
public:
	Dropper(Server& server, xcb_window_t target) : fServer(server), fTarget(target)
	{
		xcb_connection_t* c = server.Connection();
		fSource = xcb_generate_id(c);
		xcb_create_window(c, XCB_COPY_FROM_PARENT, fSource, server.Root(), -10, -10, 1, 1, 0,
			XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
		fSelection = server.Atom("XdndSelection");
		fEnter = server.Atom("XdndEnter");
		fPosition = server.Atom("XdndPosition");
		fStatus = server.Atom("XdndStatus");
		fDrop = server.Atom("XdndDrop");
		fLeave = server.Atom("XdndLeave");
		fCopy = server.Atom("XdndActionCopy");
		fUriList = server.Atom("text/uri-list");
		fTitle = server.Atom("_NET_WM_NAME");
		server.Watch(target, XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
	}

	// Milliseconds until the window's pixels changed, or a negative value with `*why` set.
	double Drop(const std::string& path, Clock::time_point deadline, std::string* why)
	{
		xcb_connection_t* c = fServer.Connection();
		fUri = "file://" + std::filesystem::absolute(path).string() + "\r\n";
		xcb_set_selection_owner(c, fSource, fSelection, XCB_CURRENT_TIME);

		Reply<xcb_get_geometry_reply_t> geometry(
			xcb_get_geometry_reply(c, xcb_get_geometry(c, fTarget), nullptr), &std::free);
		Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(c,
			xcb_translate_coordinates(c, fTarget, fServer.Root(), 0, 0), nullptr), &std::free);
		if (!geometry || !origin) {
			*why = "the window has gone";
			return -1;
		}
		// The text below the menu bar: all of the window but a band at the top and the edges.
		const int16_t left = 8;
		const int16_t top = static_cast<int16_t>(geometry->height / 6);
		const auto width = static_cast<uint16_t>(geometry->width - 2 * left);
		const auto height = static_cast<uint16_t>(geometry->height - top - 8);
		const uint32_t x = static_cast<uint32_t>(origin->dst_x + geometry->width / 2);
		const uint32_t y = static_cast<uint32_t>(origin->dst_y + geometry->height / 2);

		fServer.SendClientMessage(fTarget, fEnter, {fSource, 5U << 24, fUriList, 0, 0});
		fServer.SendClientMessage(fTarget, fPosition, {fSource, 0, (x << 16) | y, 0, fCopy});
		if (!AwaitAcceptance(deadline, why))
			return -1;

		std::string before = fServer.Pixels(fTarget, left, top, width, height);
		if (before.empty()) {
			*why = "cannot read the window's pixels";
			return -1;
		}
		const std::string name = std::filesystem::path(path).filename().string();
		const Clock::time_point start = Clock::now();
		fServer.SendClientMessage(fTarget, fDrop, {fSource, 0, 0, 0, 0});
		std::string title;
		while (Clock::now() < deadline) {
			ServeEvents();
			std::string pixels = fServer.Pixels(fTarget, left, top, width, height);
			if (pixels != before) {
				// The report comes with the title; a change before it is some other paint,
				// such as the window's first one when the drop follows its mapping at once.
				title = fServer.TextProperty(fTarget, fTitle);
				if (title == name)
					return MillisecondsSince(start);
				before = std::move(pixels);
			}
			std::this_thread::sleep_for(std::chrono::microseconds(250));
		}
		*why = "no report of " + path + " appeared (the window is titled '" + title + "')";
		return -1;
	}

private:
	bool AwaitAcceptance(Clock::time_point deadline, std::string* why)
	{
		while (Clock::now() < deadline) {
			for (xcb_generic_event_t* event; (event = xcb_poll_for_event(fServer.Connection()));) {
				std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
				if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
					continue;
				const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
				if (message->type != fStatus)
					continue;
				if (message->data.data32[1] & 1)
					return true;
				fServer.SendClientMessage(fTarget, fLeave, {fSource, 0, 0, 0, 0});
				*why = "the window refuses the drop";
				return false;
			}
			std::this_thread::sleep_for(std::chrono::microseconds(250));
		}
		*why = "the window does not answer the drag";
		return false;
	}

	// Hands the target the file's URL when it asks for the drop's data.
	void ServeEvents()
	{
		xcb_connection_t* c = fServer.Connection();
		for (xcb_generic_event_t* event; (event = xcb_poll_for_event(c));) {
			std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
			if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST)
				continue;
			const auto* request = reinterpret_cast<const xcb_selection_request_event_t*>(event);
			xcb_selection_notify_event_t answer{};
			answer.response_type = XCB_SELECTION_NOTIFY;
			answer.time = request->time;
			answer.requestor = request->requestor;
			answer.selection = request->selection;
			answer.target = request->target;
			answer.property = XCB_ATOM_NONE;
			if (request->target == fUriList && request->property != XCB_ATOM_NONE) {
				xcb_change_property(c, XCB_PROP_MODE_REPLACE, request->requestor,
					request->property, fUriList, 8, static_cast<uint32_t>(fUri.size()),
					fUri.data());
				answer.property = request->property;
			}
			xcb_send_event(c, 0, request->requestor, XCB_EVENT_MASK_NO_EVENT,
				reinterpret_cast<const char*>(&answer));
			xcb_flush(c);
		}
	}

	Server& fServer;
	xcb_window_t fTarget;
	xcb_window_t fSource = 0;
	std::string fUri;
	xcb_atom_t fSelection, fEnter, fPosition, fStatus, fDrop, fLeave, fCopy, fUriList, fTitle;
};

int Usage()
{
	std::fprintf(stderr,
		"usage: window_timer [--settle MS] [--timeout MS] [--drop FILE]... -- PROGRAM ARGS...\n");
	return 2;
}

}  // namespace

int main(int argc, char** argv)
{
	long settleMs = 1500;
	long timeoutMs = 20000;
	std::vector<std::string> drops;
	int first = 1;
	for (; first < argc; ++first) {
		const std::string argument = argv[first];
		if (argument == "--") {
			++first;
			break;
		}
		if (first + 1 >= argc)
			return Usage();
		if (argument == "--settle")
			settleMs = std::strtol(argv[++first], nullptr, 10);
		else if (argument == "--timeout")
			timeoutMs = std::strtol(argv[++first], nullptr, 10);
		else if (argument == "--drop")
			drops.emplace_back(argv[++first]);
		else
			return Usage();
	}
	if (first >= argc)
		return Usage();

	xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
	if (connection == nullptr || xcb_connection_has_error(connection)) {
		std::fprintf(stderr, "window_timer: cannot connect to the X server (DISPLAY)\n");
		return 1;
	}
	Server server(connection);
	if (!server.Watch(server.Root(), XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY)) {
		std::fprintf(stderr, "window_timer: cannot watch the root window\n");
		return 1;
	}

	const Clock::time_point start = Clock::now();
	const pid_t child = fork();
	if (child < 0) {
		std::perror("window_timer: fork");
		return 1;
	}
	if (child == 0) {
		close(xcb_get_file_descriptor(connection));
		execvp(argv[first], argv + first);
		std::perror("window_timer: exec");
		_exit(127);
	}

	Clock::time_point deadline = start + std::chrono::milliseconds(timeoutMs);
	double mapMs = -1;
	xcb_window_t window = 0;
	while (mapMs < 0 && Clock::now() < deadline) {
		xcb_generic_event_t* event = xcb_poll_for_event(connection);
		if (event == nullptr) {
			if (xcb_connection_has_error(connection))
				break;
			if (waitpid(child, nullptr, WNOHANG) == child) {
				std::fprintf(stderr, "window_timer: %s ended before it showed a window\n",
					argv[first]);
				return 1;
			}
			std::this_thread::sleep_for(std::chrono::microseconds(200));
			continue;
		}
		if ((event->response_type & 0x7F) == XCB_MAP_NOTIFY) {
			const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
			if (!map->override_redirect) {
				mapMs = MillisecondsSince(start);
				window = map->window;
			}
		}
		std::free(event);
	}
	if (mapMs < 0) {
		std::fprintf(stderr, "window_timer: %s showed no window within %ld ms\n", argv[first],
			timeoutMs);
		Stop(child);
		return 1;
	}

	std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
	const long rss = StatusField(child, "VmRSS");
	const long hwm = StatusField(child, "VmHWM");
	std::printf("map_ms=%.2f rss_kb=%ld hwm_kb=%ld", mapMs, rss, hwm);

	int status = 0;
	if (!drops.empty()) {
		Dropper dropper(server, window);
		std::string times;
		for (const std::string& path : drops) {
			deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
			std::string why;
			const double elapsed = dropper.Drop(path, deadline, &why);
			if (elapsed < 0) {
				std::fprintf(stderr, "window_timer: %s\n", why.c_str());
				status = 1;
				break;
			}
			char text[32];
			std::snprintf(text, sizeof text, "%s%.2f", times.empty() ? "" : ",", elapsed);
			times += text;
		}
		std::printf(" drop_ms=%s", times.c_str());
	}
	std::printf("\n");
	std::fflush(stdout);
	xcb_disconnect(connection);
	Stop(child);
	return status;
}
