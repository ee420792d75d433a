/*
 * Holds a text, its selection and its settings, and reports changes to the window through Changed.
 * A text edit also raises a revision number; DescribeTo compares it with the revision last shown
 * and copies the text only when they differ. Edits typed by the user arrive in MessageReceived,
 * which takes over the text and marks it as already shown.
 */
#include "kit/TextView.h"

#include <algorithm>
#include <cstring>

#include "kit/AppDefs.h"
#include "kit/DisplayLink.h"
#include "kit/Message.h"

BTextView::BTextView(BRect frame, const char* name, BRect textRect, uint32 resizingMode,
	uint32 flags)
	: BView(frame, name, resizingMode, flags), fTextRect(textRect)
{
}

void BTextView::SetText(const char* text, const text_run_array*)
{
	fText.assign(text != nullptr ? text : "");
	fSelStart = fSelEnd = 0;
	TextChanged();
}

void BTextView::Insert(const char* text, const text_run_array* runs)
{
	if (text == nullptr)
		return;
	const auto length = static_cast<int32>(std::strlen(text));
	// The insert below does not move offsets equal to the insertion point, so a caret must be
	// moved afterwards: from 5 to 8 when three bytes go in at 5.
	const bool caret = fSelStart == fSelEnd;
	const int32 at = fSelStart;
	Insert(at, text, length, runs);
	if (caret)
		fSelStart = fSelEnd = at + length;
}

void BTextView::Insert(int32 offset, const char* text, int32 length, const text_run_array*)
{
	if (text == nullptr || length <= 0)
		return;
	const int32 at = std::clamp(offset, 0, TextLength());
	fText.insert(static_cast<size_t>(at), text, static_cast<size_t>(length));
	// Keep the selection on the text it covered.
	if (fSelStart > at)
		fSelStart += length;
	if (fSelEnd > at)
		fSelEnd += length;
	TextChanged();
}

void BTextView::Delete(int32 start, int32 end)
{
	start = std::clamp(start, 0, TextLength());
	// Clamping the end to at least the start turns a reversed range into an empty one, which
	// deletes nothing.
	end = std::clamp(end, start, TextLength());
	if (start == end)
		return;
	fText.erase(static_cast<size_t>(start), static_cast<size_t>(end - start));
	// Offsets past the range move back by its length, and those inside fall to its start: deleting
	// [2, 5) turns 7 into 4 and 3 into 2.
	const auto shift = [&](int32 offset) {
		if (offset >= end)
			return offset - (end - start);
		return std::min(offset, start);
	};
	fSelStart = shift(fSelStart);
	fSelEnd = shift(fSelEnd);
	TextChanged();
}

void BTextView::Delete()
{
	Delete(fSelStart, fSelEnd);
}

void BTextView::Select(int32 start, int32 end)
{
	start = std::clamp(start, 0, TextLength());
	end = std::clamp(end, start, TextLength());
	fSelStart = start;
	fSelEnd = end;
	Changed();
}

void BTextView::GetSelection(int32* start, int32* end) const
{
	if (start != nullptr)
		*start = fSelStart;
	if (end != nullptr)
		*end = fSelEnd;
}

void BTextView::SetTextRect(BRect rect)
{
	fTextRect = rect;
	Changed();
}

void BTextView::MakeEditable(bool editable)
{
	fEditable = editable;
	Changed();
}

void BTextView::MakeSelectable(bool selectable)
{
	fSelectable = selectable;
	Changed();
}

void BTextView::MakeResizable(bool resizable, BView*)
{
	fResizable = resizable;
	Changed();
}

void BTextView::SetWordWrap(bool wrap)
{
	fWordWrap = wrap;
	Changed();
}

void BTextView::MessageReceived(BMessage* message)
{
	// The user typed into an editable view: take the display's text as ours, without
	// sending it back.
	if (message != nullptr && message->what == B_TEXT_EDITED && fEditable) {
		std::string text;
		if (message->FindString("text", &text) == B_OK) {
			fText = std::move(text);
			int32 start = 0;
			int32 end = 0;
			// A missing field leaves its offset at 0. The clamps below need the new text in place,
			// as they use its length.
			message->FindInt32("selection_start", &start);
			message->FindInt32("selection_end", &end);
			fSelStart = std::clamp(start, 0, TextLength());
			fSelEnd = std::clamp(end, fSelStart, TextLength());
			// Raising both together makes the next DescribeTo leave the text out.
			fShownRevision = ++fRevision;
		}
		return;
	}
	BView::MessageReceived(message);
}

void BTextView::DescribeTo(ViewState* state) const
{
	BView::DescribeTo(state);
	state->kind = ViewState::Kind::Text;
	state->hasText = fShownRevision != fRevision;
	if (state->hasText)
		state->text = fText;
	// Describing counts as showing, so a second call without an edit in between carries no text.
	fShownRevision = fRevision;
	state->selectionStart = fSelStart;
	state->selectionEnd = fSelEnd;
	state->textRect = fTextRect;
	state->editable = fEditable;
	state->selectable = fSelectable;
	state->wordWrap = fWordWrap;
}

void BTextView::TextChanged()
{
	++fRevision;
	Changed();
}
