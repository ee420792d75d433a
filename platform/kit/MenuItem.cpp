/*
 * Sets up menu items and finds an item's window through the menu that holds it, so an item outside
 * a menu has no window.
 */
#include "kit/MenuItem.h"

#include "kit/Menu.h"

BMenuItem::BMenuItem(const char* label, BMessage* message, char shortcut, uint32 modifiers)
	: BInvoker(message, nullptr), fLabel(label != nullptr ? label : ""), fShortcut(shortcut),
	  fModifiers(modifiers)
{
}

BMenuItem::BMenuItem(BMenu* submenu, BMessage* message)
	: BInvoker(message, nullptr), fLabel(submenu != nullptr ? submenu->Name() : ""),
	  fSubmenu(submenu)
{
	// The back link is a plain pointer, because the item already owns the submenu.
	if (submenu != nullptr)
		submenu->fSuperitem = this;
}

BMenuItem::~BMenuItem() = default;

char BMenuItem::Shortcut(uint32* modifiers) const
{
	if (modifiers != nullptr)
		*modifiers = fModifiers;
	return fShortcut;
}

const BWindow* BMenuItem::InvokerWindow() const
{
	return fMenu != nullptr ? fMenu->MenuWindow() : nullptr;
}
