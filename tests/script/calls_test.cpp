// Calls: arity and default values, activation counts, and native functions through test entries.
#include "script/runtime/zxl_context.h"
#include "script/runtime/zxl_exceptions.h"

#include "tests/script/engine_fixture.h"
#include "tests/script/zxl_assembler.h"

#include "core/directories.h"
#include "core/error_state.h"
#include "core/internal_error.h"
#include "core/message_catalog.h"

#include <gtest/gtest.h>

#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>

namespace {

class calls_test : public zxl_engine_test
{
protected:
  void SetUp() override
  {
    zxl_engine_test::SetUp();
    ASSERT_EQ(load_help_file(install_directory("zuk.hlp")), 0);
  }
};

// The callee f is installed before the loop and keeps function index 0, so every body's
// CALL_FUNC_S 0 reaches it. With one argument b takes its default: 3 * 10 + 7 = 37. With two
// arguments: 3 * 10 + 4 = 34. Zero arguments or three are refused, because a default only fills
// trailing missing arguments up to the declared count of 2.
TEST_F(calls_test, defaults_fill_missing_arguments_and_the_count_must_match)
{
  // f(a, b = 7) -> a * 10 + b
  zxl_install("f", 2, "PUSH_ARG_S 0; PUSH_SMALL 10; MUL; PUSH_ARG_S 1; ADD; RET", {zxl_long(7)});
  // One call shape per case: a null value means the run must fail with error number 56 and name f
  // in its text.
  struct case_t
  {
    const char *body;
    const char *value; // null: fails with 56
  };
  const case_t cases[] = {
    {"MARK; PUSH_SMALL 3; CALL_FUNC_S 0; RET", "LONG 37"},
    {"MARK; PUSH_SMALL 3; PUSH_SMALL 4; CALL_FUNC_S 0; RET", "LONG 34"},
    {"MARK; CALL_FUNC_S 0; RET", nullptr},
    {"MARK; PUSH_SMALL 1; PUSH_SMALL 2; PUSH_SMALL 3; CALL_FUNC_S 0; RET", nullptr},
  };
  for ( const case_t &c : cases )
  {
    // Reinstalling t replaces the previous case's body, so each run sees only its own code.
    zxl_install("t", 0, c.body);
    const zxl_outcome_t out = zxl_run_by_name("t");
    // The body and error text are streamed so that a failing case can be told apart from the
    // others in the output.
    EXPECT_EQ(out.ok, c.value != nullptr) << c.body << out.error;
    if ( c.value != nullptr )
    {
      EXPECT_EQ(out.value, c.value) << c.body;
    }
    else
    {
      EXPECT_EQ(out.qerrno, 56) << c.body;
      EXPECT_NE(out.error.find(": Wrong number of arguments for 'f'"), std::string::npos) << out.error;
    }
  }
}

// Builds a native from the callback, its argument kind bytes, its flags and any defaults, then
// registers it. The zxl_native_t is allocated here and handed to zxl_add_native without being
// freed. The result is the negation of what zxl_add_native returns, and it is the number the tests
// place after CALL_NATIVE_B or CALL_NATIVE_W.
int32_t add_native(const char *name, zxl_native_callback_t callback, std::string kinds, uint32_t flags,
                   std::initializer_list<zxl_value_t> defaults = {})
{
  auto *native = new zxl_native_t;
  native->name = name;
  native->callback = callback;
  // The kind string may hold zero bytes, so it is copied by size rather than as a C string.
  native->arg_kinds.assign(kinds.data(), kinds.size());
  for ( const zxl_value_t &v : defaults )
    native->defaults.push_back(v);
  native->flags = flags;
  return -zxl_add_native(native);
}

// Written by observe_activation on whichever thread runs the script, then read back through the
// script's result.
int64_t observed_activation = 0;

int observe_activation(zxl_value_t *, zxl_value_t *result)
{
  // Looks rec up by name on every call, so the count comes from the rec installed at the moment of
  // the call.
  observed_activation = zxl_function_at(zxl_compiled_function_index("rec"))->activation_count();
  *result = zxl_long(observed_activation);
  return 0;
}

TEST_F(calls_test, activation_counts_follow_recursion_and_a_function_under_compilation_fails)
{
  // The native is flagged to run on any thread because the same rec is later run off the main
  // thread.
  const int32_t n = add_native("activation", observe_activation, "", ZXL_NATIVE_ANY_THREAD);
  // rec(k): k == 0 ? activation() : rec(k - 1)
  zxl_install("rec", 1,
              "PUSH_ARG_S 0; JMP_TRUE deeper; MARK; CALL_NATIVE_B " + std::to_string(n)
                + "; RET; deeper: MARK; PUSH_ARG_S 0; PUSH_SMALL 1; SUB; CALL_FUNC_S 0; RET");
  // rec(5) recurses through k = 5, 4, 3, 2, 1, 0, which is six live activations when the native
  // runs at k == 0, so the result is 6.
  const zxl_outcome_t out = zxl_run_by_name("rec", {zxl_long(5)});
  EXPECT_TRUE(out.ok) << out.error;
  EXPECT_EQ(out.value, "LONG 6");
  // Once the run has returned, both the activation field and activation_count() are back to 0.
  EXPECT_EQ(zxl_function_at(0)->activation, 0);

  // The count is as exact off the main thread, where every level changes the shared count.
  zxl_outcome_t off;
  // The trailing false runs the script off the main thread. The join waits for it before off is
  // read.
  std::thread([&] { off = zxl_run_by_name("rec", {zxl_long(5)}, false); }).join();
  EXPECT_EQ(off.value, "LONG 6");
  EXPECT_EQ(zxl_function_at(0)->activation_count(), 0);

  // Deep recursion well inside the bounds, and one ended by a failure at the deepest level, which unwinds
  // every level.
  const zxl_outcome_t deep = zxl_run_by_name("rec", {zxl_long(20000)});
  // With 20000 as the argument there are 20001 levels, from k = 20000 down to 0.
  EXPECT_EQ(deep.value, "LONG 20001");
  // Installing over rec replaces its body in place. The new base case throws instead of calling
  // the native, so the failure starts at the deepest level.
  zxl_install("rec", 1,
              "PUSH_ARG_S 0; JMP_TRUE deeper; PUSH_SMALL 1; THROW; "
              "deeper: MARK; PUSH_ARG_S 0; PUSH_SMALL 1; SUB; CALL_FUNC_S 0; RET");
  // Every later zxl_function_at(0) refers to rec only because the reinstall kept index 0.
  ASSERT_EQ(zxl_compiled_function_index("rec"), 0);
  EXPECT_FALSE(zxl_run_by_name("rec", {zxl_long(50)}).ok);
  // Both counters must drop to 0 after the throw unwinds all 51 levels, from k = 50 down to 0.
  EXPECT_EQ(zxl_function_at(0)->activation_count(), 0);
  EXPECT_EQ(zxl_function_at(0)->activation, 0);

  // An activation of -1 is what a function reads after zxl_define_function, so a call into it must
  // be refused. It is set to 0 again afterwards so later tests can still call the function.
  zxl_function_at(0)->activation = -1;
  zxl_install("t", 0, "MARK; PUSH_SMALL 1; CALL_FUNC_S 0; RET");
  const zxl_outcome_t compiling = zxl_run_by_name("t");
  EXPECT_FALSE(compiling.ok);
  // A call into a function whose activation is -1 fails with error number 40.
  EXPECT_EQ(compiling.qerrno, 40);
  zxl_function_at(0)->activation = 0;
}

// Tries to redefine "busy" from another thread: its index, or -1 when it is running.
int redefine_off_main(zxl_value_t *, zxl_value_t *result)
{
  // The redefinition runs on a separate thread that is joined at once, so it overlaps the main
  // thread's running call of busy.
  int32_t got = 0;
  std::thread([&] { got = zxl_define_function("busy"); }).join();
  *result = zxl_long(got);
  return 0;
}

TEST_F(calls_test, a_function_running_on_the_main_thread_cannot_be_redefined_from_another)
{
  const int32_t n = add_native("redefine", redefine_off_main, "", ZXL_NATIVE_ANY_THREAD);
  // busy calls the native while it is running, so at that moment busy has one activation on the
  // main thread.
  zxl_install("busy", 0, "MARK; CALL_NATIVE_B " + std::to_string(n) + "; RET");
  const int32_t busy = zxl_compiled_function_index("busy");
  const zxl_outcome_t out = zxl_run_by_name("busy");
  EXPECT_TRUE(out.ok) << out.error;
  // The -1 comes from the native: redefining busy was refused while busy was active.
  EXPECT_EQ(out.value, "LONG -1");
  EXPECT_EQ(zxl_function_at(busy)->activation_count(), 0);
  // Idle, it can be.
  int32_t got = 0;
  // Once nothing runs busy, redefinition succeeds and returns the index it already had.
  std::thread([&] { got = zxl_define_function("busy"); }).join();
  EXPECT_EQ(got, busy);
  // The redefined function is left with activation -1, and it is put back to 0 so later calls are
  // not refused.
  EXPECT_EQ(zxl_function_at(busy)->activation, -1);
  zxl_function_at(busy)->activation = 0;
}

int sum_args(zxl_value_t *args, zxl_value_t *result)
{
  // The result comes preset to the argument count for a variadic native.
  const int64_t count = result->i;
  // Arguments that are not longs count 1000 each. The result packs sum * 100 + count, so three
  // arguments 1, 2 and "x" give (1 + 2 + 1000) * 100 + 3 = 100303.
  int64_t sum = 0;
  for ( int64_t i = 0; i < count; ++i )
    sum += args[i].kind == ZK_LONG ? args[i].i : 1000;
  *result = zxl_long(sum * 100 + count);
  return 0;
}

int first_kind(zxl_value_t *args, zxl_value_t *result)
{
  *result = zxl_long(args[0].kind * 1000 + (args[0].kind == ZK_LONG ? args[0].i : 0));
  return 0;
}

int fails_86(zxl_value_t *, zxl_value_t *)
{
  // A nonzero return that is not ZXL_THROWN becomes the run's error number, here 86.
  return 86;
}

int throws_result(zxl_value_t *, zxl_value_t *result)
{
  *result = zxl_long(42);
  // With ZXL_THROWN the value already stored in result is what gets thrown.
  return ZXL_THROWN;
}

int returns_anyway(zxl_value_t *, zxl_value_t *)
{
  return 0;
}

int throws_bad_alloc(zxl_value_t *, zxl_value_t *)
{
  throw std::bad_alloc();
}

int throws_runtime_error(zxl_value_t *, zxl_value_t *)
{
  throw std::runtime_error("the library gave up");
}

int throws_empty_text(zxl_value_t *, zxl_value_t *)
{
  throw std::runtime_error("");
}

int throws_int(zxl_value_t *, zxl_value_t *)
{
  throw 5;
}

TEST_F(calls_test, natives_check_their_arguments_and_flags)
{
  const int32_t sum = add_native("sum", sum_args, "\x02\x04", ZXL_NATIVE_ANY_THREAD);
  const int32_t kind_long = add_native("as_long", first_kind, "\x02", ZXL_NATIVE_ANY_THREAD);
  const int32_t kind_func = add_native("as_func", first_kind, "\x06", ZXL_NATIVE_ANY_THREAD);
  const int32_t kind_ref = add_native("as_ref", first_kind, "\x0a", ZXL_NATIVE_ANY_THREAD);
  const int32_t kind_object = add_native("as_object", first_kind, "\x05", ZXL_NATIVE_ANY_THREAD);
  const int32_t bad_kind = add_native("bad_kind", first_kind, "\x01", ZXL_NATIVE_ANY_THREAD);
  const int32_t with_default = add_native("with_default", first_kind, "\x02", ZXL_NATIVE_ANY_THREAD, {zxl_long(9)});
  const int32_t failing = add_native("failing", fails_86, "", ZXL_NATIVE_ANY_THREAD);
  const int32_t thrower = add_native("thrower", throws_result, "", ZXL_NATIVE_ANY_THREAD);
  // The flags combine ZXL_NATIVE_NO_RETURN with 4. Returning normally despite the no-return flag
  // is what the internal error check below expects to catch.
  const int32_t no_return = add_native("no_return", returns_anyway, "", ZXL_NATIVE_NO_RETURN | 4);
  // Flag 0 lets main_only run on the main thread only; the off-thread run at the end is refused.
  const int32_t main_only = add_native("main_only", first_kind, "\x02", 0);
  // Wraps the argument pushes in MARK and a word-sized native call, so any native number,
  // including 12345, can be written.
  const auto call = [](int32_t n, const std::string &args) {
    return "MARK; " + args + " CALL_NATIVE_W " + std::to_string(n) + "; RET";
  };
  struct case_t
  {
    std::string body;
    const char *value; // null: fails
    int64_t qerrno;
  };
  // One argument to sum gives 1 * 100 + 1 = 101. A string pushed to as_long reaches the callback
  // converted, giving 2 * 1000 + 12. The default of with_default gives 2009. An unregistered
  // native number, whether 12345 or 0 in short form, fails with 87. Calling as_long through
  // FUNC_REF and CALL_VALUE goes through the same checks.
  const case_t cases[] = {
    {call(sum, "PUSH_SMALL 1;"), "LONG 101", 0},
    {call(sum, "PUSH_SMALL 1; PUSH_SMALL 2; PUSH_STR \"x\";"), "LONG 100303", 0},
    {call(sum, ""), nullptr, 56},
    {call(kind_long, "PUSH_STR \"12\";"), "LONG 2012", 0},
    {call(kind_long, "PUSH_SMALL 1; PUSH_SMALL 2;"), nullptr, 56},
    {call(kind_func, "PUSH_SMALL 1;"), nullptr, 1554},
    {call(kind_ref, "PUSH_SMALL 0;"), "LONG 2000", 0},
    {call(kind_ref, "PUSH_SMALL 5;"), nullptr, 1566},
    {call(kind_object, "PUSH_SMALL 5;"), nullptr, 1532},
    {call(with_default, ""), "LONG 2009", 0},
    {call(failing, ""), nullptr, 86},
    {call(thrower, ""), "LONG 42", 0},
    {call(12345, ""), nullptr, 87},
    {"MARK; CALL_NATIVE_S 0; RET", nullptr, 87},
    {"MARK; PUSH_SMALL 3; PUSH_STR \"as_long\"; FUNC_REF; CALL_VALUE; RET", "LONG 2003", 0},
    {call(main_only, "PUSH_SMALL 1;"), "LONG 2001", 0},
  };
  for ( const case_t &c : cases )
  {
    zxl_install("t", 0, c.body);
    const zxl_outcome_t out = zxl_run_by_name("t");
    // The thrower case cannot use the plain ok and value checks, because the run fails while still
    // carrying the thrown 42 as its value. The qerrno test comes first, so c.value is never null
    // when it is read.
    if ( c.qerrno == 0 && std::string(c.value) == "LONG 42" )
    {
      // A native failing with the thrown-value code throws its result.
      EXPECT_FALSE(out.ok);
      EXPECT_EQ(out.value, c.value);
      EXPECT_EQ(out.error, "Runtime error: Unhandled exception");
      continue;
    }
    EXPECT_EQ(out.ok, c.value != nullptr) << c.body << out.error;
    if ( c.value != nullptr )
    {
      EXPECT_EQ(out.value, c.value) << c.body;
    }
    else
    {
      EXPECT_EQ(out.qerrno, c.qerrno) << c.body << out.error;
    }
  }

  // A wrong count names the native called, whichever check finds it: the count of a fixed list, or the kinds
  // left over after a variadic native's last argument.
  for ( const auto &[n, args, name] : {std::tuple {kind_long, "PUSH_SMALL 1; PUSH_SMALL 2;", "as_long"},
                                       std::tuple {sum, "", "sum"}, std::tuple {kind_long, "", "as_long"}} )
  {
    // The cases cover too many arguments for a fixed list, none at all for a variadic native, and
    // none for a native that takes exactly one.
    zxl_install("t", 0, call(n, args));
    const zxl_outcome_t out = zxl_run_by_name("t");
    EXPECT_EQ(out.qerrno, 56) << name;
    EXPECT_NE(out.error.find(std::string(": Wrong number of arguments for '") + name + "'"), std::string::npos)
      << out.error;
  }

  // A bad kind code and a native that should not return are internal errors, caught by the run.
  for ( const auto &[n, number] : {std::pair {bad_kind, 289}, std::pair {no_return, 291}} )
  {
    // bad_kind still gets one argument, so that its count is correct and only its kind byte can
    // fail.
    zxl_install("t", 0, call(n, n == bad_kind ? "PUSH_SMALL 1;" : ""));
    const zxl_outcome_t out = zxl_run_by_name("t");
    EXPECT_FALSE(out.ok);
    EXPECT_NE(out.error.find("Internal error " + std::to_string(number) + " occurred when running a script"),
              std::string::npos)
      << out.error;
    // The same address as the program's crash messages.
    EXPECT_NE(out.error.find(std::string("send a bug report to <") + maker_support_address + ">."), std::string::npos)
      << out.error;
  }

  // Off the main thread only natives flagged 4 run.
  zxl_install("t", 0, call(main_only, "PUSH_SMALL 1;"));
  zxl_outcome_t off;
  std::thread([&] { off = zxl_run_by_name("t", {}, false); }).join();
  EXPECT_FALSE(off.ok);
  EXPECT_EQ(off.qerrno, 143);
  // The position t+0x5 is in t's code, which shows the refusal happens at the CALL_NATIVE_W
  // instruction.
  EXPECT_EQ(off.error, "Runtime error at t+0x5: Native function 'main_only' may only run on the main thread");
}

TEST_F(calls_test, failures_thrown_below_the_language_become_exceptions_with_their_texts)
{
  struct case_t
  {
    // The callback registered for one case, and below it the exact error text that the run must
    // report.
    zxl_native_callback_t callback;
    const char *error;
  };
  const case_t cases[] = {
    {throws_bad_alloc, "Runtime error: Out of memory"},
    {throws_runtime_error, "Runtime error: the library gave up"},
    {throws_empty_text, "Runtime error: Unhandled C++ exception!"},
    {throws_int, "Runtime error: Unhandled C++ exception!"},
  };
  for ( const case_t &c : cases )
  {
    // Each case registers a new native under the same name and uses the number returned for it.
    const int32_t n = add_native("failing", c.callback, "", ZXL_NATIVE_ANY_THREAD);
    // The failure escapes from two frames deep: both are unwound and their activations drop back.
    zxl_install("inner", 0, "MARK; CALL_NATIVE_W " + std::to_string(n) + "; RET");
    // Installing inner first keeps it at index 0, the function t calls. t and inner are the two
    // frames whose activation fields are checked.
    zxl_install("t", 0, "RESERVE 3; MARK; CALL_FUNC_S 0; RET");
    const zxl_outcome_t out = zxl_run_by_name("t");
    EXPECT_FALSE(out.ok);
    EXPECT_EQ(out.error, c.error);
    // depth_left of 0 shows that no call frame was left on the stack after the failure.
    EXPECT_EQ(out.depth_left, 0u);
    EXPECT_EQ(zxl_function_at(0)->activation, 0);
    EXPECT_EQ(zxl_function_at(1)->activation, 0);
  }
}

} // namespace
