// BRect: a rectangle of four float edges. (l, t, r, b) covers r - l + 1 by b - t + 1 pixels.
#pragma once

#include "kit/Point.h"

class BRect {
public:
	float left = 0;
	float top = 0;
	float right = -1;
	float bottom = -1;

	constexpr BRect() = default;
	constexpr BRect(float l, float t, float r, float b) : left(l), top(t), right(r), bottom(b) {}

	constexpr float Width() const { return right - left; }
	constexpr float Height() const { return bottom - top; }
	constexpr bool IsValid() const { return left <= right && top <= bottom; }
	constexpr BPoint LeftTop() const { return {left, top}; }

	constexpr void InsetBy(float dx, float dy)
	{
		left += dx;
		right -= dx;
		top += dy;
		bottom -= dy;
	}
	constexpr void OffsetBy(float dx, float dy)
	{
		left += dx;
		right += dx;
		top += dy;
		bottom += dy;
	}
	constexpr void OffsetTo(float x, float y) { OffsetBy(x - left, y - top); }

	constexpr bool operator==(const BRect&) const = default;
};
