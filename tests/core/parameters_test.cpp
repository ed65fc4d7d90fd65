// Declared parameters: which names may be declared, how a declared name compiles and
// evaluates, that nothing changes for a formula without them, and their text.

#include "formula/parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "formula/ddevaluator.h"
#include "formula/zcompiler.h"
#include "model/batchevaluator.h"
#include "model/chromaplane.h"
#include "model/ddbatchevaluator.h"
#include "model/parametertext.h"
#include "model/renderengine.h"
#include "model/vectorkernel.h"
#include "tests/core/testing.h"

namespace {

// Each byte becomes one code unit with no decoding, which is right for the ASCII texts and
// messages of the compiler tests that use it.
std::u16string U16(const std::string& text) {
  return std::u16string(text.begin(), text.end());
}

// Copies the first ProgramLen entries and nothing after them, so whatever the Code array holds
// past the program's end cannot make two equal programs differ.
std::vector<int> CodeOf(const zCompiler& c) {
  return std::vector<int>(c.Code, c.Code + c.ProgramLen);
}

// The cases depend on their order: each accepted name stays in the set for the ones after it. "T"
// clashes because "t" came just before, and "rho" meets a full set because "r" took the last
// place.
TEST(ParameterNames, AreCheckedWithAClearReason) {
  struct Case {
    const char* name;
    const char* problem;  // "" when it is declared
  };
  // Declared in this order into one set that already holds "a" and "Beta".
  const Case cases[] = {
      {"t", ""},
      {"T", "'T' is declared already as parameter 't'"},  // t is declared: any case is one name
      {"A", "'A' is declared already as parameter 'a'"},
      {"a", "parameter 'a' is declared already"},
      {"BETA", "'BETA' is declared already as parameter 'Beta'"},
      {"", "a parameter needs a name"},
      {"a1", "parameter name 'a1' may hold only the letters A to Z"},
      {"a_b", "parameter name 'a_b' may hold only the letters A to Z"},
      {"x y", "parameter name 'x y' may hold only the letters A to Z"},
      {"\xC3\xA9", "parameter name '\xC3\xA9' may hold only the letters A to Z"},
      {"z", "'z' is the variable of the formula"},
      {"Z", "'Z' is the variable of the formula"},
      {"i", "'i' is the imaginary unit"},
      {"pi", "'pi' is a constant of the formula language"},
      {"PHI", "'PHI' is a constant of the formula language"},
      {"c", "'c' is a function of the formula language"},
      {"sin", "'sin' is a function of the formula language"},
      {"Log", "'Log' is a function of the formula language"},
      {"abs", "'abs' is a function of the formula language"},
      {"lambertw", "'lambertw' is a function of the formula language"},
      {"Gamma", "'Gamma' is a function of the formula language"},
      {"e", ""},  // no word of the language, as "a lone e fails with E" shows
      {"sinus", ""},
      {"zz", ""},
      {"pie", ""},
      {"r", ""},
      {"rho", "a formula takes at most 8 parameters"},         // the set is full now
      {"sin", "'sin' is a function of the formula language"},  // the first reason counts
  };
  // Two names declared here and six accepted from the table (t, e, sinus, zz, pie, r) make eight,
  // the maximum. A new accepted case has to go in with this sum in mind, or the last two cases and
  // the count below change.
  ParameterSet set;
  ASSERT_EQ(set.Declare("a", {0.5, 0.0}), "");
  ASSERT_EQ(set.Declare("Beta"), "");
  for (const Case& c : cases) {
    const int32_t before = set.Count();
    // CheckName has to come before Declare: once the name is in the set, the same question would
    // be answered with "is declared already". Both must give the same reason, and a refused name
    // must leave the count alone.
    EXPECT_EQ(set.CheckName(c.name), c.problem) << c.name;
    EXPECT_EQ(set.Declare(c.name, {1.0, 2.0}), c.problem) << c.name;
    EXPECT_EQ(set.Count(), before + (*c.problem == '\0' ? 1 : 0)) << c.name;
  }
  ASSERT_EQ(set.Count(), ParameterSet::MaxParameters);
  // Indexes follow the order of declaration, and a name keeps the spelling it was declared with,
  // although lookup ignores case.
  EXPECT_EQ(set.Name(0), "a");
  EXPECT_EQ(set.Name(1), "Beta");
  EXPECT_EQ(set.Name(2), "t");
  EXPECT_TRUE(SameComplex(set.Value(0), {0.5, 0.0}));
  EXPECT_TRUE(SameComplex(set.Value(2), {1.0, 2.0}));
  EXPECT_EQ(set.Find("BETA"), 1);
  // The lookup also takes UTF-16 text, the form in which formulas are held, and must find the same
  // index as for the narrow string.
  EXPECT_EQ(set.Find(std::u16string_view(u"BETA")), 1);
  // A prefix of a declared name is no match, and neither is the empty text; both give -1.
  EXPECT_EQ(set.Find("bet"), -1);
  EXPECT_EQ(set.Find(""), -1);
}

// Follows the indexes through failed declarations, copies and removals. They matter because a
// compiled program refers to a parameter by its index and not by its name.
TEST(ParameterSet, SetsRemovesAndComparesByIndex) {
  ParameterSet set;
  ASSERT_EQ(set.Declare("a", {1.0, 0.0}), "");
  ASSERT_EQ(set.Declare("b", {2.0, 0.0}), "");
  // A refused declaration takes no index, so "d" below gets index 2, not 3.
  ASSERT_EQ(set.Declare("c2"), "parameter name 'c2' may hold only the letters A to Z");
  ASSERT_EQ(set.Declare("d", {4.0, 0.0}), "");
  ParameterSet copy = set;
  EXPECT_TRUE(copy == set);
  // Only the copy is changed. 0.0 == -0.0 holds for doubles, so a set that compared its values
  // with plain == would still call the two equal here.
  EXPECT_TRUE(copy.SetValue(1, {2.0, -0.0}));
  EXPECT_TRUE(copy != set) << "the sign of a zero is a different value";
  // The set holds indexes 0 to 2, so 3 is the first one past the end; it and -1 are refused.
  EXPECT_FALSE(copy.SetValue(3, {9.0, 9.0}));
  EXPECT_FALSE(copy.SetValue(-1, {9.0, 9.0}));
  // Removal closes the gap: "d" moves from index 2 to 1. That is why index 2, valid a moment ago,
  // is refused on the next line.
  EXPECT_TRUE(set.Remove(1));
  EXPECT_FALSE(set.Remove(2));
  ASSERT_EQ(set.Count(), 2);
  EXPECT_EQ(set.Name(1), "d");
  EXPECT_EQ(set.Value(1).re, 4.0);
  EXPECT_EQ(set.Find("b"), -1);
  EXPECT_EQ(set.Declare("B"), "") << "a removed name is free again";
  set.Clear();
  EXPECT_TRUE(set.Empty());
}

// Declared names compile to opPushParam and their index; every other name stays what it was.
TEST(ParameterCompiler, CompilesDeclaredNamesOnly) {
  // The expected code is in postfix order: "A*beta" gives 111 0 for a, 111 1 for Beta, then 7 for
  // the product. A text that fails has its partial output fixed too: "z+b" leaves 113 5, with
  // nothing written for the unknown name.
  struct Case {
    const char* text;
    std::vector<int> code;
    std::vector<double> consts;
    const char* message;  // "" for no error
  };
  // Declared: a (index 0), Beta (1).
  const Case cases[] = {
      {"z^3-a", {113, 112, 0, 12, 111, 0, 6}, {3}, ""},
      {"A*beta", {111, 0, 111, 1, 7}, {}, ""},
      {"-a^2", {111, 0, 115, 112, 0, 12}, {2}, ""},
      {"sin a", {111, 0, 90}, {}, ""},
      {"c(a,beta)", {111, 0, 111, 1, 102}, {}, ""},
      {"a2", {}, {}, "unknown symbol:A2"},
      {"z+b", {113, 5}, {}, "unknown symbol:B"},
      {"z+bet", {113, 5}, {}, "unknown symbol:BET"},
      {"a+i+pi", {111, 0, 114, 5, 112, 0, 5}, {3.141592653589793}, ""},
      {"2a", {112, 0}, {2}, ""},  // no implicit product, as with "2i"
      {"a(", {111, 0}, {}, ""},
  };
  // A fresh compiler for each text keeps constants, code and messages of one case out of the next.
  // The message is compared only after a failure, the code and the constants either way.
  for (const Case& c : cases) {
    zCompiler compiler;
    ASSERT_EQ(compiler.Parameters.Declare("a"), "");
    ASSERT_EQ(compiler.Parameters.Declare("Beta"), "");
    const bool failed = compiler.Compile(U16(c.text));
    EXPECT_EQ(failed, *c.message != '\0') << c.text;
    if (failed) {
      EXPECT_EQ(compiler.ErrorMessage, U16(c.message)) << c.text;
    }
    EXPECT_EQ(CodeOf(compiler), c.code) << c.text;
    EXPECT_EQ(std::vector<double>(compiler.Consts, compiler.Consts + compiler.ConstCount), c.consts)
        << c.text;
  }
}

// Declared names that a text does not use change nothing: the same bytes, constants, flag and
// message as with none, for the presets and texts that fail in every way.
TEST(ParameterCompiler, LeavesTextsWithoutThemAsTheyWere) {
  // This model serves just as the source of the preset texts; the compilers under test are made
  // separately for each text.
  Chromaplane presets;
  std::vector<std::u16string> texts;
  for (int32_t k = 0; k < presets.PresetCount; ++k) texts.push_back(presets.PresetText(k));
  for (const char16_t* text : {u"", u"z+*2", u"()", u"sin2", u"1.5.2", u".5", u"e", u"q+z",
                               u"lambertw(z)", u"1e999", u"z)", u"a"})
    texts.push_back(text);
  for (const std::u16string& text : texts) {
    zCompiler plain, declared;
    // Both start with the same message, so a compiler that overwrites it where the other leaves it
    // alone is caught by the comparison at the end.
    plain.ErrorMessage = declared.ErrorMessage = u"earlier";
    // "a" is deliberately not among these names, so the text "a" must fail in both compilers with
    // the same message.
    for (const char* name : {"q", "x", "y", "e"}) ASSERT_EQ(declared.Parameters.Declare(name), "");
    const bool plainFailed = plain.Compile(text), declaredFailed = declared.Compile(text);
    // Two texts use declared names: those alone compile differently.
    if (text == u"e" || text == u"q+z") {
      EXPECT_TRUE(plainFailed && !declaredFailed);
      continue;
    }
    EXPECT_EQ(plainFailed, declaredFailed);
    EXPECT_EQ(CodeOf(plain), CodeOf(declared));
    EXPECT_EQ(plain.ConstCount, declared.ConstCount);
    for (int32_t k = 0; k < plain.ConstCount; ++k) EXPECT_EQ(plain.Consts[k], declared.Consts[k]);
    EXPECT_EQ(plain.ErrorMessage, declared.ErrorMessage);
  }
}

// A push is two bytes: a program cut at the code limit never ends in a push without its index.
TEST(ParameterCompiler, APushAtTheCodeLimitIsWrittenWholeOrNotAtAll) {
  // "z" takes one byte, each "+z" two and each "+a" three: push, index, operator. The prefixes
  // start the run of "+a" at 1, 3 and 5 bytes, which differ modulo 3, so the limit of 4096 falls
  // at each place in the group: after 1365 groups exactly, after 1364 with one byte left, too few
  // for a push, and after 1363 with two left, enough for the push but not its operator.
  for (int prefix = 0; prefix < 3; ++prefix) {
    std::u16string text = u"z";
    for (int k = 0; k < prefix; ++k) text += u"+z";
    // 2000 groups would need 6000 bytes, well past the limit for each prefix.
    for (int k = 0; k < 2000; ++k) text += u"+a";
    zCompiler c;
    ASSERT_EQ(c.Parameters.Declare("a", {1.0, 0.0}), "");
    EXPECT_TRUE(c.Compile(text));
    EXPECT_EQ(c.ErrorMessage, u"formula too long: more than 4096 code bytes");
    EXPECT_LE(c.ProgramLen, zCompiler::MaxCode);
    // Walks the program by instruction: adding OperandBytes puts ip on the last byte of the
    // instruction, and the loop's own ++ip then moves to the next opcode. Stepping by single bytes
    // would take an index for an opcode.
    for (int32_t ip = 0; ip < c.ProgramLen; ++ip) {
      const OpInfo* op = FindOp(c.Code[ip]);
      ASSERT_NE(op, nullptr);
      ip += op->OperandBytes;
      ASSERT_LT(ip, c.ProgramLen) << "an instruction lacks its operand at the limit";
    }
  }
}

// Evaluation reads the values from the set at the time of the call. With a = 1 and b = 0, z = 2
// gives 8 - 1 + 0 = 7; after the two SetValue calls the same program gives another result.
TEST(ParameterEvaluator, ReadsTheCurrentValueWithoutCompiling) {
  zCompiler c;
  ASSERT_EQ(c.Parameters.Declare("a", {1.0, 0.0}), "");
  ASSERT_EQ(c.Parameters.Declare("b", {0.0, 0.0}), "");
  ASSERT_FALSE(c.Compile(u"z*z*z-a+b*i"));
  // Kept to show below that setting values leaves the program bytes as they were, with no value
  // written into the code.
  const std::vector<int> code = CodeOf(c);
  EXPECT_TRUE(SameComplex(c.Evaluate({2.0, 0.0}), {7.0, 0.0}));
  ASSERT_TRUE(c.Parameters.SetValue(0, {0.5, 0.25}));
  ASSERT_TRUE(c.Parameters.SetValue(1, {2.0, 0.0}));
  // 8 - (0.5 + 0.25i) + 2i
  EXPECT_TRUE(SameComplex(c.Evaluate({2.0, 0.0}), {7.5, 1.75}));
  EXPECT_EQ(CodeOf(c), code);
  EXPECT_FALSE(c.Error);
  // Values of every kind flow through as any other operand.
  ASSERT_TRUE(c.Parameters.SetValue(0, {NaN, -0.0}));
  EXPECT_TRUE(std::isnan(c.Evaluate({2.0, 0.0}).re));
  // A NaN result is an ordinary value. Error tells of a program that cannot run, not of what it
  // computes.
  EXPECT_FALSE(c.Error);
}

// A program that names a parameter the set no longer holds fails as a constant outside the
// table does, on the scalar path and in the batch evaluator alike.
TEST(ParameterEvaluator, AParameterNoLongerDeclaredFails) {
  // The program pushes index 1, which is "b". Removing "a" moves "b" down to index 0, so index 1
  // lies past the end, and the evaluation fails although "b" itself is still declared. Whoever
  // removes a parameter has to compile again.
  zCompiler c;
  ASSERT_EQ(c.Parameters.Declare("a"), "");
  ASSERT_EQ(c.Parameters.Declare("b", {3.0, 0.0}), "");
  ASSERT_FALSE(c.Compile(u"z+b"));
  ASSERT_TRUE(c.Parameters.Remove(0));
  const Complex w = c.Evaluate({1.0, 0.0});
  EXPECT_TRUE(c.Error);
  EXPECT_TRUE(std::isnan(w.re) && std::isnan(w.im));
  for (RenderEngine engine : {RenderEngine::Avx2, RenderEngine::Avx512}) {
    if (!EngineSupported(engine)) continue;
    // The batch evaluator finds the bad index while it is being constructed, before any block is
    // evaluated.
    EXPECT_TRUE(BatchEvaluator(c, *KernelFor(engine)).Failed()) << EngineName(engine);
  }
  // "q" takes the free index 1, and the old program runs again, now reading q: 1 + 0 = 1, where b
  // would have given 4.
  ASSERT_EQ(c.Parameters.Declare("q"), "");
  // Cleared by hand, so that the failure above does not carry over into this evaluation.
  c.Error = false;
  EXPECT_TRUE(SameComplex(c.Evaluate({1.0, 0.0}), {1.0, 0.0})) << "index 1 is q now, value 0";
}

// The model adds what the bare compiler leaves to its caller: a change to the set of names
// compiles the current text again, while a change of value does not. SetFormula returns true when
// the text fails.
TEST(ParameterModel, DeclaringCompilesAgainAndValuesNeedNoCompiling) {
  Chromaplane m;
  EXPECT_TRUE(m.SetFormula(u"z*z*z-a"));
  EXPECT_EQ(m.Compiler.ErrorMessage, u"unknown symbol:A");
  EXPECT_EQ(m.DeclareParameter("a", {1.0, 0.0}), "");
  EXPECT_FALSE(m.Compiler.Error) << "the text compiles again with the new name";
  EXPECT_EQ(m.Compiler.Source, u"z*z*z-a");
  // CurrentFunction is a pointer to a member function, hence the call through the model: 2*2*2 - 1
  // = 7. With a = -1 further down it becomes 8 + 1 = 9.
  EXPECT_TRUE(SameComplex((m.*m.CurrentFunction)({2.0, 0.0}), {7.0, 0.0}));
  const int32_t length = m.Compiler.ProgramLen;
  m.Compiler.ErrorMessage = u"marker";  // a compilation that fails would overwrite it
  EXPECT_TRUE(m.SetParameterValue(0, {-1.0, 0.0}));
  EXPECT_FALSE(m.SetParameterValue(1, {-1.0, 0.0}));
  EXPECT_TRUE(SameComplex((m.*m.CurrentFunction)({2.0, 0.0}), {9.0, 0.0}));
  EXPECT_EQ(m.Compiler.ProgramLen, length);
  EXPECT_EQ(m.DeclareParameter("sin"), "'sin' is a function of the formula language");
  // The text fails again at once, instead of staying runnable with an index that no longer belongs
  // to "a".
  EXPECT_TRUE(m.RemoveParameter(0));
  EXPECT_TRUE(m.Compiler.Error);
  EXPECT_EQ(m.Compiler.ErrorMessage, u"unknown symbol:A");
  ParameterSet set;
  // Declared as "A" while the formula says "a": the names match without regard to case, and 0 - i
  // gives (0, -1).
  ASSERT_EQ(set.Declare("A", {0.0, 1.0}), "");
  m.SetParameters(set);
  EXPECT_FALSE(m.Compiler.Error);
  EXPECT_TRUE(m.Parameters() == set);
  EXPECT_TRUE(SameComplex((m.*m.CurrentFunction)({0.0, 0.0}), {0.0, -1.0}));
  // A preset keeps the parameters: they belong to the model, not to one text.
  m.SelectPreset(11);
  EXPECT_EQ(m.Parameters().Count(), 1);
}

// The value of a parameter is broadcast over each block; every engine gives the scalar
// loop's picture, with values of every kind, at widths that leave short last blocks.
TEST(ParameterEngines, RenderAsTheScalarLoop) {
  // Besides a plain value these are a negative zero, parts at far ends of the exponent range, a
  // NaN and an infinity: operands on which a vector kernel could easily part from the scalar code.
  const Complex values[] = {{0.5, 0.25}, {-0.0, 0.0}, {1e300, -1e-300}, {NaN, 1.0}, {Inf, 0.0}};
  const char16_t* formulas[] = {u"z^3-a", u"sin(a*z)/(z-b)", u"c(a,b)*z+a^b", u"gamma(z+a)-b"};
  for (RenderEngine engine : {RenderEngine::Avx2, RenderEngine::Avx512}) {
    if (!EngineSupported(engine)) continue;
    for (const char16_t* formula : formulas) {
      for (const Complex& a : values) {
        // None of the widths is a multiple of 4 or 8, the doubles in an AVX2 or AVX-512 register:
        // 37 leaves 1 and 5 over, 130 leaves 2 and 2.
        for (int32_t w : {1, 7, 37, 130}) {
          std::vector<uint32_t> pictures[2];
          Complex last[2];
          // Picture 0 is the scalar reference, picture 1 the engine under test. Each gets a new
          // model with the same declarations, so the engine is the one thing that differs.
          for (int k = 0; k < 2; ++k) {
            Chromaplane m;
            ASSERT_EQ(m.DeclareParameter("a", a), "");
            ASSERT_EQ(m.DeclareParameter("B", {0.75, -2.0}), "");
            ASSERT_FALSE(m.SetFormula(formula));
            pictures[k].assign(size_t(w) * size_t(w), 0u);
            RenderControl control;
            control.Threads = 1;
            control.Engine = k == 0 ? RenderEngine::Scalar : engine;
            ASSERT_TRUE(m.RenderPixels(pictures[k].data(), w, w, control));
            // Compared as well as the pixels, since two different values can end up as the same
            // colour.
            last[k] = m.CurrentValue;
          }
          // Counting the differing pixels keeps a failure message to one number instead of two
          // whole pictures.
          size_t differing = 0;
          for (size_t p = 0; p < pictures[0].size(); ++p)
            differing += pictures[0][p] != pictures[1][p];
          EXPECT_EQ(differing, 0u) << EngineName(engine) << " at width " << w << ", a = " << a;
          EXPECT_TRUE(SameComplex(last[1], last[0])) << EngineName(engine) << ", a = " << a;
        }
      }
    }
  }
}

// A render takes the values that the model holds when it starts: a new value shows in the next
// render without compiling, on every engine.
TEST(ParameterEngines, ANewValueReachesTheNextRender) {
  for (RenderEngine engine : {RenderEngine::Scalar, RenderEngine::Avx2, RenderEngine::Avx512}) {
    if (!EngineSupported(engine)) continue;
    Chromaplane m;
    ASSERT_EQ(m.DeclareParameter("a", {0.0, 0.0}), "");
    ASSERT_FALSE(m.SetFormula(u"z-a"));
    RenderControl control;
    control.Threads = 2;
    control.Engine = engine;
    std::vector<uint32_t> before(64 * 64), after(64 * 64), shifted(64 * 64);
    ASSERT_TRUE(m.RenderPixels(before.data(), 64, 64, control));
    ASSERT_TRUE(m.SetParameterValue(0, {1.0, 0.0}));
    ASSERT_TRUE(m.RenderPixels(after.data(), 64, 64, control));
    // Guards the check below: it shows that the new value did change the picture, rather than both
    // renders having ignored it.
    EXPECT_NE(before, after) << EngineName(engine);
    Chromaplane plain;
    // The same control is used for the constant formula, so engine and thread count match and the
    // comparison is just between a parameter of 1 and a literal 1.
    ASSERT_FALSE(plain.SetFormula(u"z-1"));
    ASSERT_TRUE(plain.RenderPixels(shifted.data(), 64, 64, control));
    EXPECT_EQ(after, shifted) << EngineName(engine) << ": z-a with a = 1 is z-1";
  }
}

// High and low parts are compared separately, so two pairs with the same sum but split differently
// count as different.
bool SameDd(const DdComplex& a, const DdComplex& b) {
  return Bits(a.re.hi) == Bits(b.re.hi) && Bits(a.re.lo) == Bits(b.re.lo) &&
         Bits(a.im.hi) == Bits(b.im.hi) && Bits(a.im.lo) == Bits(b.im.lo);
}

// In double-double a parameter is its double value with zero low parts, on the scalar path
// and in the batch evaluator on every kernel, and a parameter no longer declared fails there
// as on the double path.
TEST(ParameterDoubleDouble, PushesTheValueOnEveryPath) {
  // The same formula twice, with parameters in one and with constants written as c(re,im) in the
  // other. The constant version is the reference for the scalar evaluator, which in turn is the
  // reference for the batch evaluator.
  zCompiler program, constant;
  ASSERT_EQ(program.Parameters.Declare("a", {0.5, 0.25}), "");
  ASSERT_EQ(program.Parameters.Declare("b", {-3.0, 0.125}), "");
  ASSERT_FALSE(program.Compile(u"sin(z*a)-b"));
  // Values that decimals write exactly: a decimal constant keeps the part of its value beyond
  // the double as a low part, a parameter (a double) has none.
  ASSERT_FALSE(constant.Compile(u"sin(z*c(0.5,0.25))-c(-3,0.125)"));
  DdEvaluator scalar(program), reference(constant);
  // The points are kept as four parallel arrays, the layout the batch evaluator takes. Most have
  // nonzero low parts, so a path that dropped them could show up.
  std::vector<double> reHi, reLo, imHi, imLo;
  for (int32_t i = 0; i < 24; ++i) {
    reHi.push_back(0.37 * i - 4.0);
    reLo.push_back(i % 3 == 0 ? 0.0 : 1e-18 * i);
    imHi.push_back(2.5 - 0.21 * i);
    imLo.push_back(-1e-19 * i);
  }
  for (int32_t i = 0; i < 24; ++i) {
    const DdComplex z = {{reHi[i], reLo[i]}, {imHi[i], imLo[i]}};
    ASSERT_TRUE(SameDd(scalar.Evaluate(z), reference.Evaluate(z))) << i;
  }
  // A null kernel selects the batch evaluator's scalar path. An engine this machine lacks leaves
  // its entry null, so that path is then simply tested again.
  const VectorKernel* kernels[] = {nullptr, nullptr, nullptr};
  for (int k = 0; k < 2; ++k) {
    const RenderEngine engine = k == 0 ? RenderEngine::Avx2 : RenderEngine::Avx512;
    if (EngineSupported(engine)) kernels[k + 1] = KernelFor(engine);
  }
  for (const VectorKernel* kernel : kernels) {
    DdBatchEvaluator batch(program, kernel);
    ASSERT_FALSE(batch.Failed());
    for (int32_t n : {1, 7, 9, 17}) {
      // Rounds the output size up to a multiple of 8: 1 and 7 give 8, 9 gives 16, 17 gives 24. The
      // 24 input points cover the largest of these; only the first n results are compared.
      const size_t padded = size_t((n + 7) / 8 * 8);
      std::vector<double> re(padded), im(padded), reL(padded), imL(padded);
      batch.Evaluate(reHi.data(), reLo.data(), imHi.data(), imLo.data(), re.data(), im.data(), n,
                     reL.data(), imL.data());
      for (int32_t i = 0; i < n; ++i) {
        const DdComplex z = {{reHi[i], reLo[i]}, {imHi[i], imLo[i]}};
        EXPECT_TRUE(SameDd({{re[i], reL[i]}, {im[i], imL[i]}}, scalar.Evaluate(z)))
            << (kernel ? kernel->Name : "scalar") << " at " << i << " of " << n;
      }
    }
  }
  // "b" was the last parameter, so the program's push of index 1 now points past the end.
  ASSERT_TRUE(program.Parameters.Remove(1));
  DdEvaluator stale(program);
  // The scalar evaluator reports the missing parameter after an evaluation, whereas the batch
  // evaluator reports it straight from construction.
  stale.Evaluate({{1.0, 0.0}, {0.0, 0.0}});
  EXPECT_TRUE(stale.Error());
  EXPECT_TRUE(DdBatchEvaluator(program, nullptr).Failed());
}

// Reading is strict: the whole text must be one or two finite decimal numbers. 1e999 and 1e-400
// are both refused instead of turning into infinity and zero, as are spaces, hexadecimal and a
// missing part beside the comma.
TEST(ParameterText, ValuesReadAsTheCommandLineReadsNumbersAndRoundTrip) {
  struct Case {
    const char* text;
    bool ok;
    Complex value;
  };
  const Case cases[] = {
      {"0.5", true, {0.5, 0.0}},
      {"-2,0.25", true, {-2.0, 0.25}},
      {"+1e3,-0", true, {1000.0, -0.0}},
      {"1,", false, {}},
      {",1", false, {}},
      {"1,2,3", false, {}},
      {" 1", false, {}},
      {"1 ", false, {}},
      {"", false, {}},
      {"nan", false, {}},
      {"1,inf", false, {}},
      {"1e999", false, {}},
      {"1e-400", false, {}},
      {"0x1p3", false, {}},
      {"a", false, {}},
  };
  for (const Case& c : cases) {
    // Starts from a recognisable value, to show that a failed read leaves the caller's variable
    // untouched.
    Complex value{7.0, 7.0};
    EXPECT_EQ(ReadParameterValue(c.text, &value), c.ok) << c.text;
    EXPECT_TRUE(SameComplex(value, c.ok ? c.value : Complex{7.0, 7.0})) << c.text;
  }
  // Includes the smallest and the largest positive double, as well as negative zeros in either
  // part; the text must bring back the same value.
  for (const Complex& v : {Complex{0.1, 0.0}, Complex{-0.0, 0.0}, Complex{1.0 / 3, -0.0},
                           Complex{5e-324, 1.7976931348623157e308}, Complex{2.0, 1e-17}}) {
    Complex back{};
    ASSERT_TRUE(ReadParameterValue(WriteParameterValue(v), &back)) << WriteParameterValue(v);
    EXPECT_TRUE(SameComplex(back, v)) << WriteParameterValue(v);
  }
  // An imaginary part of +0 is left out, but -0 is written, since a text without the part reads
  // back as +0.
  EXPECT_EQ(WriteParameterValue({0.5, 0.0}), "0.5");
  EXPECT_EQ(WriteParameterValue({0.5, -0.0}), "0.5,-0");
  EXPECT_EQ(WriteParameterValue({0.1, 0.25}), "0.1,0.25");
}

// The cases share one set. The first two are declared, which is why "A=1" clashes; the failing "k"
// assignments declare nothing, so "k" can be tried again and again.
TEST(ParameterText, AssignmentsDeclareOrSayWhatIsWrongNamingTheOption) {
  struct Case {
    const char* text;
    const char* problem;
  };
  const Case cases[] = {
      {"a=0.5", ""},
      {"Beta=-1,2", ""},
      {"A=1", "param 'A=1': 'A' is declared already as parameter 'a'"},
      {"a", "param must be NAME=VALUE, not 'a'"},
      {"=1", "param '=1': a parameter needs a name"},
      {"sin=1", "param 'sin=1': 'sin' is a function of the formula language"},
      {"k1=1", "param 'k1=1': parameter name 'k1' may hold only the letters A to Z"},
      {"k=", "param value must be RE or RE,IM (finite numbers), not ''"},
      {"k=1=2", "param value must be RE or RE,IM (finite numbers), not '1=2'"},
      {"k=1,2,3", "param value must be RE or RE,IM (finite numbers), not '1,2,3'"},
      {"k=inf", "param value must be RE or RE,IM (finite numbers), not 'inf'"},
  };
  ParameterSet set;
  for (const Case& c : cases) EXPECT_EQ(DeclareParameterAssignment(c.text, &set), c.problem);
  ASSERT_EQ(set.Count(), 2);
  EXPECT_TRUE(SameComplex(set.Value(1), {-1.0, 2.0}));
  std::string name, value;
  // The split cuts the text at the '=' and does not judge the value, so "0:1,2" is handed back as
  // it stands. In the same way "k=1=2" above is reported with the value '1=2'.
  ASSERT_TRUE(SplitParameterAssignment("a=0:1,2", &name, &value));
  EXPECT_EQ(name, "a");
  EXPECT_EQ(value, "0:1,2");
}

// The list form joins NAME=VALUE entries with ';' and must restore names, order and values, the
// signs of zeros included.
TEST(ParameterText, ListsRoundTripAndAreTakenWholeOrNotAtAll) {
  ParameterSet set;
  ASSERT_EQ(set.Declare("a", {0.5, 0.25}), "");
  ASSERT_EQ(set.Declare("Bee", {1.0 / 3, 0.0}), "");
  // Refused, so the written list has three entries and "k" follows "Bee" directly.
  ASSERT_EQ(set.Declare("c", {-0.0, 0.0}), "'c' is a function of the formula language");
  ASSERT_EQ(set.Declare("k", {-0.0, -0.0}), "");
  const std::string list = WriteParameterList(set);
  EXPECT_EQ(list, "a=0.5,0.25;Bee=0.3333333333333333;k=-0,-0");
  ParameterSet back;
  ASSERT_TRUE(ReadParameterList(list, &back));
  EXPECT_TRUE(back == set);
  EXPECT_EQ(WriteParameterList(ParameterSet()), "");
  // The set still holds three parameters here: an empty list is valid and replaces them with none.
  ASSERT_TRUE(ReadParameterList("", &back));
  EXPECT_TRUE(back.Empty());
  const char* bad[] = {"a=1;",
                       ";",
                       "a",
                       "a=1;a=2",
                       "a=1;;b=2",
                       "sin=1",
                       "a=1,2,3",
                       "a=nan",
                       "a b=1",
                       "=1",
                       "a=1;b=2;c1=3",
                       "a=1;b=1;d=1;e=1;f=1;g=1;h=1;j=1;k=1"};
  // Holds one parameter before each bad list. Several lists begin with good entries, such as
  // "a=1;b=2;c1=3", and the unchanged count shows that none of those were added before the fault
  // was met.
  ParameterSet kept;
  ASSERT_EQ(kept.Declare("kept"), "");
  for (const char* text : bad) {
    EXPECT_FALSE(ReadParameterList(text, &kept)) << text;
    EXPECT_EQ(kept.Count(), 1) << text;
  }
  // The set already holds "kept", and 1 + 8 would be over the maximum: the list can fit only
  // because it replaces the old contents instead of adding to them.
  EXPECT_TRUE(ReadParameterList("a=1;b=1;d=1;e=1;f=1;g=1;h=1;j=1", &kept)) << "8 fit";
}

}  // namespace
