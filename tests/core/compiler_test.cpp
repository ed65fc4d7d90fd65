#include <gtest/gtest.h>

#include "formula/zcompiler.h"
