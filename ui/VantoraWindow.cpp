/*
 * Builds a report window from the top down: the File menu bar first, then the scrolling info view
 * in the space left below it. Menu choices travel as messages, to the application or to this
 * window.
 */
#include "ui/VantoraWindow.h"

#include "ui/MessageCodes.h"
#include "report/VantoraView.h"
#include "kit/AppDefs.h"
#include "kit/Application.h"
#include "kit/Menu.h"
#include "kit/MenuBar.h"
#include "kit/MenuItem.h"
#include "kit/Message.h"
#include "kit/ScrollView.h"

VantoraWindow::VantoraWindow(BRect frame)
	: BWindow(frame, "Vantora.C", B_DOCUMENT_WINDOW_LOOK, B_NORMAL_WINDOW_FEEL, 0,
		  B_CURRENT_WORKSPACE)
{
	auto* menuBar = new BMenuBar(BRect(0, 0, -1, -1), "menubar", B_FOLLOW_LEFT_RIGHT_TOP,
		B_ITEMS_IN_ROW, true);
	auto* fileMenu = new BMenu("File", B_ITEMS_IN_COLUMN);

	auto* about = new BMenuItem("About...", new BMessage(B_ABOUT_REQUESTED));
	about->SetTarget(be_app);
	auto* newWindow = new BMenuItem("New Window", new BMessage(MSG_NEW_WINDOW), 'N', 0);
	newWindow->SetTarget(be_app);
	// No target: "Close" asks this window.
	auto* close = new BMenuItem("Close", new BMessage(B_QUIT_REQUESTED), 'W', 0);
	auto* quit = new BMenuItem("Quit", new BMessage(B_QUIT_REQUESTED), 'Q', 0);
	// Carries the same message as "Close"; only the target makes it ask the application instead of
	// this window.
	quit->SetTarget(be_app);
	fileMenu->AddItem(about);
	fileMenu->AddItem(newWindow);
	fileMenu->AddItem(close);
	fileMenu->AddItem(quit);

	menuBar->AddItem(fileMenu);
	AddChild(menuBar);

	// Below the bar, which has sized itself on being added; room for the scroll bar.
	BRect rect = Bounds();
	const BRect menuFrame = menuBar->Frame();
	// Frame edges are inclusive: a bar from 0 to 18 fills 19 rows, so the view starts at 19.
	rect.top += (menuFrame.bottom - menuFrame.top) + 1;
	rect.right -= B_V_SCROLL_BAR_WIDTH;

	auto* infoView = new VantoraView(rect);
	AddChild(new BScrollView("", infoView, B_FOLLOW_ALL_SIDES, 0, false, true, B_NO_BORDER));
}

bool VantoraWindow::QuitRequested()
{
	// With no application object there is nobody to tell, and the window still agrees to close.
	if (be_app != nullptr)
		be_app->PostMessage(MSG_WINDOW_CLOSED);
	return true;
}
