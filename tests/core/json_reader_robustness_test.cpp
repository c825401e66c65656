// Robustness of the JSON reader: hostile texts (deep nesting, macros that re-create themselves or multiply, long runs
// of joined strings and members) each end, within a watchdog's time, with a value or an error code.
#include "core/json_reader.h"

#include "core/error_state.h"
#include "core/grammar_driver.h"
#include "tests/support/watchdog.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;

std::string json_run(std::string_view text, size_t count)
{
  std::string out;
  out.reserve(text.size() * count);
  for ( size_t i = 0; i < count; ++i )
    out += text;
  return out;
}

// Definitions that double at every level, used as one value: 2 to the power `levels` elements.
std::string doubling_json_array(int levels)
{
  std::string text = "#define A0 1,\n";
  for ( int i = 1; i <= levels; ++i )
    text += "#define A" + std::to_string(i) + " A" + std::to_string(i - 1) + " A" + std::to_string(i - 1) + "\n";
  return text + "[A" + std::to_string(levels) + " 0]";
}

struct hostile_json_t
{
  const char *label;
  std::string text;
  int code; // 0: a value is read
};

class HostileJson : public testing::TestWithParam<hostile_json_t>
{
};

TEST_P(HostileJson, EndsWithAValueOrAnError)
{
  int code = -1;
  run_with_watchdog(GetParam().label, 2000ms, [&] {
    json_value_t value;
    code = json_parse_text(&value, GetParam().text.c_str());
  });
  EXPECT_EQ(code, GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(
  Shapes, HostileJson,
  testing::Values(hostile_json_t {"DeepArrays", std::string(1000000, '['), GRAMMAR_TOO_DEEP},
                  hostile_json_t {"DeepObjects", json_run("{a:", 100000), GRAMMAR_TOO_DEEP},
                  hostile_json_t {"DeepMixed", json_run("[{a:", 50000), GRAMMAR_TOO_DEEP},
                  hostile_json_t {"ManyJoinedStrings", "[" + json_run("\"abcdefgh\" ", 100000) + "]", 0},
                  hostile_json_t {"ManyMembers", "{" + json_run("a: 1, ", 100000) + "b: 2}", 0},
                  hostile_json_t {"ManyElements", "[" + json_run("1, ", 200000) + "2]", 0},
                  hostile_json_t {"SelfAppliedMacro", "#define F(x) x(x)\n[F(F)]", JSON_SYNTAX_ERROR},
                  hostile_json_t {"PastedNameMacro", "#define CAT(a,b) a##b\n#define NAME CAT(NA,ME)\n{NAME: 1}", 0},
                  hostile_json_t {"SelfReferringValue", "#define V [V]\nV", JSON_SYNTAX_ERROR},
                  hostile_json_t {"DoublingMacros", doubling_json_array(24), MACRO_EXPANSION_TOO_LARGE},
                  hostile_json_t {"DoublingMacrosWithinTheBound", doubling_json_array(12), 0},
                  hostile_json_t {"UnterminatedComment", "[1, /* " + json_run("x", 100000), JSON_SYNTAX_ERROR},
                  hostile_json_t {"IncludeOfAMissingFile", "#include \"no-such-file.json\"\n[1]", 32}),
  [](const testing::TestParamInfo<hostile_json_t> &info) { return std::string(info.param.label); });

} // namespace
