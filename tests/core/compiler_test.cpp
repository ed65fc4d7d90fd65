/*
 * Checks zCompiler in two stages: the scanner by itself, then the whole path from formula text to
 * code bytes, constants and error message. Tables of cases drive both stages through parameterised
 * suites, and separate tests push the limits on constants, code bytes, stack values and nesting to
 * the last accepted size and past it. Compile returns true when it refuses a formula, so
 * EXPECT_TRUE around it asserts a failure. ProgramLen and ConstCount bound what is compared, and
 * the tables state the code of refused formulas too, because bytes written before or while an
 * error unwinds stay in place.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <clocale>
#include <string>
#include <vector>

#include "formula/zcompiler.h"
#include "tests/core/testing.h"

namespace {

// A scanned token as the tables state it. Names come back in upper case, numbers as typed ("1e3"),
// and operators with empty text. An unknown name yields tkEnd but keeps its text, which tells it
// from the plain end.
struct Token {
  int32_t kind;
  std::u16string text;
  double value;
};

// Runs the scanner alone over text the way Compile primes it.
std::vector<Token> Scan(const std::u16string& text, std::u16string* message = nullptr,
                        bool* error = nullptr) {
  // Scan does not reset ErrorMessage, so it needs a new compiler for each text: a message left by
  // an earlier one would be reported as this one's.
  zCompiler c;
  c.Source = text;
  c.Pos = 0;
  c.Ch = 0;
  c.Error = false;
  c.NextChar();
  std::vector<Token> tokens;
  // The cap ends the loop even if the scanner stops advancing. The longest table entry, the eight
  // operators, needs nine tokens with its end.
  for (int i = 0; i < 64; ++i) {
    const int32_t kind = c.NextToken();
    // The value is recorded for numbers and set to 0 for other kinds, so the tables need not say
    // what TokenValue holds after a name or an operator.
    tokens.push_back({kind, c.TokenText, kind == tkNumber ? c.TokenValue : 0.0});
    // tkEnd alone does not stop the loop, since a bad character or a zero unit inside the text
    // also yields it. ".5" gives tkEnd for the point, then the number 5, then the real end. "sin2"
    // gives a single token, because its error token already uses up the text.
    if (kind == tkEnd && c.Pos >= static_cast<int32_t>(text.size()) && c.Ch == 0) break;
  }
  if (message) *message = c.ErrorMessage;
  if (error) *error = c.Error;
  return tokens;
}

struct ScanCase {
  std::u16string text;
  std::vector<Token> tokens;
  std::u16string message;  // empty: no error
};

class Scanner : public ::testing::TestWithParam<ScanCase> {};

TEST_P(Scanner, SplitsTextIntoTokens) {
  const ScanCase& c = GetParam();
  std::u16string message;
  bool error = false;
  const std::vector<Token> got = Scan(c.text, &message, &error);
  // A wrong count must end the test here, because the loop below indexes both vectors with the
  // same i.
  ASSERT_EQ(got.size(), c.tokens.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].kind, c.tokens[i].kind) << "token " << i;
    EXPECT_TRUE(got[i].text == c.tokens[i].text) << "token " << i;
    EXPECT_TRUE(SameDouble(got[i].value, c.tokens[i].value))
        << "token " << i << ": " << got[i].value;
  }
  EXPECT_EQ(error, !c.message.empty());
  EXPECT_TRUE(message == c.message);
}

const Token End{tkEnd, u"", 0};

// An exponent takes digits but no sign: "1e-5" scans as the number "1e" worth 1, a minus and a 5.
// A second point, a second exponent, a point in the exponent or an overflow such as 1e999 makes
// the whole run one malformed number with value 0, and scanning goes on behind it.
INSTANTIATE_TEST_SUITE_P(
    Table, Scanner,
    ::testing::Values(
        ScanCase{
            u"sin Sin SIN", {{kwSin, u"SIN", 0}, {kwSin, u"SIN", 0}, {kwSin, u"SIN", 0}, End}, u""},
        ScanCase{u"z Z i I",
                 {{tkVariable, u"Z", 0},
                  {tkVariable, u"Z", 0},
                  {tkImagUnit, u"I", 0},
                  {tkImagUnit, u"I", 0},
                  End},
                 u""},
        ScanCase{
            u"log10 Phi c", {{kwLog10, u"LOG10", 0}, {kwPhi, u"PHI", 0}, {kwC, u"C", 0}, End}, u""},
        ScanCase{u"sin2", {{tkEnd, u"SIN2", 0}}, u"unknown symbol:SIN2"},
        ScanCase{u"z2", {{tkEnd, u"Z2", 0}}, u"unknown symbol:Z2"},
        ScanCase{u"e", {{tkEnd, u"E", 0}}, u"unknown symbol:E"},
        ScanCase{u"a_b", {{tkEnd, u"A_B", 0}}, u"unknown symbol:A_B"},
        ScanCase{u"1e-5", {{tkNumber, u"1e", 1}, {tkMinus, u"", 0}, {tkNumber, u"5", 5}, End}, u""},
        ScanCase{u"1e3 1. 1e 0.75",
                 {{tkNumber, u"1e3", 1000},
                  {tkNumber, u"1.", 1},
                  {tkNumber, u"1e", 1},
                  {tkNumber, u"0.75", 0.75},
                  End},
                 u""},
        ScanCase{u"1.5.2", {{tkNumber, u"1.5.2", 0}, End}, u"malformed number:1.5.2"},
        ScanCase{u"1e2e3", {{tkNumber, u"1e2e3", 0}, End}, u"malformed number:1e2e3"},
        ScanCase{u"1e2.5", {{tkNumber, u"1e2.5", 0}, End}, u"malformed number:1e2.5"},
        ScanCase{u"1e999", {{tkNumber, u"1e999", 0}, End}, u"malformed number:1e999"},
        ScanCase{u".5", {End, {tkNumber, u"5", 5}, End}, u"character not recognized: ."},
        ScanCase{u"z $ 1",
                 {{tkVariable, u"Z", 0}, End, {tkNumber, u"1", 1}, End},
                 u"character not recognized: $"},
        ScanCase{u"", {End}, u""}, ScanCase{u" \t\r\n ", {End}, u""},
        ScanCase{u"+-*/^(),",
                 {{tkPlus, u"", 0},
                  {tkMinus, u"", 0},
                  {tkTimes, u"", 0},
                  {tkDivide, u"", 0},
                  {tkPower, u"", 0},
                  {tkLeftParen, u"", 0},
                  {tkRightParen, u"", 0},
                  {tkComma, u"", 0},
                  End},
                 u""},
        // Only the low byte of a UTF-16 unit counts: 128..255 separate, others alias ASCII.
        ScanCase{u"\u00e9z\u00a0", {{tkVariable, u"Z", 0}, End}, u""},
        ScanCase{u"\u017a+\u0131",
                 {{tkVariable, u"Z", 0}, {tkPlus, u"", 0}, {tkNumber, u"1", 1}, End},
                 u""},
        ScanCase{
            std::u16string(u"z\0+", 3), {{tkVariable, u"Z", 0}, End, {tkPlus, u"", 0}, End}, u""},
        ScanCase{u"\u0100z", {End, {tkVariable, u"Z", 0}, End}, u""}),
    [](const ::testing::TestParamInfo<ScanCase>& info) {
      return CaseName(info.index, info.param.text);
    });

// Reading on past the end must leave Pos at the text's length, here 1, however often NextToken is
// called.
TEST(Scanner, KeepsReturningEndAfterTheText) {
  zCompiler c;
  c.Compile(u"z");
  for (int i = 0; i < 5; ++i) EXPECT_EQ(c.NextToken(), tkEnd);
  EXPECT_EQ(c.Pos, 1);
}

TEST(Scanner, HugeNumbersAndIdentifiersScanInOnePiece) {
  zCompiler c;
  EXPECT_TRUE(c.Compile(std::u16string(100000, u'7')));  // 7.77e99999 is beyond the doubles
  EXPECT_TRUE(c.Error);
  // Underflow is accepted where overflow is refused: the number becomes the constant 0 and the
  // compile succeeds.
  EXPECT_FALSE(c.Compile(u"0." + std::u16string(100000, u'0') + u"1"));  // underflows to 0
  EXPECT_EQ(c.Consts[0], 0.0);
  EXPECT_TRUE(c.Compile(std::u16string(100000, u'q')));
  EXPECT_EQ(c.ErrorMessage, u"unknown symbol:" + std::u16string(100000, u'Q'));
}

// The code lists raw bytes: 112 pushes a constant and is followed by its index, 113 pushes z. For
// "z^2+1" that reads z, constant 0 (2), power 12, constant 1 (1), add 5.
struct CompileCase {
  std::u16string text;
  std::vector<uint8_t> code;
  std::vector<double> consts;
  std::u16string message;  // empty: no error
};

class Compiler : public ::testing::TestWithParam<CompileCase> {};

TEST_P(Compiler, WritesTheInstructionStream) {
  const CompileCase& c = GetParam();
  zCompiler compiler;
  const bool failed = compiler.Compile(c.text);
  EXPECT_EQ(failed, !c.message.empty());
  EXPECT_EQ(compiler.Error, failed);
  EXPECT_TRUE(compiler.ErrorMessage == c.message);
  EXPECT_EQ(std::vector<uint8_t>(compiler.Code, compiler.Code + compiler.ProgramLen), c.code);
  EXPECT_EQ(std::vector<double>(compiler.Consts, compiler.Consts + compiler.ConstCount), c.consts);
}

// The table fixes the grammar. Powers group from the left, so "z^2^3" is (z^2)^3, and a sign or a
// function binds tighter than a power, so "-z^2" is (-z)^2 and "sin z^2" is sin(z)^2. Text behind
// a complete expression is ignored without an error, as in "z) + garbage $" or the i of "2i", and
// a missing operand after "z+" is accepted too. Equal constants are not shared: "2*pi*pi" stores
// pi twice.
INSTANTIATE_TEST_SUITE_P(
    Table, Compiler,
    ::testing::Values(
        CompileCase{u"z^2+1", {113, 112, 0, 12, 112, 1, 5}, {2, 1}, u""},
        CompileCase{u"z^2^3", {113, 112, 0, 12, 112, 1, 12}, {2, 3}, u""},
        CompileCase{u"-z^2", {113, 115, 112, 0, 12}, {2}, u""},
        CompileCase{u"2^-1", {112, 0, 112, 1, 115, 12}, {2, 1}, u""},
        CompileCase{u"sin(z)*c(1,2)", {113, 90, 112, 0, 112, 1, 102, 7}, {1, 2}, u""},
        CompileCase{u"sin z^2", {113, 90, 112, 0, 12}, {2}, u""},
        CompileCase{u"sin z+1", {113, 90, 112, 0, 5}, {1}, u""},
        CompileCase{u"pi", {112, 0}, {3.141592653589793}, u""},
        CompileCase{u"PHI", {112, 0}, {1.6180339887}, u""},
        CompileCase{u"2*pi*pi",
                    {112, 0, 112, 1, 7, 112, 2, 7},
                    {2, 3.141592653589793, 3.141592653589793},
                    u""},
        CompileCase{u"+z", {113}, {}, u""}, CompileCase{u"", {}, {}, u""},
        CompileCase{u"z)", {113}, {}, u""}, CompileCase{u"z) + garbage $", {113}, {}, u""},
        CompileCase{u"()", {}, {}, u"unknown symbol: "},
        CompileCase{u"z+*2", {113, 7, 5}, {}, u"unknown symbol: "},
        CompileCase{u"1-2i", {112, 0, 112, 1, 6}, {1, 2}, u""},
        CompileCase{u"2i", {112, 0}, {2}, u""},
        CompileCase{u"(z/2)^2*(z+1-2i)*(z+2+2i)/z^3",
                    {113, 112, 0, 8, 112, 1, 12, 113, 112, 2, 5, 112, 3, 6, 7},
                    {2, 2, 1, 2},
                    u""},
        CompileCase{
            u"cos(z)/(sin(z^4-1)", {113, 91, 113, 112, 0, 12, 112, 1, 6, 90, 8}, {4, 1}, u""},
        CompileCase{u"c(z+1,2)", {113, 112, 0, 102}, {1}, u""},
        CompileCase{u"abs(z)", {113, 101}, {}, u""}, CompileCase{u"int(z)", {113, 96}, {}, u""},
        CompileCase{u"log10(z)", {113, 95}, {}, u""}, CompileCase{u"z+", {113, 5}, {}, u""},
        CompileCase{u"-", {115}, {}, u""}, CompileCase{u"sin", {90}, {}, u""},
        CompileCase{u"x+1", {}, {}, u"unknown symbol:X"},
        CompileCase{u"1.5.2+z", {}, {}, u"malformed number:1.5.2"},
        CompileCase{u"sin(z$)", {113, 90}, {}, u"character not recognized: $"},
        CompileCase{u"--z", {113, 115, 115}, {}, u""}, CompileCase{u"+-+z", {113, 115}, {}, u""},
        CompileCase{u"sin cos z", {113, 91, 90}, {}, u""},
        CompileCase{u"(z+1)*(z-1)", {113, 112, 0, 5, 113, 112, 1, 6, 7}, {1, 1}, u""},
        CompileCase{u"z^(1/2)", {113, 112, 0, 112, 1, 8, 12}, {1, 2}, u""},
        CompileCase{u"c(z", {113, 102}, {}, u""},
        CompileCase{u"c(c(1,2),-z)", {112, 0, 112, 1, 102, 113, 115, 102}, {1, 2}, u""},
        // The loops under way complete their rounds after the error inside the parentheses.
        CompileCase{u"2*(z+*3)", {112, 0, 113, 7, 5, 7}, {2}, u"unknown symbol: "}),
    [](const ::testing::TestParamInfo<CompileCase>& info) {
      return CaseName(info.index, info.param.text);
    });

// ErrorMessage survives a later success, so whether a compile failed must be read from Error or
// the return value, not from the message.
TEST(Compiler, KeepsTheLastMessageAfterASuccessfulCompile) {
  zCompiler c;
  EXPECT_TRUE(c.Compile(u"sin2"));
  EXPECT_FALSE(c.Compile(u"z"));
  EXPECT_FALSE(c.Error);
  EXPECT_EQ(c.ErrorMessage, u"unknown symbol:SIN2");
}

std::u16string Repeat(const std::u16string& piece, int n) {
  std::u16string s;
  for (int i = 0; i < n; ++i) s += piece;
  return s;
}

// Each 1 takes its own entry, so a first 1 and 254 repeats of "+1" fill entries 0 to 254. One more
// repeat asks for a 256th.
TEST(CompilerLimits, AcceptsThe255thConstantAndRefusesThe256th) {
  zCompiler c;
  EXPECT_FALSE(c.Compile(u"1" + Repeat(u"+1", 254)));
  EXPECT_EQ(c.ConstCount, 255);
  EXPECT_EQ(c.Code[c.ProgramLen - 2], 254);  // the last push names entry 254

  EXPECT_TRUE(c.Compile(u"1" + Repeat(u"+1", 255)));
  EXPECT_EQ(c.ConstCount, 255);
  EXPECT_EQ(c.ErrorMessage, u"too many constants: more than 255");
  // The walk has to step over index bytes, since index 112 equals the push opcode and would
  // otherwise be taken for an instruction. It also shows that each push in the refused program
  // still has its index and names a stored constant.
  for (int32_t ip = 0; ip < c.ProgramLen; ++ip) {
    if (c.Code[ip] == opPushConst) {
      ASSERT_LT(ip + 1, c.ProgramLen);
      EXPECT_LT(c.Code[++ip], 255);
    }
  }
}

// A z takes one byte and each "+z" two, so 2047 repeats make 1 + 4094 = 4095 bytes. The sums use
// no constants and hold two values at most, which keeps the other limits out of play.
TEST(CompilerLimits, RefusesMoreThan4096CodeBytesWithoutWritingPastThem) {
  zCompiler c;
  EXPECT_FALSE(c.Compile(u"z" + Repeat(u"+z", 2047)));  // exactly 4095 bytes
  EXPECT_EQ(c.ProgramLen, 4095);
  EXPECT_TRUE(c.Compile(u"z" + Repeat(u"+z", 5000)));
  EXPECT_EQ(c.ProgramLen, zCompiler::MaxCode);
  EXPECT_EQ(c.ErrorMessage, u"formula too long: more than 4096 code bytes");
  // A push with its index byte is written whole or not at all.
  EXPECT_TRUE(c.Compile(u"z" + Repeat(u"+z", 2047) + u"+1"));
  // After 4095 bytes one is free, but the push of 1 needs two. An add in the last place shows that
  // no lone push opcode was left there.
  EXPECT_EQ(c.Code[c.ProgramLen - 1], opAdd);
}

TEST(CompilerLimits, RefusesAProgramThatNeedsMoreThan50StackValues) {
  zCompiler c;
  // n nested parentheses of a right-nested sum need n + 2 slots.
  EXPECT_FALSE(c.Compile(Repeat(u"1+(", 48) + u"1+1" + std::u16string(48, u')')));
  // At 48 levels, 48 waiting values and the two of the innermost 1+1 fill the 50 slots; the 49th
  // level needs a 51st.
  EXPECT_TRUE(c.Compile(Repeat(u"1+(", 49) + u"1+1" + std::u16string(49, u')')));
  EXPECT_EQ(c.ErrorMessage, u"formula needs more than 50 stack values");
}

TEST(CompilerLimits, AcceptsTenThousandLevelsAndRefusesDeeperNesting) {
  // Parentheses and signs count as levels alike, so 5000 times "(+" is 10000. Neither a
  // parenthesis nor a unary plus writes code, and unclosed parentheses are accepted, which leaves
  // the single push of z.
  const std::u16string deepest[] = {
      std::u16string(10000, u'(') + u"z",
      std::u16string(10000, u'+') + u"z",
      Repeat(u"(+", 5000) + u"z",
  };
  zCompiler c;
  for (const std::u16string& text : deepest) {
    EXPECT_FALSE(c.Compile(text)) << c.ErrorMessage.size();
    EXPECT_EQ(std::vector<uint8_t>(c.Code, c.Code + c.ProgramLen), std::vector<uint8_t>{opPushZ});
  }
  const std::u16string tooDeep[] = {
      std::u16string(10001, u'(') + u"z",
      std::u16string(10001, u'+') + u"z",
      std::u16string(1000000, u'('),
      std::u16string(1000000, u'-') + u"z",
      std::u16string(1000000, u'+'),
      Repeat(u"sin ", 1000000),
      Repeat(u"c(", 1000000),
  };
  // One compiler takes all the texts in turn, so a refusal must not spoil the next compile.
  // Functions and c( count as levels too.
  for (const std::u16string& text : tooDeep) {
    EXPECT_TRUE(c.Compile(text));
    EXPECT_EQ(c.ErrorMessage, u"formula nested too deeply: more than 10000 levels");
    EXPECT_LE(c.ProgramLen, zCompiler::MaxCode);
  }
}

// Nesting costs no machine stack: the deepest formula compiles on a thread whose whole stack
// is smaller than what a recursive parser would need for it (several frames a level).
TEST(CompilerLimits, DeepNestingNeedsNoMachineStack) {
  // Job lives on the test's own stack and is shared with the thread by pointer, so the thread must
  // be joined before job is read or goes out of scope.
  struct Job {
    // Two groups of 10000 levels follow one another. The first is closed, so its levels must be
    // given back, or the second would exceed the limit.
    std::u16string text = std::u16string(10000, u'(') + u"z" + std::u16string(10000, u')') + u"+" +
                          std::u16string(10000, u'(') + u"1";
    bool failed = true;
    std::vector<uint8_t> code;
  } job;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  // 256 KiB over 10000 levels is about 26 bytes a level, too little for even one call frame each.
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* argument) -> void* {
                  // The lambda captures nothing, because pthread_create takes a plain function
                  // pointer; the job arrives through the void pointer instead.
                  Job& job = *static_cast<Job*>(argument);
                  zCompiler c;
                  job.failed = c.Compile(job.text);
                  job.code.assign(c.Code, c.Code + c.ProgramLen);
                  return nullptr;
                },
                &job),
            0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_FALSE(job.failed);
  EXPECT_EQ(job.code, (std::vector<uint8_t>{opPushZ, opPushConst, 0, opAdd}));
}

TEST(Compiler, ReadsNumbersTheSameUnderADecimalCommaLocale) {
  // setlocale may overwrite the string it returned on its next call, so the old name is copied
  // before the locale changes.
  const std::string previous = std::setlocale(LC_ALL, nullptr);
  // A failed setlocale leaves the locale as it was, so skipping here needs no restore.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr)
    GTEST_SKIP() << "NOT TESTED: the de_DE.UTF-8 locale is missing on this machine, so numbers "
                    "are not checked under a decimal-comma locale (scripts/deps.sh generates it)";
  const std::string decimalPoint = std::localeconv()->decimal_point;
  zCompiler c;
  const bool failed = c.Compile(u"(z^2)-0.75-(0.2*i)");
  // The locale belongs to the whole process, so it is restored before the first ASSERT, which
  // could return early and leave later tests under the decimal comma.
  std::setlocale(LC_ALL, previous.c_str());
  ASSERT_EQ(decimalPoint, ",") << "the locale does not use a decimal comma, so it shows nothing";
  EXPECT_FALSE(failed);
  // A conversion that followed the locale would stop at the point and read 0.75 as 0. The i adds
  // no constant.
  EXPECT_EQ(std::vector<double>(c.Consts, c.Consts + c.ConstCount),
            (std::vector<double>{2, 0.75, 0.2}));
}

}  // namespace
