#include <gtest/gtest.h>

#include <algorithm>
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
        EvalCase{u"z^2+1", {2, 0}, {5, 0}, false}, EvalCase{u"z", {-0.0, NaN}, {-0.0, NaN}, false},
        EvalCase{u"z", {Inf, -Inf}, {Inf, -Inf}, false},
        EvalCase{u"z", {4.9e-324, 1e308}, {4.9e-324, 1e308}, false},
        EvalCase{u"i", {7, 7}, {0, 1}, false},
        EvalCase{u"pi", {7, 7}, {3.141592653589793, 0}, false},
        EvalCase{u"", {7, 7}, {0, 0}, false}, EvalCase{u"c(1,2)", {7, 7}, {1, 2}, false},
        EvalCase{u"c(z,z)", {3, 4}, {3, 3}, false}, EvalCase{u"1/z", {0, 0}, {NaN, NaN}, false},
        EvalCase{u"z-i*2", {1, 1}, {1, -1}, false}, EvalCase{u"-z", {1, -0.0}, {-1, 0.0}, false},
        EvalCase{u"z)", {5, 6}, {5, 6}, false},
        EvalCase{u"1 2", {0, 0}, {1, 0}, false},  // the rest of the text is never compiled
        // Failures end the evaluation with a value that paints black.
        EvalCase{u"z+*2", {1, 1}, {NaN, NaN}, true}, EvalCase{u"z+", {1, 1}, {NaN, NaN}, true},
        EvalCase{u"-", {1, 1}, {NaN, NaN}, true}, EvalCase{u"sin", {1, 1}, {NaN, NaN}, true},
        EvalCase{u"abs(z)", {3, 4}, {NaN, NaN}, true},
        EvalCase{u"int(z)", {3, 4}, {NaN, NaN}, true},
        EvalCase{u"log10(z)", {3, 4}, {NaN, NaN}, true},
        EvalCase{u"z+abs(z)", {3, 4}, {NaN, NaN}, true}),
    [](const ::testing::TestParamInfo<EvalCase>& info) {
      return CaseName(info.index, info.param.text);
    });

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
      {{opPushConst}, 1},       // index byte missing
      {{opPushConst, 0}, 2},    // no constants in the table
      {{opPushConst, 255}, 2},  // beyond the table
      {{opAdd}, 1},             // nothing to add
      {{opPushZ, opMul}, 2},    // one value short
      {{opPushZ, 200}, 2},      // not an instruction
      {{opPushZ, 4, 11}, 3},    // token kinds that never became opcodes
      {{opPushZ}, -5},          // negative length: an empty program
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

// A length beyond the code array stops at its end: a program that fills the whole array with
// valid instructions, so that any byte read past it would change the result or fail.
TEST(Evaluator, StopsAtTheEndOfTheCodeArrayWhateverTheLength) {
  for (const int32_t programLen : {zCompiler::MaxCode, zCompiler::MaxCode + 1, 100000}) {
    zCompiler c;
    c.Compile(u"");
    c.Code[0] = opPushZ;
    std::fill(c.Code + 1, c.Code + zCompiler::MaxCode, opNeg);  // 4095 negations: an odd count
    c.ProgramLen = programLen;
    EXPECT_TRUE(SameComplex(c.Evaluate({1, -0.0}), {-1, 0.0})) << programLen;
    EXPECT_FALSE(c.Error) << programLen;
  }
}

// The opcode table's stack effects are the evaluator's: each row is run with exactly the
// values it takes, with one fewer, and above a sentinel that must come out untouched with the
// row's results on top of it.
TEST(OpcodeTable, DescribesWhatTheEvaluatorDoes) {
  constexpr double sentinel = 7.0;
  const Complex z{0.5, 0.25};
  auto run = [&](bool withSentinel, int values, const OpInfo& op, int combines, bool* error) {
    zCompiler c;
    c.Parameters.Declare("a");  // parameter 0 for an operand byte 0
    c.Compile(u"7");            // Consts[0] = 7 for the sentinel and for an operand byte 0
    std::vector<uint8_t> code;
    if (withSentinel) code.insert(code.end(), {opPushConst, 0});
    code.insert(code.end(), values, opPushZ);
    code.push_back(op.Code);
    code.insert(code.end(), op.OperandBytes, 0);
    code.insert(code.end(), combines, opMakeComplex);
    std::copy(code.begin(), code.end(), c.Code);
    c.ProgramLen = static_cast<int32_t>(code.size());
    const Complex w = c.Evaluate(z);
    *error = c.Error;
    return w;
  };
  for (const OpInfo& op : OpTable) {
    SCOPED_TRACE(op.Name);
    bool error = false;
    run(false, op.Pops, op, 0, &error);
    EXPECT_EQ(error, !op.Evaluates) << "with the values it takes";
    if (op.Pops > 0) {
      run(false, op.Pops - 1, op, 0, &error);
      EXPECT_TRUE(error) << "with one value fewer than it takes";
    }
    if (!op.Evaluates) continue;
    // After the instruction the sentinel and Pushes values are on the stack: Pushes
    // combinations bring it back to the sentinel, one more finds too few values.
    const Complex w = run(true, op.Pops, op, op.Pushes, &error);
    EXPECT_FALSE(error) << "above a sentinel";
    EXPECT_EQ(w.re, sentinel) << "the sentinel below its values was disturbed";
    run(true, op.Pops, op, op.Pushes + 1, &error);
    EXPECT_TRUE(error) << "it left more values than its row says";
  }
}

TEST(OpcodeTable, ListsEveryByteTheEvaluatorRuns) {
  for (int byte = 0; byte < 256; ++byte) {
    if (FindOp(static_cast<uint8_t>(byte)) != nullptr) continue;
    zCompiler c;
    c.Compile(u"z+z+z");  // three values for any number of operands
    c.Code[c.ProgramLen - 2] = opPushZ;
    c.Code[c.ProgramLen - 1] = opPushZ;
    c.Code[c.ProgramLen++] = static_cast<uint8_t>(byte);
    c.Evaluate({1, 1});
    EXPECT_TRUE(c.Error) << "byte " << byte << " runs but has no row";
  }
}

}  // namespace
