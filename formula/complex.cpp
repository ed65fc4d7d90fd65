#include "formula/complex.h"
