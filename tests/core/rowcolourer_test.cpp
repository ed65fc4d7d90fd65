#include "model/rowcolourer.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/core/testing.h"

namespace {

// Rows of values and the spread each pixel must get: the smaller step to a neighbour, the one
// neighbour at the ends, steps to values that are not finite left out.
TEST(RowSpreads, TheSmallerStepToAFiniteNeighbour) {
  struct Case {
    const char* what;
    std::vector<Complex> row;
    std::vector<double> spread;
  };
  const Case cases[] = {
      {"one value", {{1, 1}}, {0}},
      {"two values", {{0, 0}, {3, 4}}, {5, 5}},
      {"even steps", {{0, 0}, {1, 0}, {2, 0}, {3, 0}}, {1, 1, 1, 1}},
      {"a jump on one side counts not", {{0, 0}, {0, 1}, {0, 100}, {0, 101}}, {1, 1, 1, 1}},
      {"growing steps", {{0, 0}, {1, 0}, {3, 0}, {7, 0}}, {1, 1, 2, 4}},
      {"NaN neighbours", {{0, 0}, {NaN, 0}, {2, 0}, {2, 3}}, {0, 0, 3, 3}},
      {"an infinite neighbour", {{Inf, 0}, {1, 0}, {1, 2}}, {0, 2, 2}},
      {"no finite neighbour", {{NaN, NaN}, {1, 1}, {0, Inf}}, {0, 0, 0}},
      {"a step beyond the largest double", {{-1e308, 0}, {1e308, 0}}, {Inf, Inf}},
      {"a value without its own finite parts", {{0, 0}, {NaN, NaN}}, {0, 0}},
  };
  for (const Case& c : cases) {
    std::vector<double> re, im;
    for (Complex z : c.row) re.push_back(z.re), im.push_back(z.im);
    std::vector<double> spread(c.row.size(), -1.0);
    RowSpreads(re.data(), im.data(), int32_t(c.row.size()), spread.data());
    for (size_t i = 0; i < spread.size(); ++i)
      EXPECT_EQ(spread[i], c.spread[i]) << c.what << ", pixel " << i;
  }
}

}  // namespace
