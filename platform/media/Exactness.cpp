/*
 * Maps an exactness to a fixed lowercase word; a value outside the enumeration also gives
 * "unknown".
 */
#include "media/Exactness.h"

const char* ExactnessName(Exactness exactness)
{
	switch (exactness) {
		case Exactness::Exact:
			return "exact";
		case Exactness::Counted:
			return "counted";
		case Exactness::Estimated:
			return "estimated";
		case Exactness::Unknown:
			break;
	}
	return "unknown";
}
