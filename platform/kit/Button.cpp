/*
 * Keeps the button's label and hands its look and message to the display. The default state is not
 * stored here: it is the window's default button pointer, so setting one button as default takes
 * the role from another.
 */
#include "kit/Button.h"

#include "kit/DisplayLink.h"
#include "kit/Window.h"

BButton::BButton(BRect frame, const char* name, const char* label, BMessage* message,
	uint32 resizingMode, uint32 flags)
	: BView(frame, name, resizingMode, flags), BInvoker(message, nullptr),
	  fLabel(label != nullptr ? label : "")
{
}

void BButton::SetLabel(const char* label)
{
	fLabel.assign(label != nullptr ? label : "");
	Changed();
}

void BButton::MakeDefault(bool isDefault)
{
	// Without a window there is nowhere to record the role, so the call has no effect.
	if (Window() == nullptr)
		return;
	// MakeDefault(false) clears the window's default only if it is this button; another button
	// keeps the role.
	if (isDefault)
		Window()->SetDefaultButton(this);
	else if (IsDefault())
		Window()->SetDefaultButton(nullptr);
}

bool BButton::IsDefault() const
{
	return Window() != nullptr && Window()->DefaultButton() == this;
}

void BButton::DescribeTo(ViewState* state) const
{
	BView::DescribeTo(state);
	state->kind = ViewState::Kind::Button;
	state->label = fLabel;
	state->invoke = DescribeInvoke(Window());
}
