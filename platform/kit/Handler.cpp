/*
 * Gives handlers their tokens and takes them out of their looper when they are destroyed.
 */
#include "kit/Handler.h"

#include <atomic>

#include "kit/Looper.h"

namespace {

// Starts at 1 because target 0 in an envelope means the looper itself.
std::atomic<int64> sNextToken{1};

}  // namespace

BHandler::BHandler(const char* name) : fName(name ? name : ""), fToken(sNextToken++) {}

BHandler::~BHandler()
{
	if (fLooper != nullptr && fLooper != this)
		fLooper->RemoveHandler(this);
}

void BHandler::MessageReceived(BMessage*) {}
