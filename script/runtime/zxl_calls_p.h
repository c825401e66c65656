// ZXL calls and returns as the contexts file and the interpreter loop share them; private to the runtime.
#pragma once

#include "script/runtime/zxl_bytecode.h"
#include "script/runtime/zxl_context.h"

#include "core/error_state.h"
#include "core/internal_error.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>

namespace zxl_detail {

// Sets the thread's error state to `code` and answers it.
inline int fail(int code)
{
  qerrno_set(code);
  return code;
}

// fail, with `text` as the error's first argument.
inline int fail_text(int code, const char *text)
{
  error_arg_text(0, text);
  return fail(code);
}

// Sends a message of that kind to the user interface, when there is one.
void ui_message(int32_t kind, const char *format, ...);

// Whole seconds of the wall clock (the coarse clock: enough at this resolution, and far cheaper).
int64_t now_seconds();

// The engine's tables generation, read through the context.
inline uint64_t tables_generation(const zxl_context_t *c)
{
  return c->engine->tables_generation.load(std::memory_order_acquire);
}

// True when the newest mark lies within the current function's values, at most at stack position `limit`.
[[gnu::always_inline]] inline bool mark_within(const zxl_context_t *c, size_t limit)
{
  return !c->marks.empty() && c->marks.back() >= c->arg_base && c->marks.back() <= limit;
}

// Pops the newest mark, which must lie within the current function's values (else internal error 285).
uint32_t pop_mark(zxl_context_t *c);

// Releases the values from position `from` up and shrinks the stack to it. Inline: a return drops its frame's
// values with it. [calls out]: releases may run destructors.
inline void drop_to(zxl_context_t *c, size_t from)
{
  while ( c->stack.size() > from )
  {
    zxl_value_release(c->stack.back());
    c->stack.pop_back();
  }
}

// Moves the top into the slot (through a REF in it, one level) and drops the top. 0 or an error code.
int pop_into(zxl_context_t *c, zxl_value_t *slot);

// True when a value may move into a slot without the REF rules: a plain slot and a value of a valid kind.
[[gnu::always_inline]] inline bool moves_plain(const zxl_value_t &slot, const zxl_value_t &value)
{
  return slot.kind != ZK_REF && zxl_kind_valid(value.kind);
}

// The count a context's calls of f raise.
inline std::atomic<int32_t> &activation_of(const zxl_context_t *c, zxl_function_t *f)
{
  return c->counts_apart ? f->main_activation : f->activation;
}

// Lowers the activation count of a running function (false, unchanged, when it is not above 0).
[[gnu::always_inline]] inline bool deactivate(const zxl_context_t *c, zxl_function_t *f)
{
  std::atomic<int32_t> &count = activation_of(c, f);
  if ( c->counts_apart )
  {
    const int32_t mine = count.load(std::memory_order_relaxed);
    if ( mine <= 0 )
      return false;
    count.store(mine - 1, std::memory_order_release);
    return true;
  }
  int32_t shared = count.load(std::memory_order_relaxed);
  do
  {
    if ( shared <= 0 )
      return false;
  } while ( !count.compare_exchange_weak(shared, shared - 1, std::memory_order_release) );
  return true;
}

// zxl_load_code, inline for the calls and returns of the interpreter.
[[gnu::always_inline]] inline void load_code(zxl_context_t *c)
{
  zxl_function_t *f = c->function;
  c->code = f != nullptr ? f->body.data() : nullptr;
  c->code_length = f != nullptr ? std::min<uint32_t>(f->code_length, uint32_t(f->body.size())) : 0;
  c->steps = f != nullptr ? zxl_function_steps(f) : nullptr;
}

// Enters compiled function a with the values from the newest mark up. 0 or an error code.
int enter_function(zxl_context_t *c, int32_t a);

// Calls native n with the values from the newest mark up; the result is left in *scratch. 0 or an error code.
int call_native(zxl_context_t *c, int32_t n, zxl_value_t *scratch);

// Calls index a (compiled from 0 up, native -a when negative). A native's result is left in *scratch and
// *native_done is set.
[[gnu::always_inline]] inline int call_index(zxl_context_t *c, int32_t a, zxl_value_t *scratch, bool *native_done)
{
  c->operand = uint32_t(a);
  if ( a >= 0 )
    return enter_function(c, a);
  *native_done = true;
  return call_native(c, a == INT32_MIN ? 0 : -a, scratch);
}

// zxl_return, inlined into the interpreter's RET: a return is as common as a call.
[[gnu::always_inline]] inline int return_from(zxl_context_t *c)
{
  zxl_function_t *f = c->function;
  if ( f == nullptr )
    interr(487);
  const size_t base = c->arg_base;
  const size_t depth = c->stack.size();
  if ( depth < base + 1 || c->frames.empty() )
    interr(285);
  // The result is settled before anything changes, so a failed return leaves the frame as it was. Its kind
  // is read in place: a whole-value copy read back by field stalls store forwarding on this hot path.
  const zxl_value_t &top = c->stack.back();
  bool followed = false;
  zxl_value_t result;
  if ( depth != base + 1 && top.kind == ZK_REF && top.ref.owner == c && top.index >= 0 && size_t(top.index) >= base )
  {
    result = top;
    const zxl_value_t *target = zxl_value_deref(&result, 0);
    if ( target == nullptr )
      return qerrno_get();
    result = zxl_value_share(*target, 283);
    followed = true;
  }
  if ( !deactivate(c, f) )
  {
    if ( followed )
      zxl_value_release(result);
    interr(487);
  }
  if ( depth != base + 1 )
  {
    if ( followed )
      zxl_value_release(c->stack.back());
    else
      result = c->stack.back();
    c->stack.pop_back();
    drop_to(c, base);
    c->stack.push_back(result);
  }
  while ( !c->marks.empty() && c->marks.back() >= base + 1 )
    c->marks.pop_back();
  const zxl_frame_t &frame = c->frames.back();
  c->locals_base = frame.locals_base;
  c->arg_base = frame.arg_base;
  c->pc = frame.pc;
  c->function = frame.function;
  c->frames.pop_back();
  load_code(c);
  return 0;
}

} // namespace zxl_detail
