#include "media/SignalEnding.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

#include "media/ChildProcess.h"

namespace {

// A killed helper ends within moments; one the kernel holds cannot be waited for.
constexpr std::chrono::milliseconds kEndingGrace{500};

int gNoted = -1;  // the pipe's end the handler writes to

void NoteSignal(int signal)
{
	const int saved = errno;
	const auto number = static_cast<unsigned char>(signal);
	[[maybe_unused]] const ssize_t written = write(gNoted, &number, 1);
	errno = saved;
}

[[noreturn]] void EndBy(int signal)
{
	ChildProcess::EndAll(kEndingGrace);
	_exit(128 + signal);
}

}  // namespace

void EndHelpersOnSignals()
{
	static std::once_flag once;
	std::call_once(once, [] {
		int ends[2];
		if (pipe2(ends, O_CLOEXEC) != 0)
			return;
		// A flood of signals must never block the handler.
		fcntl(ends[1], F_SETFL, O_NONBLOCK);
		gNoted = ends[1];
		std::thread([noted = ends[0]] {
			for (;;) {
				unsigned char number = 0;
				const ssize_t got = read(noted, &number, 1);
				if (got == 1)
					EndBy(number);
				if (got == 0 || errno != EINTR)
					return;
			}
		}).detach();

		struct sigaction action {};
		action.sa_handler = NoteSignal;
		sigemptyset(&action.sa_mask);
		action.sa_flags = SA_RESTART;
		for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
			struct sigaction before {};
			if (sigaction(signal, nullptr, &before) == 0 && before.sa_handler == SIG_IGN)
				continue;
			sigaction(signal, &action, nullptr);
		}
	});
}
