// BScrollView: a frame around a target view with scroll bars beside it. The target becomes
// the scroll view's child; a vertical bar B_V_SCROLL_BAR_WIDTH wide sits right of it, so
// the scroll view covers the target's old frame plus the bar.
#pragma once

#include "kit/View.h"

constexpr float B_V_SCROLL_BAR_WIDTH = 14;
constexpr float B_H_SCROLL_BAR_HEIGHT = 14;

class BScrollView : public BView {
public:
	BScrollView(const char* name, BView* target, uint32 resizingMode = B_FOLLOW_LEFT_TOP,
		uint32 flags = 0, bool horizontal = false, bool vertical = false,
		border_style border = B_FANCY_BORDER);


	void DescribeTo(ViewState* state) const override;

private:
	BView* fTarget;
	bool fHorizontal;
	bool fVertical;
};
