// BPoint: a position in float coordinates.
#pragma once

struct BPoint {
	float x = 0;
	float y = 0;
};
