#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "formula/zcompiler.h"
#include "tests/core/testing.h"

namespace {

Complex EvalText(const std::u16string& text, Complex z, bool* error = nullptr) {
  zCompiler c;
  c.Compile(text);
  const Complex w = c.Evaluate(z);
  if (error) *error = c.Error;
  return w;
}

struct EvalCase {
  std::u16string text;
  Complex z;
  Complex expected;
  bool error;  // set by compiling or evaluating
};

class Evaluator : public ::testing::TestWithParam<EvalCase> {};

TEST_P(Evaluator, RunsTheProgramForOnePoint) {
  const EvalCase& c = GetParam();
  bool error = false;
  EXPECT_TRUE(SameComplex(EvalText(c.text, c.z, &error), c.expected));
  EXPECT_EQ(error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, Evaluator,
    ::testing::Values(
        EvalCase{u"z^2+1", {2, 0}, {5, 0}, false},
        EvalCase{u"z", {-0.0, NaN}, {-0.0, NaN}, false},
        EvalCase{u"z", {Inf, -Inf}, {Inf, -Inf}, false},
        EvalCase{u"z", {4.9e-324, 1e308}, {4.9e-324, 1e308}, false},
        EvalCase{u"i", {7, 7}, {0, 1}, false},
        EvalCase{u"pi", {7, 7}, {3.141592653589793, 0}, false},
        EvalCase{u"", {7, 7}, {0, 0}, false},
        EvalCase{u"c(1,2)", {7, 7}, {1, 2}, false},
        EvalCase{u"c(z,z)", {3, 4}, {3, 3}, false},
        EvalCase{u"1/z", {0, 0}, {NaN, NaN}, false},
        EvalCase{u"z-i*2", {1, 1}, {1, -1}, false},
        EvalCase{u"-z", {1, -0.0}, {-1, 0.0}, false},
        EvalCase{u"z)", {5, 6}, {5, 6}, false},
        EvalCase{u"1 2", {0, 0}, {1, 0}, false},  // the rest of the text is never compiled
        // Failures end the evaluation with a value that paints black.
        EvalCase{u"z+*2", {1, 1}, {NaN, NaN}, true},
        EvalCase{u"z+", {1, 1}, {NaN, NaN}, true},
        EvalCase{u"-", {1, 1}, {NaN, NaN}, true},
        EvalCase{u"sin", {1, 1}, {NaN, NaN}, true},
        EvalCase{u"abs(z)", {3, 4}, {NaN, NaN}, true},
        EvalCase{u"int(z)", {3, 4}, {NaN, NaN}, true},
        EvalCase{u"log10(z)", {3, 4}, {NaN, NaN}, true},
        EvalCase{u"z+abs(z)", {3, 4}, {NaN, NaN}, true}));

TEST(Evaluator, EachCallIsIndependentOfThePrevious) {
  zCompiler c;
  c.Compile(u"(1+i)*log(sin(z^3-1)/z)");
  const Complex first = c.Evaluate({0.3, -1.7});
  c.Evaluate({-2.5, 0.25});
  EXPECT_TRUE(SameComplex(c.Evaluate({0.3, -1.7}), first));
  EXPECT_EQ(c.Point.re, 0.3);
}

TEST(Evaluator, UsesAll50StackSlots) {
  std::u16string text;
  for (int i = 0; i < 48; ++i) text += u"1+(";
  text += u"1+1" + std::u16string(48, u')');
  zCompiler c;
  ASSERT_FALSE(c.Compile(text));
  EXPECT_TRUE(SameComplex(c.Evaluate({0, 0}), {50, 0}));
  EXPECT_FALSE(c.Error);
}

TEST(Evaluator, StopsAtTheStackLimitWhenCompileRefusedTheProgram) {
  std::u16string text;
  for (int i = 0; i < 60; ++i) text += u"z+(";
  text += u"z";
  zCompiler c;
  ASSERT_TRUE(c.Compile(text));
  EXPECT_TRUE(SameComplex(c.Evaluate({1, 0}), {NaN, NaN}));
}

TEST(Evaluator, SurvivesHandWrittenBytes) {
  struct Case {
    std::vector<uint8_t> code;
    int32_t programLen;
  };
  const Case cases[] = {
      {{opPushConst}, 1},          // index byte missing
      {{opPushConst, 0}, 2},       // no constants in the table
      {{opPushConst, 255}, 2},     // beyond the table
      {{opAdd}, 1},                // nothing to add
      {{opPushZ, opMul}, 2},       // one value short
      {{opPushZ, 200}, 2},         // not an instruction
      {{opPushZ, 4, 11}, 3},       // token kinds that never became opcodes
      {{opPushZ}, 100000},         // length beyond the code array
      {{opPushZ}, -5},             // negative length: an empty program
  };
  for (const Case& c : cases) {
    zCompiler compiler;
    compiler.Compile(u"");
    std::copy(c.code.begin(), c.code.end(), compiler.Code);
    compiler.ProgramLen = c.programLen;
    const Complex w = compiler.Evaluate({1, 2});
    if (c.programLen < 0) {
      EXPECT_TRUE(SameComplex(w, {0, 0}));
    } else {
      EXPECT_TRUE(std::isnan(w.re) && std::isnan(w.im)) << "code[0] " << int(c.code[0]);
      EXPECT_TRUE(compiler.Error);
    }
  }
  zCompiler full;
  full.Compile(u"");
  std::fill(full.Code, full.Code + zCompiler::MaxCode, opPushZ);
  full.ProgramLen = zCompiler::MaxCode;
  EXPECT_TRUE(std::isnan(full.Evaluate({1, 2}).re));  // 4096 pushes meet the 50-slot limit
}

}  // namespace
