// BButton: a labelled button that sends its message when clicked, or when Enter is pressed
// while it is its window's default button. Without a target the message goes to the window.
#pragma once

#include <string>

#include "kit/Invoker.h"
#include "kit/View.h"

class BButton : public BView, public BInvoker {
public:
	// Takes ownership of `message`.
	BButton(BRect frame, const char* name, const char* label, BMessage* message,
		uint32 resizingMode = B_FOLLOW_LEFT_TOP, uint32 flags = B_WILL_DRAW | B_NAVIGABLE);

	const char* Label() const { return fLabel.c_str(); }
	void SetLabel(const char* label);
	// Makes this the button that Enter presses in its window.
	void MakeDefault(bool isDefault);
	bool IsDefault() const;

	void DescribeTo(ViewState* state) const override;

protected:
	const BWindow* InvokerWindow() const override { return Window(); }

private:
	std::string fLabel;
};
