// BTextView: a text with a selection and a text rectangle. Offsets count bytes of UTF-8.
// Like every view it belongs to its window's thread; the display shows a copy.
#pragma once

#include <string>

#include "kit/View.h"

struct text_run_array;

class BTextView : public BView {
public:
	BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode, uint32 flags);

	void SetText(const char* text, const text_run_array* runs = nullptr);
	// Inserts at the start of the selection; an empty selection moves past the new text.
	void Insert(const char* text, const text_run_array* runs = nullptr);
	void Insert(int32 offset, const char* text, int32 length, const text_run_array* runs = nullptr);
	// Deletes [start, end); out-of-range offsets are clamped.
	void Delete(int32 start, int32 end);
	void Delete();  // the selection

	const char* Text() const { return fText.c_str(); }
	int32 TextLength() const { return static_cast<int32>(fText.size()); }

	void Select(int32 start, int32 end);
	void GetSelection(int32* start, int32* end) const;

	void SetTextRect(BRect rect);
	BRect TextRect() const { return fTextRect; }

	void MakeEditable(bool editable = true);
	bool IsEditable() const { return fEditable; }
	void MakeSelectable(bool selectable = true);
	bool IsSelectable() const { return fSelectable; }
	void MakeResizable(bool resizable, BView* resizeView = nullptr);
	bool IsResizable() const { return fResizable; }
	void SetWordWrap(bool wrap);
	bool DoesWordWrap() const { return fWordWrap; }

	void MessageReceived(BMessage* message) override;
	void DescribeTo(ViewState* state) const override;

private:
	void TextChanged();

	std::string fText;
	int32 fSelStart = 0;
	int32 fSelEnd = 0;
	BRect fTextRect;
	bool fEditable = true;
	bool fSelectable = true;
	bool fResizable = false;
	bool fWordWrap = true;
	uint64 fRevision = 0;
	// The revision the display was last sent: the text goes out only when it changed.
	mutable uint64 fShownRevision = UINT64_MAX;
};
