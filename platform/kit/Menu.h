// BMenu: a list of menu items; BMenuBar is the one kind shown inside a window. Built on the
// window's thread (or before Show); it owns its items.
#pragma once

#include <memory>
#include <vector>

#include "kit/View.h"

class BMenuItem;
struct MenuItemState;

class BMenu : public BView {
public:
	explicit BMenu(const char* name, menu_layout layout = B_ITEMS_IN_COLUMN);
	~BMenu() override;

	// Take ownership.
	bool AddItem(BMenuItem* item);
	bool AddItem(BMenu* submenu);

	// The window of the menu bar this menu belongs to, or null.
	BWindow* MenuWindow() const;

	// The items, for the display; `window` is the default target.
	std::vector<MenuItemState> DescribeItems(const BWindow* window) const;

private:
	friend class BMenuItem;
	std::vector<std::unique_ptr<BMenuItem>> fItems;
	BMenuItem* fSuperitem = nullptr;
};
