// Exceptions: objects with positions, handlers and their slots, unwinding, internal errors and error texts.
#include "script/runtime/zxl_exceptions.h"

#include "tests/script/engine_fixture.h"
#include "tests/script/zxl_assembler.h"

#include "core/directories.h"
#include "core/error_state.h"
#include "core/message_catalog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Each test starts from the engine fixture with the help file loaded and one global, g, added; the
// case that catches into global 0 needs that global to exist, and ASSERT stops the test if either
// step fails.
class exceptions_test : public zxl_engine_test
{
protected:
  void SetUp() override
  {
    zxl_engine_test::SetUp();
    ASSERT_EQ(load_help_file(install_directory("zuk.hlp")), 0);
    ASSERT_EQ(zxl_add_global("g"), 0);
  }
};

TEST_F(exceptions_test, a_caught_failure_is_an_exception_object_with_its_position)
{
  // The handler covers the code from try up to catch and stores the caught value in local 0, which
  // the catch block returns; the .line directives give the line that the failing DIV reports.
  zxl_install("t", 0, R"(.file "a.zxl"
                         RESERVE 1
                         .line 6
                         try: PUSH_SMALL 1
                         .line 7
                         PUSH_SMALL 0; DIV
                         .line 8
                         POP
                         catch: PUSH_LOCAL_S 0; RET
                         .handler try catch local 0)");
  const zxl_outcome_t out = zxl_run_by_name("t");
  ASSERT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.value, "OBJECT {description=STRING Division by zero,file=STRING a.zxl,func=STRING t,line=LONG 7,"
                       "pc=LONG 6,qerrno=LONG 86}");

  // Without a handler the caller gets the text with the file and line of the failing code.
  zxl_install("t", 0, R"(.file "a.zxl"
                         .line 6
                         PUSH_SMALL 1
                         .line 7
                         PUSH_SMALL 0; DIV; RET)");
  const zxl_outcome_t escaped = zxl_run_by_name("t");
  EXPECT_FALSE(escaped.ok);
  EXPECT_EQ(escaped.code, 86);
  EXPECT_EQ(escaped.error, "Runtime error on a.zxl:7: Division by zero");
}

TEST_F(exceptions_test, handlers_catch_into_their_slots_innermost_first_and_across_frames)
{
  // what labels the trace, body is assembly for "t", params is t's argument count, and value is
  // the expected printed result.
  struct case_t
  {
    const char *what;
    const char *body;
    int32_t params;
    const char *value;
  };
  // In the nested case, inner catches 1 into local 0 and its catch throws 2, which outer catches
  // into local 1, giving 1*10+2 = 12. In the deep case, t calls down(2), which recurses to down(0)
  // and throws 1000; t's catch adds its local 1 (7) and argument 0 (100), giving 1107, which only
  // holds if t's frame bases are restored.
  const case_t cases[] = {
    {"a thrown LONG stays a LONG", R"(RESERVE 1; try: PUSH_SMALL 5; THROW; catch: PUSH_LOCAL_S 0; RET
                                       .handler try catch local 0)",
     0, "LONG 5"},
    {"into an argument", R"(try: PUSH_STR "x"; THROW; catch: PUSH_ARG_S 0; RET
                              .handler try catch arg 0)",
     1, "STRING x"},
    {"into a global", R"(try: PUSH_SMALL 3; THROW; catch: PUSH_GLOBAL_B 0; RET
                           .handler try catch global 0)",
     0, "LONG 3"},
    {"the inner handler first", R"(RESERVE 2
                                     outer: inner: PUSH_SMALL 1; THROW
                                     inner_catch: PUSH_SMALL 2; THROW
                                     outer_catch: PUSH_LOCAL_S 0; PUSH_SMALL 10; MUL; PUSH_LOCAL_S 1; ADD; RET
                                     .handler inner inner_catch local 0
                                     .handler outer outer_catch local 1)",
     0, "LONG 12"},
    {"three calls deep, caught at the top with the bases restored",
     R"(RESERVE 2; PUSH_SMALL 7; POP_LOCAL_S 1
          try: MARK; PUSH_SMALL 2; CALL_FUNC_S 0; POP
          catch: PUSH_LOCAL_S 0; PUSH_LOCAL_S 1; PUSH_ARG_S 0; ADD; ADD; RET
          .handler try catch local 0)",
     1, "LONG 1107"},
  };
  // down(k): k == 0 ? throw 1000 : down(k - 1), with locals of its own on every level.
  zxl_install("down", 1, R"(RESERVE 2; PUSH_ARG_S 0; JMP_TRUE deeper; PUSH_INT16 1000; THROW
                            deeper: MARK; PUSH_ARG_S 0; PUSH_SMALL 1; SUB; CALL_FUNC_S 0; RET)");
  for ( const case_t &c : cases )
  {
    SCOPED_TRACE(c.what);
    zxl_install("t", c.params, c.body);
    // One-parameter cases get LONG 100 as argument 0.
    const zxl_outcome_t out = c.params == 1 ? zxl_run_by_name("t", {zxl_long(100)}) : zxl_run_by_name("t");
    EXPECT_TRUE(out.ok) << out.error;
    EXPECT_EQ(out.value, c.value);
    // Function 0 is down, the target of CALL_FUNC_S 0; unwinding must leave none of its
    // activations behind.
    EXPECT_EQ(zxl_function_at(0)->activation_count(), 0);
  }
}

TEST_F(exceptions_test, internal_errors_inside_runs_are_caught_with_their_text)
{
  struct case_t
  {
    const char *body;
    int32_t number;
  };
  // Each body runs as "inner", one call below t. Bodies that leave their code give 276, stack
  // underflows 285, out-of-range locals, arguments and globals 286 to 288, the raw bytes 150 and
  // 207 299, and a handler with slot kind 7 gives 300.
  const case_t cases[] = {
    {"PUSH_SMALL 1", 276}, // runs off its code
    {"PUSH_INT32", 276},   // an operand past the code
    {"JMP 100", 276},      // a jump past the code (the handler table does not count)
    {"JMP -10", 276},
    {"POP; RET", 285}, // stack underflow
    {"PUSH_SMALL 1; DROP_B 2; RET", 285},
    {"CALL_FUNC_S 0; RET", 285}, // a call without a mark
    {"PUSH_LOCAL_S 5; RET", 286},
    {"PUSH_ARG_B 3; RET", 287},
    {"PUSH_GLOBAL_W 500; RET", 288},
    {"PUSH_SMALL 9; REF_LOCAL; RET", 292},
    {"PUSH_INT16 999; REF_GLOBAL; RET", 294},
    {"PUSH_SMALL 1; PUSH_SMALL 1; GET_SLICE; RET", 295},
    {"PUSH_SMALL 1; PUSH_SMALL 1; PUSH_SMALL 1; SET_SLICE; RET", 296},
    {"PUSH_SMALL 1; GET_ITEM; RET", 297},
    {"PUSH_SMALL 1; PUSH_SMALL 1; SET_ITEM; RET", 298},
    {".byte 150", 299},
    {".byte 207", 299},
    {"try: PUSH_SMALL 1; THROW; catch: RET\n.handler try catch 7 0", 300},
  };
  for ( const case_t &c : cases )
  {
    // One frame deep, so that the failure also unwinds a frame.
    zxl_install("inner", 0, c.body);
    // The install replaces t each iteration; CALL_FUNC_S 0 reaches inner because MARK sets up the
    // call first.
    zxl_install("t", 0, "MARK; CALL_FUNC_S 0; RET");
    const zxl_outcome_t out = zxl_run_by_name("t");
    EXPECT_FALSE(out.ok) << c.body;
    // rfind with position 0 matches only at the start, so this is a prefix check; the text
    // continues after "Either\n".
    EXPECT_EQ(out.error.rfind("Runtime error: Internal error " + std::to_string(c.number)
                                + " occurred when running a script. Either\n",
                              0),
              0u)
      << c.body << "\n"
      << out.error;
    // depth_left 0 means the failure unwound every frame, including inner's.
    EXPECT_EQ(out.depth_left, 0u);
    EXPECT_EQ(zxl_function_at(0)->activation_count(), 0) << c.body;
  }
}

// The file:line form needs a nonzero line, and an empty file prints as <unknown>. Otherwise func
// and pc give "at func+0xPC" with pc in hex, so 26 becomes 0x1A. A missing or non-string
// description reads "Unhandled exception", and a value that is not an object gets the bare form.
TEST_F(exceptions_test, runtime_error_texts_take_one_of_three_forms)
{
  struct case_t
  {
    zxl_value_t exception;
    const char *text;
  };
  const case_t cases[] = {
    {make_object({{"file", zxl_string("s.zxl")}, {"line", zxl_long(12)}, {"description", zxl_string("bad")}}),
     "Runtime error on s.zxl:12: bad"},
    {make_object({{"file", zxl_string("")}, {"line", zxl_long(3)}, {"description", zxl_string("bad")}}),
     "Runtime error on <unknown>:3: bad"},
    {make_object({{"func", zxl_string("g")}, {"pc", zxl_long(26)}, {"description", zxl_string("bad")}}),
     "Runtime error at g+0x1A: bad"},
    {make_object({{"func", zxl_string("g")}, {"line", zxl_long(0)}, {"file", zxl_string("s")}, {"pc", zxl_long(1)}}),
     "Runtime error at g+0x1: Unhandled exception"},
    {make_object({{"description", zxl_long(5)}}), "Runtime error: Unhandled exception"},
    {zxl_long(5), "Runtime error: Unhandled exception"},
  };
  for ( const case_t &c : cases )
  {
    owned_value_t e(c.exception);
    qstring text;
    // The text is written into the qstring for comparison with the expected form.
    zxl_runtime_error_text(e.v, &text);
    EXPECT_STREQ(text.c_str(), c.text);
  }
}

TEST_F(exceptions_test, a_catch_variable_that_cannot_be_written_passes_the_failure_outward)
{
  // Local 0 holds a REF to a stack position above the top when the division fails: storing the exception
  // there fails with 1563, which only a handler around the catch block may take.
  const char *dangling = R"(RESERVE 2
                            PUSH_SMALL 9; PUSH_SMALL 9; PUSH_SMALL 9; PUSH_SMALL 4; REF_LOCAL; POP_LOCAL_S 0
                            DROP_B 3
                            )";
  // Local 0 holds the dangling REF when try begins. The handler's own store into local 0 fails,
  // and with no other handler that failure leaves the run.
  zxl_install("t", 0, dangling + std::string(R"(try: PUSH_SMALL 1; PUSH_SMALL 0; DIV; POP
                                                catch: PUSH_SMALL 5; RET
                                                .handler try catch local 0)"));
  const zxl_outcome_t uncaught = zxl_run_by_name("t");
  EXPECT_FALSE(uncaught.ok) << uncaught.value;
  // The division's 86 is lost; the caller sees the store failure's 1563.
  EXPECT_EQ(uncaught.code, 1563) << uncaught.error;
  EXPECT_EQ(uncaught.depth_left, 0u);

  // The outer handler encloses the inner one and its catch block, so it takes the store failure
  // into local 1, and outer_catch returns that exception's qerrno.
  zxl_install("t", 0, dangling + std::string(R"(outer: inner: PUSH_SMALL 1; PUSH_SMALL 0; DIV; POP
                                                inner_catch: PUSH_SMALL 5; RET
                                                outer_catch: PUSH_LOCAL_S 1; PUSH_STR "qerrno"; GET_ATTR; RET
                                                .handler inner inner_catch local 0
                                                .handler outer outer_catch local 1)"));
  const zxl_outcome_t caught = zxl_run_by_name("t");
  ASSERT_TRUE(caught.ok) << caught.error;
  EXPECT_EQ(caught.value, "LONG 1563");
}

} // namespace
