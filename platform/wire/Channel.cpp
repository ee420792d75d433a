/*
 * Moves whole messages, each with at most one file descriptor, and turns system errors into an
 * Outcome. Send loops until every byte has gone; Receive reads a fixed-size header, gets the
 * body's length from it, then reads the body. Given a Wait, both poll before each transfer and use
 * non-blocking calls, so the deadline and cancel hold throughout the message. Closed means the
 * other end went before any byte moved, Cut that it went part-way.
 */
#include "wire/Channel.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace wire {

namespace {

using Clock = std::chrono::steady_clock;

// Until `channel` is ready for `events`, `wait`'s deadline passes or its cancel is readable.
Outcome WaitFor(int channel, short events, const Wait& wait)
{
	pollfd fds[2] = {{channel, events, 0}, {wait.cancel, POLLIN, 0}};
	const nfds_t count = wait.cancel >= 0 ? 2 : 1;
	for (;;) {
		// Rounded up, because 0.4 ms cut down to 0 would count as timed out too early. A deadline
		// already past wins even over a ready channel.
		const auto left = std::chrono::ceil<std::chrono::milliseconds>(wait.deadline - Clock::now());
		if (left.count() <= 0)
			return Outcome::TimedOut;
		const int ready = poll(fds, count, static_cast<int>(std::min<long long>(left.count(), INT_MAX)));
		if (ready < 0 && errno != EINTR)
			return Outcome::Failed;
		if (ready <= 0)
			continue;
		// Checked first, so a cancel wins when the channel is ready as well.
		if (count == 2 && fds[1].revents != 0)
			return Outcome::Cancelled;
		// A hang-up or an error too: the call that follows says which.
		if (fds[0].revents != 0)
			return Outcome::Done;
	}
}

// The descriptors that came with `header` go to `*fd`: one at most in a message.
bool TakeDescriptors(msghdr& header, UniqueFd* fd, bool* taken)
{
	// MSG_CTRUNC means that control data did not fit the buffer, so the message is refused.
	bool fits = (header.msg_flags & MSG_CTRUNC) == 0;
	for (cmsghdr* part = CMSG_FIRSTHDR(&header); part != nullptr; part = CMSG_NXTHDR(&header, part)) {
		if (part->cmsg_level != SOL_SOCKET || part->cmsg_type != SCM_RIGHTS)
			continue;
		// cmsg_len counts its own header: on 64-bit Linux, 20 - 16 leaves 4 bytes, one descriptor.
		const size_t count = (part->cmsg_len - CMSG_LEN(0)) / sizeof(int);
		for (size_t i = 0; i < count; ++i) {
			int received = -1;
			std::memcpy(&received, CMSG_DATA(part) + i * sizeof(int), sizeof(int));
			// Alignment padding can leave room for a second descriptor. It is already open in this
			// process, so it must be closed here or it would leak; the loop goes on to deal with
			// the rest.
			if (*taken) {
				close(received);
				fits = false;
				continue;
			}
			fd->Reset(received);
			*taken = true;
		}
	}
	return fits;
}

// Exactly `size` bytes into `out`; `begun` when bytes of this message came before them.
Outcome ReceiveBytes(int channel, uint8* out, size_t size, bool begun, UniqueFd* fd, bool* taken,
	const std::optional<Wait>& wait)
{
	size_t got = 0;
	while (got < size) {
		if (wait) {
			if (const Outcome ready = WaitFor(channel, POLLIN, *wait); ready != Outcome::Done)
				return ready;
		}
		iovec data{out + got, size - got};
		alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
		msghdr header{};
		header.msg_iov = &data;
		header.msg_iovlen = 1;
		if (fd != nullptr) {
			header.msg_control = control;
			header.msg_controllen = sizeof(control);
		}
		// Readiness can be gone again by the time of this call. MSG_DONTWAIT then gives EAGAIN,
		// which leads back to the timed wait instead of blocking past the deadline.
		const ssize_t count = recvmsg(channel, &header, MSG_CMSG_CLOEXEC | (wait ? MSG_DONTWAIT : 0));
		const bool anything = begun || got > 0;
		if (count < 0) {
			if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
				continue;
			if (errno != ECONNRESET)
				return Outcome::Failed;
			return anything ? Outcome::Cut : Outcome::Closed;
		}
		if (fd != nullptr && !TakeDescriptors(header, fd, taken))
			return Outcome::Malformed;
		if (count == 0)
			return anything ? Outcome::Cut : Outcome::Closed;
		got += static_cast<size_t>(count);
	}
	return Outcome::Done;
}

}  // namespace

Outcome Send(int channel, std::string_view message, int fd, const std::optional<Wait>& wait)
{
	size_t sent = 0;
	while (sent < message.size()) {
		if (wait) {
			if (const Outcome ready = WaitFor(channel, POLLOUT, *wait); ready != Outcome::Done)
				return ready;
		}
		const char* from = message.data() + sent;
		const size_t size = message.size() - sent;
		ssize_t count = 0;
		// The descriptor travels with the first bytes only; attaching it again after a partial
		// send would deliver a duplicate.
		if (sent == 0 && fd >= 0) {
			iovec data{const_cast<char*>(from), size};
			alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
			msghdr header{};
			header.msg_iov = &data;
			header.msg_iovlen = 1;
			header.msg_control = control;
			header.msg_controllen = sizeof(control);
			cmsghdr* part = CMSG_FIRSTHDR(&header);
			part->cmsg_level = SOL_SOCKET;
			part->cmsg_type = SCM_RIGHTS;
			part->cmsg_len = CMSG_LEN(sizeof(int));
			std::memcpy(CMSG_DATA(part), &fd, sizeof(int));
			count = sendmsg(channel, &header, MSG_NOSIGNAL | (wait ? MSG_DONTWAIT : 0));
		} else if (wait || fd >= 0) {
			count = send(channel, from, size, MSG_NOSIGNAL | (wait ? MSG_DONTWAIT : 0));
		} else {
			count = write(channel, from, size);
		}
		if (count < 0) {
			// Nothing was sent, so the same bytes are tried again.
			if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)
				continue;
			if (errno != EPIPE && errno != ECONNRESET)
				return Outcome::Failed;
			return sent > 0 ? Outcome::Cut : Outcome::Closed;
		}
		sent += static_cast<size_t>(count);
	}
	return Outcome::Done;
}

Outcome Receive(int channel, Kind kind, std::vector<uint8>* message, UniqueFd* fd,
	const std::optional<Wait>& wait)
{
	bool taken = false;
	message->assign(kHeaderSize, 0);
	if (const Outcome header = ReceiveBytes(channel, message->data(), kHeaderSize, false, fd, &taken, wait);
		header != Outcome::Done)
		return header;
	const auto length = BodyLength(*message, kind);
	// A header that BodyLength rejects ends here, before the buffer grows for a body.
	if (!length)
		return Outcome::Malformed;
	message->resize(kHeaderSize + *length);
	// Passing true makes an end of stream count as Cut even before the first body byte, since the
	// header has arrived. Sharing `taken` keeps the limit of one descriptor across both reads.
	return ReceiveBytes(channel, message->data() + kHeaderSize, *length, true, fd, &taken, wait);
}

}  // namespace wire
