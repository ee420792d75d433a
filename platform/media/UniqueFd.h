// One owned file descriptor, closed when its owner goes. Plain value; one thread at a time.
#pragma once

#include <unistd.h>

#include <utility>

class UniqueFd {
public:
	UniqueFd() = default;
	explicit UniqueFd(int fd) : fFd(fd) {}
	~UniqueFd() { Reset(); }

	UniqueFd(UniqueFd&& other) noexcept : fFd(other.Release()) {}
	UniqueFd& operator=(UniqueFd&& other) noexcept
	{
		if (this != &other)
			Reset(other.Release());
		return *this;
	}
	UniqueFd(const UniqueFd&) = delete;
	UniqueFd& operator=(const UniqueFd&) = delete;

	int Get() const { return fFd; }
	bool IsValid() const { return fFd >= 0; }
	int Release() { return std::exchange(fFd, -1); }
	void Reset(int fd = -1)
	{
		if (fFd >= 0)
			close(fFd);
		fFd = fd;
	}

private:
	int fFd = -1;
};
