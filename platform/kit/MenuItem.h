// BMenuItem: one entry of a menu: a label, a message sent to its target when chosen, and
// an optional shortcut (a character with the command key, Ctrl here). An item may instead
// open a submenu. Belongs to its menu.
#pragma once

#include <memory>
#include <string>

#include "kit/Invoker.h"

class BMenu;

class BMenuItem : public BInvoker {
public:
	// Takes ownership of `message`. `modifiers` 0 means the command key alone.
	BMenuItem(const char* label, BMessage* message, char shortcut = 0, uint32 modifiers = 0);
	// An item that opens `submenu` (owned by the item).
	explicit BMenuItem(BMenu* submenu, BMessage* message = nullptr);
	~BMenuItem() override;

	const char* Label() const { return fLabel.c_str(); }
	char Shortcut(uint32* modifiers = nullptr) const;
	void SetEnabled(bool enabled) { fEnabled = enabled; }
	bool IsEnabled() const { return fEnabled; }
	BMenu* Submenu() const { return fSubmenu.get(); }
	BMenu* Menu() const { return fMenu; }

protected:
	const BWindow* InvokerWindow() const override;

private:
	friend class BMenu;
	std::string fLabel;
	char fShortcut = 0;
	uint32 fModifiers = 0;
	bool fEnabled = true;
	std::unique_ptr<BMenu> fSubmenu;
	BMenu* fMenu = nullptr;
};
