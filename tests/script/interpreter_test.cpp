// The interpreter loop: every instruction family in its forms, calls, natives, and the bounds of a run.
#include "script/runtime/zxl_context.h"
#include "script/runtime/zxl_exceptions.h"

#include "tests/script/engine_fixture.h"
#include "tests/script/zxl_assembler.h"

#include "script/runtime/zxl_operators.h"

#include "core/directories.h"
#include "core/error_state.h"
#include "core/message_catalog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A fresh engine with: global "g" (0), function "add2" (a, b) -> a + b (0), classes "P" with constructor
// P(this) that sets this.made = 1, "C" derived from P without one, "H" with __getattr__ (answers the name,
// or FUNC add2 for "f") and __setattr__ (stores the value in g), "M" with method m(this, x) -> x + 1.
class interpreter_test : public zxl_engine_test
{
protected:
  // Base SetUp runs first, then every definition below; later bodies name "g" and "add2" by index,
  // so each must land at 0.
  void SetUp() override
  {
    zxl_engine_test::SetUp();
    // Bodies reach this global as PUSH_GLOBAL_B 0 / POP_GLOBAL_B 0, so it must be global 0.
    ASSERT_EQ(zxl_add_global("g"), 0);
    // CALL_FUNC_S/B/W 0 in the cases call add2, so it must be function 0.
    ASSERT_EQ(zxl_install("add2", 2, "PUSH_ARG_S 0; PUSH_ARG_S 1; ADD; RET"), 0);
    zxl_class_t *p = zxl_define_class("P", nullptr);
    zxl_define_method(p, "P");
    // Stack order for SET_ATTR_POP is value, object, name: 1, this, "made" sets this.made = 1; the
    // body then returns this.
    zxl_install("P.P", 1, R"(PUSH_SMALL 1; PUSH_ARG_S 0; PUSH_STR "made"; SET_ATTR_POP; PUSH_ARG_S 0; RET)");
    // C gets no constructor of its own, so NEW $C shows the parent's P.P being found and run.
    c_class = zxl_define_class("C", p)->index;
    zxl_class_t *h = zxl_define_class("H", nullptr);
    // The hook is found through getattr_method, which holds the index that zxl_define_method
    // returned.
    h->getattr_method = zxl_define_method(h, "__getattr__");
    // Argument 1 is the missing name. "f" jumps to func and answers a FUNC value for add2; any
    // other name is returned as it stands, so "zz" gives STRING zz.
    zxl_install("H.__getattr__", 2, R"(PUSH_ARG_S 1; PUSH_STR "f"; EQ; JMP_TRUE func
                                       PUSH_ARG_S 1; RET
                                       func: PUSH_STR "add2"; FUNC_REF; RET)");
    h->setattr_method = zxl_define_method(h, "__setattr__");
    // Takes (this, name, value): it stores the value in global 0 and returns 0, so nothing reaches
    // the object's own attributes.
    zxl_install("H.__setattr__", 3, "PUSH_ARG_S 2; POP_GLOBAL_B 0; PUSH_SMALL 0; RET");
    h_class = h->index;
    zxl_class_t *m = zxl_define_class("M", nullptr);
    zxl_define_method(m, "m");
    zxl_install("M.m", 2, "PUSH_ARG_S 1; PUSH_SMALL 1; ADD; RET");
    m_class = m->index;
  }
  // Filled in by SetUp; bodies refer to these through the $C, $H and $M placeholders that
  // with_classes replaces.
  int32_t c_class = 0, h_class = 0, m_class = 0;
};

// Replaces each occurrence of every placeholder with the decimal class index, e.g. "NEW $C" with c
// = 3 becomes "NEW 3". The inner loop ends because the digits put in never contain '$'.
std::string with_classes(std::string text, int32_t c, int32_t h, int32_t m)
{
  for ( const auto &[key, value] : {std::pair<std::string, int32_t> {"$C", c}, {"$H", h}, {"$M", m}} )
    for ( size_t at; (at = text.find(key)) != std::string::npos; )
      text.replace(at, key.size(), std::to_string(value));
  return text;
}

struct body_case_t
{
  const char *what;
  // Assembler text; it may hold $C, $H or $M.
  const char *body;
  const char *value;  // describe() of the result on success; null: the run fails
  int64_t qerrno = 0; // the failure's code
  int32_t params = 0; // the body takes the arguments 3 and 4 when 2
};

TEST_F(interpreter_test, every_instruction_family_runs_in_its_forms)
{
  // Worked rows: "operators" is 7 MOD 2 = 1, SHL 5 = 32, NEG = -32; "inc and dec args" is
  // (3+2)*(4-2) = 10; the attributes row sets a = 5, INC_ATTR yields the old 5 (a = 6), GET_ATTR 6
  // gives 30, DEC_ATTR yields 6, so 36. "store ... keeps the top" gets 8 because STORE leaves 4 on
  // the stack. In "REF of a REF slot", REF_LOCAL 0 hands back the REF to g that local 0 already
  // holds, so writing 8 through local 1 sets g.
  const body_case_t cases[] = {
    {"small and signed pushes", "PUSH_SMALL 15; RET", "LONG 15"},
    {"int8", "PUSH_INT8 -1; RET", "LONG -1"},
    {"int16 sign", "PUSH_INT16 0x8000; RET", "LONG -32768"},
    {"int32", "PUSH_INT32 -100000; RET", "LONG -100000"},
    {"int64 is a LONG", "PUSH_INT64 0x123456789; RET", "LONG 4886718345"},
    {"float", "PUSH_FLOAT 2.5; RET", "FLOAT 2.5"},
    {"string with a NUL", R"(PUSH_STR "a\0b"; RET)", "STRING a\\0b"},
    {"locals S", "RESERVE 2; PUSH_SMALL 7; POP_LOCAL_S 1; PUSH_LOCAL_S 1; RET", "LONG 7"},
    {"locals B", "RESERVE 2; PUSH_SMALL 7; POP_LOCAL_B 1; PUSH_LOCAL_B 1; RET", "LONG 7"},
    {"locals W", "RESERVE 300; PUSH_SMALL 7; POP_LOCAL_W 299; PUSH_LOCAL_W 299; RET", "LONG 7"},
    {"store local S keeps the top", "RESERVE 1; PUSH_SMALL 4; STORE_LOCAL_S 0; PUSH_LOCAL_S 0; ADD; RET", "LONG 8"},
    {"store local B", "RESERVE 1; PUSH_SMALL 4; STORE_LOCAL_B 0; PUSH_LOCAL_B 0; ADD; RET", "LONG 8"},
    {"store local W", "RESERVE 1; PUSH_SMALL 4; STORE_LOCAL_W 0; PUSH_LOCAL_W 0; ADD; RET", "LONG 8"},
    {"args S", "PUSH_ARG_S 0; PUSH_ARG_S 1; SUB; RET", "LONG -1", 0, 2},
    {"args B", "PUSH_ARG_B 1; RET", "LONG 4", 0, 2},
    {"args W", "PUSH_ARG_W 0; RET", "LONG 3", 0, 2},
    {"pop arg S", "PUSH_SMALL 9; POP_ARG_S 0; PUSH_ARG_S 0; RET", "LONG 9", 0, 2},
    {"pop arg B", "PUSH_SMALL 9; POP_ARG_B 1; PUSH_ARG_B 1; RET", "LONG 9", 0, 2},
    {"pop arg W", "PUSH_SMALL 9; POP_ARG_W 1; PUSH_ARG_S 1; RET", "LONG 9", 0, 2},
    {"store arg S", "PUSH_SMALL 9; STORE_ARG_S 0; PUSH_ARG_S 0; ADD; RET", "LONG 18", 0, 2},
    {"store arg B", "PUSH_SMALL 9; STORE_ARG_B 0; PUSH_ARG_S 0; ADD; RET", "LONG 18", 0, 2},
    {"store arg W", "PUSH_SMALL 9; STORE_ARG_W 0; PUSH_ARG_S 0; ADD; RET", "LONG 18", 0, 2},
    {"globals B", "PUSH_SMALL 5; POP_GLOBAL_B 0; PUSH_GLOBAL_B 0; RET", "LONG 5"},
    {"globals W", "PUSH_SMALL 5; POP_GLOBAL_W 0; PUSH_GLOBAL_W 0; RET", "LONG 5"},
    {"store global", "PUSH_SMALL 5; STORE_GLOBAL_B 0; STORE_GLOBAL_W 0; PUSH_GLOBAL_B 0; ADD; RET", "LONG 10"},
    {"inc and dec global", "INC_GLOBAL_B 0; INC_GLOBAL_W 0; DEC_GLOBAL_B 0; INC_GLOBAL_B 0; PUSH_GLOBAL_W 0; RET",
     "LONG 2"},
    {"dec global W", "DEC_GLOBAL_W 0; PUSH_GLOBAL_B 0; RET", "LONG -1"},
    {"inc LONG wraps", "RESERVE 1; PUSH_INT64 0x7fffffffffffffff; POP_LOCAL_S 0; INC_LOCAL_B 0; PUSH_LOCAL_S 0; RET",
     "LONG -9223372036854775808"},
    {"dec INT64 wraps",
     "RESERVE 1; PUSH_INT64 0x8000000000000000; TO_INT64; POP_LOCAL_S 0; DEC_LOCAL_W 0; PUSH_LOCAL_S 0; RET",
     "INT64 9223372036854775807"},
    {"inc FLOAT", "RESERVE 1; PUSH_FLOAT 1.5; POP_LOCAL_S 0; INC_LOCAL_W 0; PUSH_LOCAL_S 0; RET", "FLOAT 2.5"},
    {"dec FLOAT", "RESERVE 1; PUSH_FLOAT 1.5; POP_LOCAL_S 0; DEC_LOCAL_B 0; PUSH_LOCAL_S 0; RET", "FLOAT 5.0e-1"},
    {"inc STRING", R"(RESERVE 1; PUSH_STR "x"; POP_LOCAL_S 0; INC_LOCAL_B 0; RET)", nullptr, 61},
    {"inc and dec args", "INC_ARG_B 0; INC_ARG_W 0; DEC_ARG_B 1; DEC_ARG_W 1; PUSH_ARG_S 0; PUSH_ARG_S 1; MUL; RET",
     "LONG 10", 0, 2},
    {"inc through a REF", "RESERVE 2; PUSH_SMALL 0; REF_LOCAL; POP_LOCAL_S 1; INC_LOCAL_B 1; PUSH_LOCAL_S 0; RET",
     "LONG 1"},
    {"write through a REF local",
     "RESERVE 2; PUSH_SMALL 0; REF_LOCAL; POP_LOCAL_S 1; PUSH_SMALL 6; POP_LOCAL_S 1; PUSH_LOCAL_S 0; RET", "LONG 6"},
    {"REF of a REF slot is that REF",
     "RESERVE 2; PUSH_SMALL 0; REF_GLOBAL; POP_LOCAL_S 0; PUSH_SMALL 0; REF_LOCAL; POP_LOCAL_S 1; "
     "PUSH_SMALL 8; POP_LOCAL_S 1; PUSH_GLOBAL_B 0; RET",
     "LONG 8"},
    {"REF to an argument", "PUSH_SMALL 1; REF_ARG; DUP; ADD; RET", "LONG 8", 0, 2},
    {"REF index converts like TO_LONG", R"(RESERVE 1; PUSH_SMALL 3; POP_LOCAL_S 0; PUSH_STR "0"; REF_LOCAL; RET)",
     "LONG 3"},
    {"a returned REF to a local is its value", "RESERVE 1; PUSH_SMALL 5; POP_LOCAL_S 0; PUSH_SMALL 0; REF_LOCAL; RET",
     "LONG 5"},
    {"JMP 0 goes on", "JMP 0; PUSH_SMALL 1; RET", "LONG 1"},
    {"JMP_TRUE not taken", "PUSH_SMALL 0; JMP_TRUE skip; PUSH_SMALL 2; RET; skip: PUSH_SMALL 3; RET", "LONG 2"},
    {"JMP_TRUE on a string", R"(PUSH_STR "x"; JMP_TRUE skip; PUSH_SMALL 2; RET; skip: PUSH_SMALL 3; RET)", "LONG 3"},
    {"JMP_FALSE on an empty string", R"(PUSH_STR ""; JMP_FALSE skip; PUSH_SMALL 2; RET; skip: PUSH_SMALL 3; RET)",
     "LONG 3"},
    {"JMP_TRUE on INT64 and OBJECT",
     "PUSH_SMALL 1; TO_INT64; JMP_FALSE no; MARK; NEW 0; JMP_FALSE no; PUSH_SMALL 1; RET; no: PUSH_SMALL 0; RET",
     "LONG 1"},
    {"JMP_TRUE on a FLOAT", "PUSH_FLOAT 1; JMP_TRUE x; x: PUSH_SMALL 1; RET", nullptr, 61},
    {"a backward loop",
     "RESERVE 1; top: INC_LOCAL_B 0; PUSH_LOCAL_S 0; PUSH_SMALL 10; LT; JMP_TRUE top; PUSH_LOCAL_S 0; RET", "LONG 10"},
    {"drops and dup", "PUSH_SMALL 1; PUSH_SMALL 2; PUSH_SMALL 3; DROP_B 2; DUP; ADD; NOP; RET", "LONG 2"},
    {"drop W", "PUSH_SMALL 1; PUSH_SMALL 2; PUSH_SMALL 3; DROP_W 2; RET", "LONG 1"},
    {"operators", "PUSH_SMALL 7; PUSH_SMALL 2; MOD; PUSH_SMALL 5; SHL; NEG; RET", "LONG -32"},
    {"comparison and conversion", "PUSH_SMALL 7; PUSH_SMALL 7; EQ; TO_FLOAT; RET", "FLOAT 1.0"},
    {"division by zero", "PUSH_SMALL 1; PUSH_SMALL 0; DIV; RET", nullptr, 86},
    {"call S", "MARK; PUSH_SMALL 2; PUSH_SMALL 3; CALL_FUNC_S 0; RET", "LONG 5"},
    {"call B", "MARK; PUSH_SMALL 2; PUSH_SMALL 3; CALL_FUNC_B 0; RET", "LONG 5"},
    {"call W", "MARK; PUSH_SMALL 2; PUSH_SMALL 3; CALL_FUNC_W 0; RET", "LONG 5"},
    {"call with the top as the first argument", "PUSH_SMALL 2; MARK_BELOW; PUSH_SMALL 3; CALL_FUNC_S 0; RET", "LONG 5"},
    {"call a missing index", "MARK; CALL_FUNC_W 999; RET", nullptr, 88},
    {"call a function value", R"(MARK; PUSH_SMALL 2; PUSH_SMALL 3; PUSH_STR "add2"; FUNC_REF; CALL_VALUE; RET)",
     "LONG 5"},
    {"call a non-function", "MARK; PUSH_SMALL 2; CALL_VALUE; RET", nullptr, 1541},
    {"FUNC_REF of an unknown name", R"(PUSH_STR "nope"; FUNC_REF; RET)", nullptr, 88},
    {"NEW runs the parent's constructor", R"(MARK; NEW $C; PUSH_STR "made"; GET_ATTR; RET)", "LONG 1"},
    {"NEW without constructor", "MARK; NEW 0; CLONE; RET", "OBJECT {}"},
    {"NEW without constructor and an argument", "MARK; PUSH_SMALL 1; NEW 0; RET", nullptr, 56},
    {"NEW of a missing class", "MARK; NEW 999; RET", nullptr, 1535},
    {"attributes: set, inc returns the old value, get",
     R"(RESERVE 1; MARK; NEW 0; POP_LOCAL_S 0; PUSH_SMALL 5; PUSH_LOCAL_S 0; PUSH_STR "a"; SET_ATTR; POP;
          PUSH_LOCAL_S 0; PUSH_STR "a"; INC_ATTR; PUSH_LOCAL_S 0; PUSH_STR "a"; GET_ATTR; MUL;
          PUSH_LOCAL_S 0; PUSH_STR "a"; DEC_ATTR; ADD; RET)",
     "LONG 36"},
    {"missing attribute", R"(MARK; NEW 0; PUSH_STR "a"; GET_ATTR; RET)", nullptr, 1538},
    {"attribute of a non-object", R"(PUSH_SMALL 1; PUSH_STR "a"; GET_ATTR; RET)", nullptr, 1532},
    {"inc of a missing attribute", R"(MARK; NEW 0; PUSH_STR "a"; INC_ATTR; RET)", nullptr, 1538},
    {"getattr hook", R"(MARK; NEW $H; PUSH_STR "zz"; GET_ATTR; RET)", "STRING zz"},
    {"inc of a getattr value has no slot", R"(MARK; NEW $H; PUSH_STR "zz"; INC_ATTR; RET)", nullptr, 1534},
    {"setattr hook", R"(PUSH_SMALL 9; MARK; NEW $H; PUSH_STR "q"; SET_ATTR_POP; PUSH_GLOBAL_B 0; RET)", "LONG 9"},
    {"setattr hook leaves the object alone",
     R"(RESERVE 1; MARK; NEW $H; POP_LOCAL_S 0; PUSH_SMALL 9; PUSH_LOCAL_S 0; PUSH_STR "q"; SET_ATTR_POP;
          PUSH_LOCAL_S 0; CLONE; RET)",
     "OBJECT {}"},
    {"method path 1: found in the class", R"(MARK; PUSH_SMALL 4; MARK; NEW $M; PUSH_STR "m"; CALL_METHOD; RET)",
     "LONG 5"},
    {"method path 2: a FUNC attribute",
     R"(RESERVE 1; MARK; NEW 0; POP_LOCAL_S 0; PUSH_STR "add2"; FUNC_REF; PUSH_LOCAL_S 0; PUSH_STR "f";
          SET_ATTR_POP; MARK; PUSH_SMALL 2; PUSH_SMALL 3; PUSH_LOCAL_S 0; PUSH_STR "f"; CALL_METHOD; RET)",
     "LONG 5"},
    {"method path 3: getattr gives a FUNC",
     R"(MARK; PUSH_SMALL 2; PUSH_SMALL 3; MARK; NEW $H; PUSH_STR "f"; CALL_METHOD; RET)", "LONG 5"},
    {"no method, attribute or hook", R"(MARK; MARK; NEW 0; PUSH_STR "m"; CALL_METHOD; RET)", nullptr, 88},
    {"an attribute that is not a function",
     R"(RESERVE 1; MARK; NEW $H; POP_LOCAL_S 0; MARK; PUSH_LOCAL_S 0; PUSH_STR "zz"; CALL_METHOD; RET)", nullptr, 1541},
    {"item", R"(PUSH_STR "hello"; PUSH_SMALL 1; GET_ITEM; RET)", "STRING e"},
    {"slice", R"(PUSH_STR "hello"; PUSH_SMALL 1; PUSH_SMALL 3; GET_SLICE; RET)", "STRING el"},
    {"set item on a stack copy", R"(PUSH_STR "X"; PUSH_STR "abc"; PUSH_SMALL 1; SET_ITEM; RET)", "STRING aXc"},
    {"set item through a REF changes the variable",
     R"(RESERVE 1; PUSH_STR "abc"; POP_LOCAL_S 0; PUSH_STR "X"; PUSH_SMALL 0; REF_LOCAL; PUSH_SMALL 0; SET_ITEM;
          POP; PUSH_LOCAL_S 0; RET)",
     "STRING Xbc"},
    {"set slice", R"(PUSH_STR "XY"; PUSH_STR "abcd"; PUSH_SMALL 1; PUSH_SMALL 3; SET_SLICE; RET)", "STRING aXYd"},
    {"item of a number", "PUSH_SMALL 1; PUSH_SMALL 1; GET_ITEM; RET", nullptr, 1568},
  };
  // Each row reinstalls "t", replacing the previous body.
  for ( const body_case_t &c : cases )
  {
    // Labels any failure inside this iteration with the row's name.
    SCOPED_TRACE(c.what);
    zxl_install("t", c.params, with_classes(c.body, c_class, h_class, m_class));
    {
      // g is reset to LONG 0 under the script lock, because the global rows expect it to start at
      // 0 and the setattr rows write to it.
      critical_section_guard_t guard(zxl_script_lock);
      zxl_value_replace(&zxl_global_at(0)->value, zxl_long(0));
    }
    // A row with params 2 gets the arguments 3 and 4; any other row runs with none.
    const zxl_outcome_t out = c.params == 2 ? zxl_run_by_name("t", {zxl_long(3), zxl_long(4)}) : zxl_run_by_name("t");
    // The run must fail exactly when the row expects no value; the engine's error text is printed
    // on a mismatch.
    EXPECT_EQ(out.ok, c.value != nullptr) << out.error;
    if ( c.value != nullptr )
    {
      EXPECT_EQ(out.value, c.value);
    }
    else
    {
      EXPECT_EQ(out.qerrno, c.qerrno) << out.error;
    }
    // Checked for failing rows too: every run must unwind all its frames, whether it returns or
    // stops on an error.
    EXPECT_EQ(out.depth_left, 0u);
    // The activation field of t must be back to 0 after each run, including the failing ones.
    EXPECT_EQ(zxl_function_at(zxl_compiled_function_index("t"))->activation, 0);
  }
}

TEST_F(interpreter_test, a_ref_kept_after_its_run_ended_is_dangling)
{
  // The next run's context may well sit at the same address: the REF must still not reach into it.
  zxl_install("keep", 0, "RESERVE 1; PUSH_SMALL 0; REF_LOCAL; POP_GLOBAL_B 0; PUSH_SMALL 0; RET");
  // Reserves one local, so its context has the slot the kept REF named.
  zxl_install("read", 0, "RESERVE 1; PUSH_GLOBAL_B 0; RET");
  // keep stores in g a REF to its own local 0 and then ends, leaving g holding a REF to a finished
  // run.
  ASSERT_TRUE(zxl_run_by_name("keep").ok);
  const zxl_outcome_t out = zxl_run_by_name("read");
  EXPECT_FALSE(out.ok);
  // Reading g fails instead of yielding whatever now sits in the new run's local.
  EXPECT_EQ(out.qerrno, 1563);
  zxl_install("write", 0, "PUSH_SMALL 1; POP_GLOBAL_B 0; PUSH_SMALL 0; RET");
  // Writing g goes through the REF it holds, as a write to a REF slot does, so it fails with the
  // same code instead of replacing it.
  EXPECT_EQ(zxl_run_by_name("write").qerrno, 1563);
}

TEST_F(interpreter_test, operators_in_the_loop_agree_with_the_operator_engine)
{
  // Includes 0 and -1 as divisors and the two extremes, so overflowing and failing cases are
  // compared as well.
  const int64_t values[] = {0, 1, -1, 7, -9, INT64_MAX, INT64_MIN};
  const char *names[] = {"ADD", "SUB", "MUL", "DIV", "MOD", "BOR", "BAND", "BXOR", "SHL",
                         "SHR", "EQ",  "NE",  "LE",  "GE",  "LT",  "GT",   "LOR",  "LAND"};
  for ( const char *name : names )
    for ( int64_t a : values )
      for ( int64_t b : values )
      {
        // PUSH_INT64 yields a LONG (see "int64 is a LONG"), matching the zxl_long operands built
        // below.
        zxl_install("t", 0,
                    "PUSH_INT64 " + std::to_string(a) + "; PUSH_INT64 " + std::to_string(b) + "; " + name + "; RET");
        const zxl_outcome_t out = zxl_run_by_name("t");
        qvector<zxl_value_t> stack;
        stack.push_back(zxl_long(a));
        stack.push_back(zxl_long(b));
        // Evaluates the same operands directly; on success the result is left in stack[0].
        const int code = zxl_eval_operator(&stack, zxl_opcode_of(name));
        // A nonzero code means the operator refused, and the run must fail with that same code.
        if ( code != 0 )
        {
          EXPECT_EQ(out.qerrno, code) << name << " " << a << " " << b;
        }
        else
        {
          EXPECT_EQ(out.value, describe(stack[0])) << name << " " << a << " " << b;
        }
        // Releases whatever the direct evaluation left on the stack.
        zxl_values_release(&stack);
      }
}

// Variables read, combined and taken as one step (pushed, popped into a local, branched on) give what the
// single instructions give; so do two short strings joined in place, at and past the short bound.
TEST_F(interpreter_test, fused_sequences_and_short_joins_agree_with_the_operator_engine)
{
  // No divisions, modulo or shifts, so every pair is expected to succeed.
  const int64_t values[] = {0, 1, -1, 7, INT64_MAX, INT64_MIN};
  const char *names[] = {"ADD", "SUB", "MUL", "BOR", "BAND", "BXOR", "EQ", "NE", "LE", "GE", "LT", "GT"};
  for ( const char *name : names )
    for ( int64_t a : values )
      for ( int64_t b : values )
      {
        qvector<zxl_value_t> stack;
        stack.push_back(zxl_long(a));
        stack.push_back(zxl_long(b));
        // Only integer operators are used, so the result is read from .i; the comparisons give 0
        // or 1.
        ASSERT_EQ(zxl_eval_operator(&stack, zxl_opcode_of(name)), 0);
        const int64_t expected = stack[0].i;
        const std::string op = std::string(name) + "; ";
        // Each body feeds a and b through the operator and then returns it, stores and reloads it,
        // or branches on it; the branch bodies expect 1 exactly when the value is nonzero.
        const std::pair<std::string, int64_t> bodies[] = {
          {"PUSH_ARG_S 0; PUSH_ARG_S 1; " + op + "RET", expected},
          {"RESERVE 1; PUSH_ARG_S 0; PUSH_ARG_S 1; " + op + "POP_LOCAL_S 0; PUSH_LOCAL_S 0; RET", expected},
          {"PUSH_ARG_S 0; PUSH_ARG_S 1; " + op + "JMP_FALSE no; PUSH_SMALL 1; RET; no: PUSH_SMALL 0; RET",
           expected != 0},
          {"PUSH_ARG_S 0; PUSH_ARG_S 1; " + op + "JMP_TRUE yes; PUSH_SMALL 0; RET; yes: PUSH_SMALL 1; RET",
           expected != 0},
        };
        for ( const auto &[body, result] : bodies )
        {
          zxl_install("t", 2, body);
          const zxl_outcome_t out = zxl_run_by_name("t", {zxl_long(a), zxl_long(b)});
          EXPECT_EQ(out.value, "LONG " + std::to_string(result)) << body << " " << a << " " << b;
        }
      }

  // Joined lengths are 0, 21, 22, 22 and 21.
  const std::pair<std::string, std::string> joins[] = {
    {"", ""},
    {"abcdefghij", "klmnopqrstu"},
    {"abcdefghij", "klmnopqrstuv"},
    {"a", std::string(21, 'z')},
    {std::string(21, 'y'), ""},
  };
  for ( const auto &[left, right] : joins )
  {
    // The strings are pasted into assembler quotes, which works because none holds a quote or
    // backslash.
    zxl_install("t", 0, "PUSH_STR \"" + left + "\"; PUSH_STR \"" + right + "\"; ADD; RET");
    EXPECT_EQ(zxl_run_by_name("t").value, "STRING " + left + right) << left << "+" << right;
  }
  // NUL bytes on both sides must survive the join; describe shows each as \0.
  zxl_install("t", 0, R"(PUSH_STR "a\0b"; PUSH_STR "\0c"; ADD; RET)");
  EXPECT_EQ(zxl_run_by_name("t").value, "STRING a\\0b\\0c");
}

// NEW of a class that has no constructor up its parents takes no arguments; the refusal names the constructor
// a call would have gone to.
TEST_F(interpreter_test, arguments_for_new_without_a_constructor_name_the_constructor)
{
  // The help file is loaded first so that the error text can be checked for the constructor's
  // name.
  ASSERT_EQ(load_help_file(install_directory("zuk.hlp")), 0);
  // Q has no parent, so no constructor can be found up its chain.
  const int32_t q = zxl_define_class("Q", nullptr)->index;
  zxl_install("t", 0, "MARK; PUSH_SMALL 1; NEW " + std::to_string(q) + "; RET");
  const zxl_outcome_t out = zxl_run_by_name("t");
  EXPECT_FALSE(out.ok);
  EXPECT_EQ(out.qerrno, 56);
  // The refusal names Q.Q, the constructor a call would have gone to, even though it does not
  // exist.
  EXPECT_NE(out.error.find(": Wrong number of arguments for 'Q.Q'"), std::string::npos) << out.error;
}

// INC_ATTR and DEC_ATTR of a member the object lacks ask the class's getattr method, as GET_ATTR does: what it
// throws goes on; an answer has no slot to step.
TEST_F(interpreter_test, stepping_a_missing_attribute_runs_the_getattr_method)
{
  // T's getattr counts its runs in g, throws 42 for "x" and answers 0 for anything else.
  zxl_class_t *t = zxl_define_class("T", nullptr);
  t->getattr_method = zxl_define_method(t, "__getattr__");
  zxl_install("T.__getattr__", 2, R"(INC_GLOBAL_B 0; PUSH_ARG_S 1; PUSH_STR "x"; EQ; JMP_TRUE raise
                                     PUSH_SMALL 0; RET
                                     raise: PUSH_INT8 42; THROW)");
  // Shared prefix that leaves a new T on the stack.
  const std::string new_t = "MARK; NEW " + std::to_string(t->index) + "; ";
  const struct
  {
    const char *step;
    const char *member;
    const char *value; // describe() of the exception, or null
    int64_t qerrno;
  } cases[] = {
    {"INC_ATTR", "x", "LONG 42", 0},
    {"DEC_ATTR", "x", "LONG 42", 0},
    {"INC_ATTR", "y", nullptr, 1534},
    {"DEC_ATTR", "y", nullptr, 1534},
  };
  // g is reset before each case, so the count at the end is this case's getattr runs alone.
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(std::string(c.step) + " " + c.member);
    {
      critical_section_guard_t guard(zxl_script_lock);
      zxl_value_replace(&zxl_global_at(0)->value, zxl_long(0));
    }
    zxl_install("t", 0, new_t + "PUSH_STR \"" + c.member + "\"; " + c.step + "; RET");
    const zxl_outcome_t out = zxl_run_by_name("t");
    EXPECT_FALSE(out.ok);
    if ( c.value != nullptr )
    {
      // The thrown LONG 42 arrives as the outcome's value while ok stays false.
      EXPECT_EQ(out.value, c.value);
    }
    else
    {
      // An answer from getattr is refused with a code, because there is no slot to step.
      EXPECT_EQ(out.qerrno, c.qerrno) << out.error;
    }
    critical_section_guard_t guard(zxl_script_lock);
    // Exactly one getattr run per step, whether it threw or answered.
    EXPECT_EQ(zxl_global_at(0)->value.i, 1);
  }
}

TEST_F(interpreter_test, a_member_step_finds_what_its_current_code_names)
{
  // M gets a second method, n(this, x) -> x + 2; t calls one of them on a new M with 5.
  zxl_define_method(zxl_class_at(m_class), "n");
  zxl_install("M.n", 2, "PUSH_ARG_S 1; PUSH_SMALL 2; ADD; RET");
  // t makes a new M and calls "m" on it with 5, so m gives 6 and n gives 7.
  const std::string call = with_classes(
    R"(RESERVE 1; MARK; NEW $M; POP_LOCAL_S 0; MARK; PUSH_SMALL 5; PUSH_LOCAL_S 0; PUSH_STR "m"; CALL_METHOD; RET)",
    c_class, h_class, m_class);
  // One context across the runs, as a client's long run keeps its lookups: the method a call site found
  // must not outlive a redefinition of the calling function, whose new steps may sit where the old ones did.
  zxl_context_t context;
  // The same context serves every run below, so whatever it finds at a call site can carry over
  // between runs.
  zxl_context_init(&context, zxl_resolver_pair_t(), true);
  // Returns the result's description, or "failed: " plus the error, so a failure shows up in the
  // comparison.
  const auto run = [&]() {
    owned_value_t result;
    qstring error;
    const bool ok = zxl_run_function(&context, "t", 0, 0, nullptr, &result.v, &error);
    return ok ? describe(result.v) : std::string("failed: ") + error.c_str();
  };
  const struct
  {
    const char *from;
    const char *to;
    const char *value;
  } cases[] = {
    {"\"m\"", "\"m\"", "LONG 6"},
    {"\"m\"", "\"n\"", "LONG 7"},
    {"\"m\"", "\"m\"", "LONG 6"},
  };
  for ( const auto &c : cases )
  {
    std::string body = call;
    // c.from includes the quotes, so only the PUSH_STR name is replaced and not the M in "NEW".
    body.replace(body.find(c.from), std::string(c.from).size(), c.to);
    zxl_install("t", 0, body);
    EXPECT_EQ(run(), c.value) << body;
    EXPECT_EQ(run(), c.value) << body << " (again)";
  }
  // Frees the context that was shared across the runs.
  zxl_context_free(&context);
}

} // namespace
