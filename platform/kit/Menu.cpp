#include "kit/Menu.h"

#include <cstring>

#include "kit/DisplayLink.h"
#include "kit/MenuItem.h"
#include "kit/Window.h"

BMenu::BMenu(const char* name, menu_layout layout)
	: BView(BRect(), name, B_FOLLOW_LEFT_TOP, B_WILL_DRAW), fLayout(layout)
{
}

BMenu::~BMenu() = default;

bool BMenu::AddItem(BMenuItem* item)
{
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

BMenuItem* BMenu::ItemAt(int32 index) const
{
	if (index < 0 || static_cast<size_t>(index) >= fItems.size())
		return nullptr;
	return fItems[static_cast<size_t>(index)].get();
}

BMenuItem* BMenu::FindItem(const char* label) const
{
	if (label == nullptr)
		return nullptr;
	for (const auto& item : fItems) {
		if (std::strcmp(item->Label(), label) == 0)
			return item.get();
		if (item->Submenu() != nullptr)
			if (BMenuItem* found = item->Submenu()->FindItem(label); found != nullptr)
				return found;
	}
	return nullptr;
}

BWindow* BMenu::MenuWindow() const
{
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
		if (item->Submenu() != nullptr)
			state.submenu = item->Submenu()->DescribeItems(window);
		items.push_back(std::move(state));
	}
	return items;
}
