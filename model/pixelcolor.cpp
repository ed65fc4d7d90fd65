#include "model/pixelcolor.h"
