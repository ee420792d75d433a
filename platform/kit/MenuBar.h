// BMenuBar: the row of menus at the top of a window. With resize-to-fit it takes the
// width of its parent and the display's menu height when it is attached, so its Frame() is
// right as soon as it has been added.
#pragma once

#include "kit/Menu.h"

class BMenuBar : public BMenu {
public:
	BMenuBar(BRect frame, const char* name, uint32 resizingMode = B_FOLLOW_LEFT_RIGHT_TOP,
		menu_layout layout = B_ITEMS_IN_ROW, bool resizeToFit = true);

	void AttachedToWindow() override;
	void DescribeTo(ViewState* state) const override;

	// The height without a display.
	static constexpr float kHeadlessHeight = 20;

private:
	bool fResizeToFit;
};
