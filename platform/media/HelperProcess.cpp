#include "media/HelperProcess.h"

std::unique_ptr<HelperProcess> HelperProcess::Start(const std::string& program, int* error)
{
	UniqueFd socket;
	auto process = ChildProcess::StartWithChannel(program, ChildProcess::Kind::Helper, &socket, error);
	if (!process)
		return nullptr;
	return std::unique_ptr<HelperProcess>(new HelperProcess(std::move(process), std::move(socket)));
}

HelperProcess::HelperProcess(std::unique_ptr<ChildProcess> process, UniqueFd socket)
	: fProcess(std::move(process)), fSocket(std::move(socket))
{
}

HelperProcess::~HelperProcess()
{
	// The channel closes first: a helper that reads it ends by itself.
	fSocket.Reset();
	fProcess.reset();
}
