// The info view as a window holds it: placeholder text, margins, focus.
#include <gtest/gtest.h>

#include <memory>

#include "report/VantoraView.h"
#include "kit/GraphicsDefs.h"
#include "kit/Window.h"

namespace {

// Checks the view's starting text and settings, its text rectangle before and after a resize, and
// that it takes the focus when added to a window. The rectangle is worked out from the view's own
// bounds, which start at 0, 0 wherever the frame lies.
TEST(VantoraViewConstruction, ShowsThePlaceholderReadOnlyAndSelectable)
{
	VantoraView view(BRect(10, 20, 310, 420));
	EXPECT_STREQ(view.Text(), "Drop a file here");
	EXPECT_FALSE(view.IsEditable());
	EXPECT_TRUE(view.IsSelectable());
	EXPECT_TRUE(view.DoesWordWrap());
}

TEST(VantoraViewConstruction, InsetsTheTextRectBy3FromTheBounds)
{
	VantoraView view(BRect(10, 20, 310, 420));
	EXPECT_EQ(view.TextRect(), BRect(3, 3, 297, 397));
}

// After a resize the bottom is not inset: a height of 120 gives 120, while a width of 500 gives
// 500 - 3 = 497.
TEST(VantoraViewResize, KeepsSideMarginsAndTopAt3)
{
	VantoraView view(BRect(0, 0, 299, 299));
	view.ResizeTo(500, 120);
	EXPECT_EQ(view.TextRect(), BRect(3, 3, 497, 120));
	view.ResizeTo(40, 800);
	EXPECT_EQ(view.TextRect(), BRect(3, 3, 37, 800));
}

TEST(VantoraViewResize, HookAloneSetsTheRectFromTheCurrentBounds)
{
	VantoraView view(BRect(0, 0, 199, 99));
	// The size passed in is ignored: the right edge is 199 - 3 = 196, not 997.
	view.FrameResized(1000, 1000);
	EXPECT_EQ(view.TextRect(), BRect(3, 3, 196, 99));
}

TEST(VantoraViewAttach, TakesTheFocusOfItsWindow)
{
	BWindow window(BRect(100, 100, 399, 399), "Vantora.C", B_TITLED_WINDOW_LOOK,
		B_NORMAL_WINDOW_FEEL, 0);
	auto* view = new VantoraView(window.Bounds());
	EXPECT_FALSE(view->IsFocus());
	window.AddChild(view);
	EXPECT_TRUE(view->IsFocus());
	EXPECT_EQ(window.CurrentFocus(), view);
}

}  // namespace
