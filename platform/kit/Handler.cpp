#include "kit/Handler.h"

void BHandler::MessageReceived(BMessage*) {}
