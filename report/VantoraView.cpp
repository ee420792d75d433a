#include "VantoraView.h"
