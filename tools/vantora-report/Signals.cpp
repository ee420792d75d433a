#include "Signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>

#include <cerrno>
#include <cstdint>

namespace {

// Those the program was not started to ignore: under nohup, SIGHUP stays ignored (blocked,
// an ignored signal would be queued for the watch all the same).
sigset_t EndingSignals()
{
	sigset_t signals;
	sigemptyset(&signals);
	for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
		struct sigaction now {};
		if (sigaction(signal, nullptr, &now) == 0 && now.sa_handler == SIG_IGN)
			continue;
		sigaddset(&signals, signal);
	}
	return signals;
}

}  // namespace

SignalWatch::SignalWatch(std::function<void(int signal)> ended)
{
	const sigset_t signals = EndingSignals();
	pthread_sigmask(SIG_BLOCK, &signals, nullptr);
	fSignals.Reset(signalfd(-1, &signals, SFD_CLOEXEC));
	fStop.Reset(eventfd(0, EFD_CLOEXEC));
	if (!fSignals.IsValid() || !fStop.IsValid()) {
		// Without a watch the signals end the program as they always would.
		pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
		return;
	}
	fThread = std::thread([this, ended = std::move(ended)] {
		pollfd waits[2] = {{fSignals.Get(), POLLIN, 0}, {fStop.Get(), POLLIN, 0}};
		for (;;) {
			if (poll(waits, 2, -1) < 0) {
				if (errno == EINTR)
					continue;
				return;
			}
			if (waits[1].revents != 0)
				return;
			signalfd_siginfo taken{};
			if (read(fSignals.Get(), &taken, sizeof(taken)) == sizeof(taken)) {
				ended(static_cast<int>(taken.ssi_signo));
				return;
			}
		}
	});
}

SignalWatch::~SignalWatch()
{
	if (!fThread.joinable())
		return;
	const uint64_t one = 1;
	[[maybe_unused]] const ssize_t written = write(fStop.Get(), &one, sizeof(one));
	fThread.join();
}
