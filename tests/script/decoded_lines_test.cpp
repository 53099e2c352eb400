#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "procedure_fixture.h"
#include "script/engine_vars.h"
#include "script/procedure_compiler.h"
#include "script/procedure_runner.h"
#include "script/script_vars.h"

namespace {

using DecodedLines = test::ProcedureTest;

// A line's first run executes it as compiled; later runs execute its decoded form. Both must
// give the same bits, negative zeros, infinities and NaNs included.
TEST_F(DecodedLines, LaterRunsGiveTheFirstRunsBits) {
    RunCfg(R"(float a
float b
float zero
float big
float out[19]
float flags[8]
float count
float slot
procedure t
float k = 3
{
  a = 1.5
  b = -4
  zero = 0
  big = 7
  out0 = a + b * 2
  out1 = -a - -b
  out2 = a / zero
  out3 = -zero
  out4 = sqr(a) + abs(b) - k * 2
  out5 = 1
  out5 += a
  out6 = nosuch + 1
  out7 = zero / zero
  out8 = int(b / 3) | 1
  out9 = (a + b) * (a - b) / (k + 1)
  out10 = sqrt(b)
  out11 = atan2(a)
  out12 = a + log(b)
  out13 = exp(a) * k
  out14 = 3
  out14 *= -k + a
  slot = 2
  out15 = *slot - -a
  out16 = b * 2 - a
  out17 = b / 4 * a
  out18 = fst0 + a * 3
  flags0 = 0
  flags1 = 0
  flags2 = 0
  flags3 = 0
  flags4 = 0
  flags5 = 0
  flags6 = 0
  flags7 = 0
  if (a = 1.505) flags0 = 1
  if (a != 1.505) flags1 = 1
  if (a < k) flags2 = 1
  if (k <= 3) flags3 = 1
  if (big > k) flags4 = 1
  if (b >= a) flags5 = 1
  if (big & 3) flags6 = 1
  if (5 > big)
  {
    flags7 = 1
    flags7 = 2
  }
  count = 0
  cx = 4
  :again
  count = count + 1
  loop again
  :more
  count = count + 10
  if (count < 100) goto more
}
)");
    std::vector<uint32_t> first;
    for (int run = 0; run < 3; ++run) {
        Run("t");
        std::vector<uint32_t> bits;
        for (int k = 0; k < 19; ++k) bits.push_back(std::bit_cast<uint32_t>(Var(("out" + std::to_string(k)).c_str())));
        for (int k = 0; k < 8; ++k) bits.push_back(std::bit_cast<uint32_t>(Var(("flags" + std::to_string(k)).c_str())));
        bits.push_back(std::bit_cast<uint32_t>(Var("count")));
        if (run == 0)
            first = bits;
        else
            EXPECT_EQ(bits, first) << "run " << run;
    }
    EXPECT_EQ(Var("out0"), -6.5f);
    EXPECT_EQ(Var("out1"), -5.5f);
    EXPECT_TRUE(std::isinf(Var("out2")));
    EXPECT_TRUE(std::signbit(Var("out3")));
    EXPECT_EQ(Var("out4"), 0.25f);
    EXPECT_EQ(Var("out5"), 2.5f);
    EXPECT_EQ(Var("out6"), 1.0f);
    EXPECT_TRUE(std::isnan(Var("out7")));
    EXPECT_EQ(Var("out8"), -1.0f);
    EXPECT_EQ(Var("out14"), -4.5f);
    EXPECT_EQ(Var("out16"), -9.5f);
    EXPECT_EQ(Var("out17"), -1.5f);
    EXPECT_EQ(Var("out18"), 9.0f);  // the temporary the text names is the one a * 3 went into
    const float flags[8] = {1, 0, 1, 1, 1, 0, 1, 0};
    for (int k = 0; k < 8; ++k) EXPECT_EQ(Var(("flags" + std::to_string(k)).c_str()), flags[k]) << k;
    EXPECT_EQ(Var("count"), 104.0f);
    EXPECT_EQ(Var("cx"), 0.0f);
}

// Locals, indirect targets and operands, and a jump out of the lines still run as before
// once decoded; a procedure that calls itself shares its locals.
TEST_F(DecodedLines, LocalsIndirectionAndCallsAcrossRuns) {
    RunCfg(R"(float slot
float target
float sum
float depth
procedure down
float n
{
  depth = depth + 1
  n = n - 1
  sum = sum + n
  if (n > 0) call down
}
procedure t
float p
float q = 2
{
  slot = 2
  *slot = 0
  p = 1
  target = *slot + q
  sum = 0
  depth = 0
  call setn
  call down
  goto nowhere
  sum = -1
}
procedure setn
{
  ax = 4
}
)");
    // "down" reads its local n; set it through the record before each run.
    for (int run = 0; run < 3; ++run) {
        Procedures.records[FindProcedure("down", 0)].locals[1] = 4.0f;
        Run("t");
        EXPECT_EQ(Var("target"), 2.0f) << run;
        EXPECT_EQ(Var("sum"), 6.0f) << run;  // 3 + 2 + 1 + 0
        EXPECT_EQ(Var("depth"), 4.0f) << run;
        EXPECT_EQ(Var("slot"), 2.0f) << run;
    }
}

// A decoded line holds variable addresses: an area's release and a new area's variables must
// send it back through its first run, which finds the names anew.
TEST_F(DecodedLines, ReleasedAreasAndRedefinitionsAreDecodedAnew) {
    RunCfg("float out\nfloat late\nprocedure keep\n{\nout = y + 1\nif (y > 5) out = out + 100\n}\n"
           "procedure unknown\n{\nlate = z + 1\n}\n");
    const int32_t procedures = Procedures.count;
    const int32_t shaders = Shaders.count;
    const int32_t floats = ScriptFloatVars.count;

    RunCfg("float pad = 50\nfloat y = 5\n");
    Run("keep");
    Run("keep");
    EXPECT_EQ(Var("out"), 6.0f);
    Run("unknown");  // "z" is nobody's yet: it reads 0
    Run("unknown");
    EXPECT_EQ(Var("late"), 1.0f);

    ReleaseProceduresFrom(procedures, shaders);
    ScriptFloatVars.count = floats;
    RunCfg("float y = 7\nfloat z = 5\n");  // "y" takes the slot "pad" had
    for (int run = 0; run < 2; ++run) {
        Run("keep");
        EXPECT_EQ(Var("out"), 108.0f);
        Run("unknown");
        EXPECT_EQ(Var("late"), 6.0f);
    }

    // A new definition of the procedure, even into the same memory, runs its own lines.
    RunCfg("procedure keep\n{\nout = y * 2\n}\n");
    Run("keep");
    Run("keep");
    EXPECT_EQ(Var("out"), 14.0f);
}

TEST_F(DecodedLines, StringLinesBuildCutAndFormat) {
    RunCfg(R"(string label
string other
procedure t
{
  label = "item"
  label += ":"
  other = label
  other += label
  label += other
  ax = -2147483648
  str "n%d|%i"
}
procedure grow
{
  label += "0123456789"
}
)");
    for (int run = 0; run < 2; ++run) {
        Run("t");
        EXPECT_STREQ(Str("label"), "item:item:item:");
        EXPECT_STREQ(Str("other"), "item:item:");
        EXPECT_STREQ(Str("str_ax"), "n-2147483648|%i");
    }
    for (int run = 0; run < 12; ++run) Run("grow");
    EXPECT_EQ(std::strlen(Str("label")), static_cast<size_t>(kScriptStringSize - 1));
    EXPECT_EQ(std::string(Str("label")).substr(0, 15), "item:item:item:");
    EXPECT_EQ(std::string(Str("label")).substr(15, 10), "0123456789");
}

// A line that counts and the "if ... goto" after it that tests the count run as one step once
// both are decoded; every comparison, both directions, a constant on the left, a bound that is
// the counter itself and a jump that lands on the branch alone must count as the lines do.
TEST_F(DecodedLines, CountAndBranchLoopsCountAsTheirLines) {
    struct Case {
        const char* start;
        const char* count;
        const char* condition;
        float passes;
        float last;
    };
    const Case cases[] = {
        {"0", "i = i + 1", "i < 10", 10, 10},     {"0", "i = i + 1", "i <= 10", 11, 11},
        {"5", "i = i - 1", "i > 0", 5, 0},        {"5", "i = i - 1", "i >= 0", 6, -1},
        {"0", "i = i + 1", "i != 5", 5, 5},       {"1", "i = i + 0.004", "i = 1", 3, 1.0f + 0.004f + 0.004f + 0.004f},
        {"0", "i = i + 1", "i & 3", 4, 4},        {"0", "i = i + 2", "10 > i", 5, 10},
        {"0", "i = i + 1", "i < i", 1, 1},        {"0", "i = i - -1", "i < 3", 3, 3},
    };
    std::string cfg = "float i\nfloat passes\n";
    for (size_t k = 0; k < std::size(cases); ++k)
        cfg += "procedure loop" + std::to_string(k) + "\n{\n  passes = 0\n  i = " + cases[k].start +
               "\n  :top\n  passes = passes + 1\n  " + cases[k].count + "\n  if (" + cases[k].condition +
               ") goto top\n}\n";
    cfg += "procedure landing\nfloat n\n{\n  passes = 0\n  n = 0\n  goto check\n  :top\n  passes = passes + 1\n"
           "  n = n + 1\n  :check\n  if (n < 3) goto top\n  i = n\n}\n";
    RunCfg(cfg);
    for (int run = 0; run < 3; ++run) {
        for (size_t k = 0; k < std::size(cases); ++k) {
            Run(("loop" + std::to_string(k)).c_str());
            EXPECT_EQ(Var("passes"), cases[k].passes) << cases[k].count << "; " << cases[k].condition << ", run " << run;
            EXPECT_EQ(Var("i"), cases[k].last) << cases[k].count << "; " << cases[k].condition << ", run " << run;
        }
        Run("landing");
        EXPECT_EQ(Var("passes"), 3.0f) << "run " << run;
        EXPECT_EQ(Var("i"), 3.0f) << "run " << run;
    }
}

} // namespace
