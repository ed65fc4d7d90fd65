#include "formula/matherror.h"
