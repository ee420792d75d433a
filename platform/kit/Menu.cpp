/*
 * Collects menu items and turns the tree of menus into plain MenuItemState values for the display.
 * Each item points to its menu and each submenu to the item that opens it, and MenuWindow follows
 * these links upwards.
 */
#include "kit/Menu.h"

#include "kit/DisplayLink.h"
#include "kit/MenuItem.h"
#include "kit/Window.h"

// The display shows a menu bar's items in a row and a menu's in a column, whatever the layout.
BMenu::BMenu(const char* name, menu_layout)
	: BView(BRect(), name, B_FOLLOW_LEFT_TOP, B_WILL_DRAW)
{
}

BMenu::~BMenu() = default;

bool BMenu::AddItem(BMenuItem* item)
{
	// An item can be in one menu only; a refused item is left untouched.
	if (item == nullptr || item->fMenu != nullptr)
		return false;
	item->fMenu = this;
	fItems.emplace_back(item);
	Changed();
	return true;
}

bool BMenu::AddItem(BMenu* submenu)
{
	if (submenu == nullptr || submenu->fSuperitem != nullptr)
		return false;
	return AddItem(new BMenuItem(submenu));
}

BWindow* BMenu::MenuWindow() const
{
	// Climbs to the outermost menu and asks it for the window. A superitem not yet added to a menu
	// ends the climb early.
	const BMenu* menu = this;
	while (menu->fSuperitem != nullptr && menu->fSuperitem->Menu() != nullptr)
		menu = menu->fSuperitem->Menu();
	return menu->Window();
}

std::vector<MenuItemState> BMenu::DescribeItems(const BWindow* window) const
{
	std::vector<MenuItemState> items;
	items.reserve(fItems.size());
	for (const auto& item : fItems) {
		MenuItemState state;
		state.label = item->Label();
		state.shortcut = item->Shortcut(&state.modifiers);
		state.enabled = item->IsEnabled();
		state.invoke = item->DescribeInvoke(window);
		// Passes the same window down, so nested items without a target default to it too.
		if (item->Submenu() != nullptr)
			state.submenu = item->Submenu()->DescribeItems(window);
		items.push_back(std::move(state));
	}
	return items;
}
