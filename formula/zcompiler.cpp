#include "formula/zcompiler.h"
