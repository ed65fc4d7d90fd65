// The one pixel loop: each grid's two forms of its points agree bit for bit, a grid that no view
// uses yet is coloured point by point on every engine and thread count, and the flat picture's
// working state after a pixel that fails in the middle of a row.

#include "model/gridrenderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "formula/matherror.h"
#include "model/chromaplane.h"
#include "model/pixelcolor.h"
#include "model/pointgrid.h"
#include "model/renderengine.h"
#include "model/riemannsphere.h"
#include "model/rowcolourer.h"
#include "model/spheremap.h"
#include "tests/core/testing.h"

namespace {

struct GridCase {
  const char* name;
  std::function<std::unique_ptr<PointGrid>()> make;
};

const GridCase Grids[] = {
    {"one plane pixel (NaN column)",
     [] { return std::make_unique<PlaneGrid>(PlaneRegion(), 1, 1); }},
    {"plane 7 x 3, deep zoom",
     [] {
       return std::make_unique<PlaneGrid>(PlaneRegion{{0.1, -1.0 / 3}, 1e-12}, 7, 3);
     }},
    {"plane 101 x 9", [] { return std::make_unique<PlaneGrid>(PlaneRegion(), 101, 9); }},
    {"sphere map 7 x 3", [] { return std::make_unique<SphereMapGrid>(7, 3); }},
    {"sphere map 64 x 32", [] { return std::make_unique<SphereMapGrid>(64, 32); }},
    {"sphere view 33", [] { return std::make_unique<SphereViewGrid>(ViewFrom(-40, 170), 33); }},
};

// The blocks take a row's points from Points, the reference loop one at a time from Point: the
// two must give the same bits, or the engines would draw different pictures.
TEST(PointGrid, RowFormAndSinglePointsAgreeBitForBit) {
  for (const GridCase& g : Grids) {
    SCOPED_TRACE(g.name);
    const std::unique_ptr<PointGrid> grid = g.make();
    grid->Prepare();
    std::vector<double> re(size_t(grid->Width)), im(size_t(grid->Width));
    for (int32_t r = 0; r < grid->Height; ++r) {
      grid->Points(r, re.data(), im.data());
      for (int32_t c = 0; c < grid->Width; ++c) {
        const Complex z = grid->Point(c, r);
        ASSERT_EQ(Bits(re[size_t(c)]), Bits(z.re)) << c << ", " << r;
        ASSERT_EQ(Bits(im[size_t(c)]), Bits(z.im)) << c << ", " << r;
      }
    }
  }
}

TEST(PointGrid, PlaneGridSamplesWhatTheModelSamples) {
  Chromaplane model;
  model.SetRegion({{0.25, -2}, 0.5});
  PlaneGrid grid(model.Region(), 9, 5);
  for (int32_t r = 0; r < 5; ++r)
    for (int32_t c = 0; c < 9; ++c)
      EXPECT_TRUE(SameComplex(grid.Point(c, r), {model.ColumnX(c, 9), model.RowY(r, 5)}));
}

// A view that the program does not have: rings about 1 + i, the ring's radius growing down the
// rows, and column 0 painted over, as a view marks pixels that show no point.
class RingGrid final : public PointGrid {
 public:
  RingGrid() : PointGrid(97, 61) {}
  void Points(int32_t r, double* re, double* im) const override {
    for (int32_t c = 0; c < Width; ++c) {
      const Complex z = Point(c, r);
      re[c] = z.re;
      im[c] = z.im;
    }
  }
  Complex Point(int32_t c, int32_t r) const override {
    const double angle = 6.283185307179586 * c / Width, radius = 0.05 * (r + 1);
    return {1 + radius * std::cos(angle), 1 + radius * std::sin(angle)};
  }
  void Finish(int32_t, uint32_t* row) const override { row[0] = Painted; }
  static constexpr uint32_t Painted = 0xFF00FF00u;
};

// The grid colouring, whose lines fade by how far a value moves to its neighbours in the row,
// shows that the rows are coloured whole wherever they are written.
TEST(RenderGrid, ANewGridIsColouredRowByRowOnEveryEngineAndThreadCount) {
  MaskFloatingPointExceptions();
  Chromaplane model;
  model.SetFormula(u"z^3/(z-1)");
  model.SetColours({Colouring::Grid});
  model.PixelCount = -1;
  RingGrid grid;
  const int32_t W = grid.Width;
  std::vector<uint32_t> want(size_t(W) * grid.Height);
  Chromaplane probe = model;
  std::vector<double> re(static_cast<size_t>(W)), im(re), spread(re);
  for (int32_t r = 0; r < grid.Height; ++r) {
    for (int32_t c = 0; c < W; ++c) {
      const Complex f = probe.CompiledFormula(grid.Point(c, r));
      re[size_t(c)] = f.re;
      im[size_t(c)] = f.im;
    }
    RowSpreads(re.data(), im.data(), W, spread.data());
    for (int32_t c = 0; c < W; ++c)
      want[size_t(r) * W + c] =
          c == 0 ? RingGrid::Painted
                 : PixelInColouring(model.RenderColours(), {re[size_t(c)], im[size_t(c)]},
                                    spread[size_t(c)]);
  }
  for (RenderEngine engine : {RenderEngine::Scalar, RenderEngine::Avx2, RenderEngine::Avx512}) {
    if (!EngineSupported(engine)) continue;
    for (int32_t threads : {1, 2}) {
      SCOPED_TRACE(::testing::Message() << EngineName(engine) << " on " << threads);
      std::vector<uint32_t> pixels(want.size(), 0x12345678u);
      RenderControl control;
      control.Engine = engine;
      control.Threads = threads;
      ASSERT_EQ(RenderGrid(model, grid, pixels.data(), control), RenderOutcome::Complete);
      EXPECT_TRUE(pixels == want);
      EXPECT_EQ(model.PixelCount, -1) << "the model is not the render's working state";
    }
  }
}

// A model whose function fails at one point, as memory or a fault in an evaluation would.
class FailingAt : public Chromaplane {
 public:
  explicit FailingAt(Complex bad) : Bad(bad) {
    CurrentFunction = static_cast<ComplexFunction>(&FailingAt::FailHere);
  }
  Complex FailHere(Complex z) {
    if (z.re == Bad.re && z.im == Bad.im) throw std::runtime_error("a failing pixel");
    return z;
  }

 private:
  Complex Bad;
};

// The reference loop stops at the failing pixel: the pixels before it in its row are written and
// counted, the model's point is the failing one, and nothing after it is written.
TEST(RenderGridInPlace, APixelFailingInTheMiddleOfARowKeepsWhatWasWrittenBeforeIt) {
  constexpr int32_t W = 5;
  Chromaplane plain;
  const Complex bad{plain.ColumnX(3, W), plain.RowY(2, W)};
  FailingAt model(bad);
  std::vector<uint32_t> pixels(W * W, 0x12345678u);
  RenderOutcome outcome = RenderOutcome::Complete;
  RenderControl control;
  control.Threads = 1;
  control.Outcome = &outcome;
  EXPECT_FALSE(model.RenderPixels(pixels.data(), W, W, control));
  EXPECT_EQ(outcome, RenderOutcome::Failed);
  EXPECT_EQ(model.PixelCount, 2 * W + 3);
  EXPECT_TRUE(SameComplex(model.CurrentPoint, bad));
  EXPECT_NE(pixels[2 * W + 2], 0x12345678u);
  for (size_t i = 2 * W + 3; i < pixels.size(); ++i) EXPECT_EQ(pixels[i], 0x12345678u) << i;
}

}  // namespace
