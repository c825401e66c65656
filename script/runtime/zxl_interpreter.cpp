// The ZXL interpreter: the loop that runs the instructions (its fast handlers and fused steps), and the general
// decoder that runs any instruction by the full rules.
#include "script/runtime/zxl_context.h"

#include "script/runtime/zxl_bytecode.h"
#include "script/runtime/zxl_calls_p.h"
#include "script/runtime/zxl_exceptions.h"
#include "script/runtime/zxl_object.h"
#include "script/runtime/zxl_operators.h"

#include "core/error_state.h"
#include "core/internal_error.h"
#include "core/ui_callback.h"

#include <cstring>
#include <iterator>
#include <string>
#include <utility>

// Two markers name the places where the loop and the decoder hand control away or may move what they point into:
//   [calls out]   code beyond the instruction runs: a call, a nested run on this context, a hook, a native, the
//                 user interface (the poll, the wait box), a destructor through a release, or the script lock;
//   [stack moves] the value stack may grow or be cut, so a pointer into it taken before is stale after.
// A pointer into the stack is not read across either, unless the marker says why it stays good.

using namespace zxl_detail;

namespace {

// ---- the loop's helpers ----

// Every 100 instructions: shows the wait box once a run with a start time has been going over 2 seconds.
void count_wait(zxl_context_t *c)
{
  zxl_engine_t *engine = c->engine;
  c->wait_counter = 0;
  if ( engine->wait_box_shown == 0 && engine->run_start != -1 && c->main_thread
       && now_seconds() - engine->run_start > 2 )
  {
    ui_message(msg_kind_wait_show, "Running ZXL script");
    engine->wait_box_shown = 1;
  }
}

// The cancellation poll before an instruction: true (the run to end with 1487) when the run's cancellation is
// set or the user interface answers the poll (code 27) with non-zero. An unattended run (a budget given) asks
// nobody: it counts its budget down and ends (with ZXL_UNATTENDED_LIMIT) once it is spent.
// The poll is one call through the callback as it is installed at that moment; nothing else is set up or
// checked around it.
[[gnu::always_inline]] inline bool poll_cancels(const bool *cancelled, uint64_t *budget)
{
  if ( *cancelled )
    return true;
  if ( budget != nullptr )
  {
    if ( *budget == 0 )
      return true;
    --*budget;
    return false;
  }
  const ui_callback_t callback = ui_callback;
  return callback != nullptr && callback(uicb_script_cancelled) != 0;
}

// The polls of the instructions after the first of a fused run of `count` (the first was polled before its
// dispatch), asked before any of them runs: the pieces only touch the function's own LONG slots, which no
// poll can see. 0 when none cancels, else the place (1 up) of the instruction whose poll cancelled.
// The count is a constant, so the polls are laid out one after the other, without a loop around them.
template <uint32_t count>
[[gnu::always_inline]] inline uint32_t extra_polls(const bool *cancelled, uint64_t *budget)
{
  if constexpr ( count > 1 )
  {
    if ( const uint32_t k = extra_polls<count - 1>(cancelled, budget) )
      return k;
    return poll_cancels(cancelled, budget) ? count - 1 : 0;
  }
  return 0;
}
// The same for a run of 3 or 4 instructions.
[[gnu::always_inline]] inline uint32_t extra_polls(const bool *cancelled, uint64_t *budget, uint32_t count)
{
  return count == 4 ? extra_polls<4>(cancelled, budget) : extra_polls<3>(cancelled, budget);
}

// The LONG result of a binary operator the fast handlers take on two LONGs (wrapping arithmetic, signed
// comparisons); false for any other opcode.
[[gnu::always_inline]] inline bool long_binary(uint8_t op, int64_t left, int64_t right, int64_t *out)
{
  const uint64_t l = uint64_t(left), r = uint64_t(right);
  switch ( op )
  {
    case ZOP_ADD:
      *out = int64_t(l + r);
      return true;
    case ZOP_SUB:
      *out = int64_t(l - r);
      return true;
    case ZOP_MUL:
      *out = int64_t(l * r);
      return true;
    case ZOP_BOR:
      *out = int64_t(l | r);
      return true;
    case ZOP_BAND:
      *out = int64_t(l & r);
      return true;
    case ZOP_BXOR:
      *out = int64_t(l ^ r);
      return true;
    case ZOP_EQ:
      *out = left == right;
      return true;
    case ZOP_NE:
      *out = left != right;
      return true;
    case ZOP_LE:
      *out = left <= right;
      return true;
    case ZOP_GE:
      *out = left >= right;
      return true;
    case ZOP_LT:
      *out = left < right;
      return true;
    case ZOP_GT:
      *out = left > right;
      return true;
    default:
      return false;
  }
}

// LONG v stepped by 1 up or down, wrapping: INC and DEC on a LONG, in every handler that does them.
[[gnu::always_inline]] inline int64_t stepped_long(int64_t v, bool decrement)
{
  return int64_t(uint64_t(v) + (decrement ? ~uint64_t(0) : 1));
}

// Puts an owned value at stack position `index`, moving the values from there up by one place. Values are
// trivially copyable, so this is a push and a memmove, with no temporary buffer.
[[gnu::always_inline]] inline void insert_value(zxl_context_t *c, size_t index, const zxl_value_t value)
{
  c->stack.push_back(value);
  if ( index == c->stack.size() - 1 )
    return; // nothing above the place: a call without arguments
  zxl_value_t *d = c->stack.data();
  std::memmove(static_cast<void *>(d + index + 1), d + index, (c->stack.size() - 1 - index) * sizeof(zxl_value_t));
  d[index] = value;
}

// Pushes LONG v, or a short STRING of these bytes, built in the new slot itself: a value built aside with narrow
// stores and then copied in whole stalls store forwarding.
[[gnu::always_inline]] inline void push_long(zxl_context_t *c, int64_t v)
{
  if ( c->stack.size() == c->stack.capacity() )
    c->stack.reserve(c->stack.size() + 1);
  c->stack.emplace_back().i = v;
}
// Makes a slot LONG v in place, releasing what it held after the slot is settled.
[[gnu::always_inline]] inline void set_long(zxl_value_t *slot, int64_t v)
{
  if ( zxl_value_owns(*slot) )
  {
    zxl_value_replace(slot, zxl_long(v));
    return;
  }
  slot->kind = ZK_LONG;
  slot->str_len = 0;
  slot->spare = 0;
  slot->index = 0;
  slot->i = v;
}
void push_short_string(zxl_context_t *c, std::string_view bytes)
{
  zxl_short_string_into(&c->stack.emplace_back(), bytes);
}

// The bytes of the string constant whose 4-byte length is at code offset `at`; false when it overruns the code.
[[gnu::always_inline]] inline bool string_constant(const zxl_context_t *c, uint32_t at, std::string_view *bytes)
{
  if ( uint64_t(at) + 4 > c->code_length )
    return false;
  uint32_t length;
  std::memcpy(&length, c->code + at, 4);
  if ( uint64_t(at) + 4 + length > c->code_length )
    return false;
  *bytes = std::string_view(reinterpret_cast<const char *>(c->code + at + 4), length);
  return true;
}

// Pushes an owned value; false, with the value released and error ZXL_TOO_DEEP set, when the value stack is full.
// [stack moves]
[[nodiscard, gnu::always_inline]] inline bool push_checked(zxl_context_t *c, const zxl_value_t value)
{
  if ( c->stack.size() >= ZXL_MAX_VALUES )
  {
    zxl_value_release(value);
    fail(ZXL_TOO_DEEP);
    return false;
  }
  c->stack.push_back(value);
  return true;
}

// A share of a value of a valid kind, for a push or a copy that needs no REF rules.
[[gnu::always_inline]] inline zxl_value_t shared_plain(const zxl_value_t &v)
{
  return zxl_value_owns(v) ? zxl_value_share_owned(v) : v;
}

// The LONG that a decoded short push (PUSH_SMALL, or PUSH_LOCAL_S or PUSH_ARG_S of a LONG variable below
// `depth`) pushes; false when the variable is no LONG or out of reach.
[[gnu::always_inline]] inline bool long_operand(uint8_t op, const zxl_value_t *data, size_t depth, uint32_t locals_base,
                                                uint32_t arg_base, int64_t *value)
{
  if ( op >= ZOP_PUSH_SMALL )
  {
    *value = op - ZOP_PUSH_SMALL;
    return true;
  }
  const size_t position = size_t(op < ZOP_PUSH_ARG_S ? locals_base : arg_base) + (op & 15u);
  if ( position >= depth || data[position].kind != ZK_LONG )
    return false;
  *value = data[position].i;
  return true;
}

// Pushes what the first `ran` instructions of "PUSH a; PUSH b; operator" leave: a run of them cancelled
// between two of its instructions leaves the stack as the single steps would.
void push_partial_operation(zxl_context_t *c, uint32_t ran, int64_t left, int64_t right, int64_t value)
{
  if ( ran == 3 )
  {
    push_long(c, value);
    return;
  }
  if ( ran >= 1 )
    push_long(c, left);
  if ( ran == 2 )
    push_long(c, right);
}

// For the member handlers: the top of the stack when it is a STRING name over an OBJECT and the function has
// at least `need` values; else null, and the general decoder takes the instruction.
zxl_value_t *name_over_object(zxl_context_t *c, size_t need)
{
  const size_t depth = c->stack.size();
  if ( depth < size_t(c->arg_base) + need )
    return nullptr;
  zxl_value_t *top = &c->stack[depth - 1];
  return top->kind == ZK_STRING && top[-1].kind == ZK_OBJECT ? top : nullptr;
}

// What a name taken off the stack holds until its instruction is done: a heap string's share (a short name
// owns nothing).
inline zxl_value_t held_name(const zxl_value_t &name)
{
  return name.str_len == ZXL_HEAP_STRING ? name : zxl_long(0);
}

// ---- members ----

// A getattr or setattr method of the class or its parents, class 0 excepted; -1 when none.
int32_t class_hook(zxl_context_t *c, int32_t class_index, bool setter)
{
  const uint64_t generation = tables_generation(c);
  zxl_lookup_cache_t::hook_entry_t &entry = c->lookups.hooks[uint32_t(class_index) % std::size(c->lookups.hooks)];
  if ( entry.generation != generation || entry.class_index != class_index )
  {
    zxl_lookup_cache_t::hook_entry_t found {generation, class_index, -1, -1};
    critical_section_guard_t guard(zxl_script_lock);
    // Parents may come after their class in the table (a class opened again): the walk is bounded by steps.
    const int32_t count = zxl_class_count();
    for ( int32_t k = class_index, steps = count; k > 0 && k < count && steps > 0; --steps )
    {
      const zxl_class_t *cls = zxl_class_at(k);
      if ( found.getter < 0 )
        found.getter = cls->getattr_method;
      if ( found.setter < 0 )
        found.setter = cls->setattr_method;
      k = cls->parent;
    }
    entry = found;
  }
  return setter ? entry.setter : entry.getter;
}

// The method of that name found from the class up (zxl_find_method), remembered for short names.
int32_t class_method(zxl_context_t *c, int32_t class_index, std::string_view name)
{
  if ( name.size() > ZXL_SHORT_STRING_MAX )
  {
    critical_section_guard_t guard(zxl_script_lock);
    return zxl_find_method(zxl_class_at(class_index), std::string(name).c_str());
  }
  uint32_t hash = uint32_t(class_index) * 0x9E3779B1u;
  for ( const char ch : name )
    hash = (hash ^ uint8_t(ch)) * 0x01000193u;
  const uint64_t generation = tables_generation(c);
  zxl_lookup_cache_t::method_entry_t &entry = c->lookups.methods[(hash >> 16) % std::size(c->lookups.methods)];
  if ( entry.generation == generation && entry.class_index == class_index && entry.length == name.size()
       && std::memcmp(entry.name, name.data(), name.size()) == 0 )
    return entry.method;
  int32_t method;
  {
    critical_section_guard_t guard(zxl_script_lock);
    method = zxl_find_method(zxl_class_at(class_index), std::string(name).c_str());
  }
  entry.generation = generation;
  entry.class_index = class_index;
  entry.method = method;
  entry.length = uint8_t(name.size());
  std::memcpy(entry.name, name.data(), name.size());
  return method;
}

// What `find` answers for a member step on an object of the class (a method, a hook), remembered per step.
template <typename find_t>
[[gnu::always_inline]] inline int32_t site_lookup(zxl_context_t *c, const zxl_step_t *site, int32_t class_index,
                                                  find_t find)
{
  const uint64_t generation = tables_generation(c);
  const size_t slot = (reinterpret_cast<uintptr_t>(site) / sizeof(zxl_step_t)) % std::size(c->lookups.sites);
  zxl_lookup_cache_t::site_entry_t &entry = c->lookups.sites[slot];
  if ( entry.site == site && entry.generation == generation && entry.class_index == class_index )
    return entry.found;
  const int32_t found = find();
  entry = {generation, site, class_index, found};
  return found;
}

// "Class.member", for the errors of a missing member.
std::string member_text(int32_t class_index, std::string_view member)
{
  critical_section_guard_t guard(zxl_script_lock);
  return std::string(zxl_class_at(class_index)->name.view()) + "." + std::string(member);
}

// Runs a getattr (value null) or setattr method in the context with (object, name[, value]). On failure the
// top of the stack is an exception. [calls out] [stack moves]
bool nested_method_run(zxl_context_t *c, int32_t index, zxl_object_t *object, std::string_view name,
                       const zxl_value_t *value, zxl_value_t *result)
{
  if ( zxl_function_at(index) == nullptr )
  {
    fail_text(88, "?");
    zxl_raise_current(c);
    return false;
  }
  if ( c->stack.size() + 3 > ZXL_MAX_VALUES || c->marks.size() >= ZXL_MAX_MARKS )
  {
    fail(ZXL_TOO_DEEP);
    zxl_raise_current(c);
    return false;
  }
  c->marks.push_back(uint32_t(c->stack.size()));
  c->stack.push_back(zxl_object_value(object));
  c->stack.push_back(zxl_string(name));
  if ( value != nullptr )
    c->stack.push_back(zxl_value_share(*value, 283));
  return zxl_run_protected(c, result, nullptr, index);
}

// The attribute of that name when it holds a value of a valid kind (a fast handler may share it); else null.
[[gnu::always_inline]] inline const zxl_value_t *plain_attr(zxl_object_t *object, std::string_view name)
{
  const zxl_value_t *attr = zxl_find_attr(object, name);
  return attr != nullptr && zxl_kind_valid(attr->kind) ? attr : nullptr;
}

// ---- variables and calls ----

// The slot of LOCAL n, ARG n (inside the stack, else internal error 286 / 287).
zxl_value_t *local_slot(zxl_context_t *c, uint32_t n)
{
  const uint64_t pos = uint64_t(c->locals_base) + n;
  if ( pos >= c->stack.size() )
    interr(286);
  return &c->stack[size_t(pos)];
}

zxl_value_t *arg_slot(zxl_context_t *c, uint32_t n)
{
  const uint64_t pos = uint64_t(c->arg_base) + n;
  if ( pos >= c->stack.size() )
    interr(287);
  return &c->stack[size_t(pos)];
}

// Adds or subtracts 1 in place after following REFs. 0 or an error code.
int step_value(zxl_value_t *slot, bool decrement)
{
  if ( slot->kind == ZK_LONG || slot->kind == ZK_INT64 )
  {
    slot->i = stepped_long(slot->i, decrement);
    return 0;
  }
  zxl_value_t *v = zxl_value_deref(slot, 0);
  if ( v == nullptr )
    return qerrno_get();
  switch ( v->kind )
  {
    case ZK_LONG:
    case ZK_INT64:
      v->i = stepped_long(v->i, decrement);
      return 0;
    case ZK_FLOAT:
    {
      xfloat_t one;
      int64_to_xfloat(1, &one);
      const int status = xfloat_add(v->f, one, &v->f, decrement);
      return status == XFLOAT_OK ? 0 : fail(zxl_status_error(status));
    }
    default:
      return fail(61);
  }
}

// Takes the result of a native called from compiled code: when the next instruction is POP, the result is dropped
// and that POP is taken along (it is neither polled nor counted); otherwise the result is pushed. False when the
// push fails. [calls out]: a dropped result is released. [stack moves]
inline bool take_native_result(zxl_context_t *c, zxl_value_t *scratch)
{
  if ( c->pc < c->code_length && c->code[c->pc] == ZOP_POP )
  {
    ++c->pc;
    zxl_value_clear(scratch);
    return true;
  }
  return push_checked(c, std::exchange(*scratch, zxl_long(0)));
}

// Calls index `target` (call_index) and takes a native's result (take_native_result); false when the call or the
// push fails. The fast handlers and the general decoder call through this one rule. [calls out] [stack moves]
[[gnu::always_inline]] inline bool call_pushing(zxl_context_t *c, int32_t target, zxl_value_t *scratch)
{
  bool native_done = false;
  if ( call_index(c, target, scratch, &native_done) != 0 )
    return false;
  return !native_done || take_native_result(c, scratch);
}

// ---- the general decoder ----

// What the loop does after the general decoder: go on with the next instruction, fail the current one
// (an exception is made from the error state) or search for a handler of the exception on the top.
enum class general_next_t
{
  next,
  failure,
  search,
};

// Reads an operand of `size` bytes at pc, checked against the code length, and advances pc.
#define ZXL_OPERAND(type)                                                                                              \
  ([&]() -> type {                                                                                                     \
    if ( uint64_t(c->pc) + sizeof(type) > c->code_length )                                                             \
      interr(276);                                                                                                     \
    type value_;                                                                                                       \
    std::memcpy(&value_, c->code + c->pc, sizeof(type));                                                               \
    c->pc += uint32_t(sizeof(type));                                                                                   \
    return value_;                                                                                                     \
  }())
// Fails the instruction unless the current function has at least n values.
#define ZXL_NEED(n, number)                                                                                            \
  do                                                                                                                   \
  {                                                                                                                    \
    if ( c->stack.size() < size_t(c->arg_base) + (n) )                                                                 \
      interr(number);                                                                                                  \
  } while ( 0 )
// Fails the instruction when the expression answers an error code.
#define ZXL_CHECK(expression)                                                                                          \
  do                                                                                                                   \
  {                                                                                                                    \
    if ( (expression) != 0 )                                                                                           \
      return general_next_t::failure;                                                                                  \
  } while ( 0 )

// The next instruction when `ok`, else a failure.
inline general_next_t next_if(bool ok)
{
  return ok ? general_next_t::next : general_next_t::failure;
}

// Fails the instruction with error `code`.
general_next_t failing(int code)
{
  fail(code);
  return general_next_t::failure;
}

// Turns the top into the exception of the error state and searches for its handler.
general_next_t raise_on_top(zxl_context_t *c)
{
  zxl_raise_current(c);
  return general_next_t::search;
}

// Pushes LONG v, or fails (ZXL_TOO_DEEP) when the value stack is full. [stack moves]
general_next_t push_long_checked(zxl_context_t *c, int64_t v)
{
  if ( c->stack.size() >= ZXL_MAX_VALUES )
    return failing(ZXL_TOO_DEEP);
  push_long(c, v);
  return general_next_t::next;
}

// The instructions on a numbered variable or callee; the short forms carry the number in the opcode, the
// others after it.
enum family_t
{
  F_NONE,
  F_CALL_NATIVE,
  F_CALL_FUNC,
  F_POP_LOCAL,
  F_POP_ARG,
  F_STORE_LOCAL,
  F_STORE_ARG,
  F_PUSH_LOCAL,
  F_PUSH_ARG,
  F_PUSH_GLOBAL,
  F_POP_GLOBAL,
  F_STORE_GLOBAL,
  F_INC_LOCAL,
  F_INC_ARG,
  F_DEC_LOCAL,
  F_DEC_ARG,
  F_INC_GLOBAL,
  F_DEC_GLOBAL,
};

// The family of `op` and its number (read after the opcode when it is not in it); F_NONE when op has none.
family_t decode_family(zxl_context_t *c, uint8_t op, uint32_t *n)
{
  static constexpr family_t b_families[8] = {F_CALL_NATIVE, F_CALL_FUNC, F_POP_LOCAL,  F_POP_ARG,
                                             F_STORE_LOCAL, F_STORE_ARG, F_PUSH_LOCAL, F_PUSH_ARG};
  if ( op < 128 )
  {
    *n = op & 15;
    return b_families[op >> 4];
  }
  if ( op < 144 )
  {
    *n = (op & 1) != 0 ? ZXL_OPERAND(uint16_t) : ZXL_OPERAND(uint8_t);
    return b_families[(op - 128) >> 1];
  }
  if ( op >= ZOP_INC_LOCAL_B && op <= ZOP_DEC_ARG_W )
  {
    static constexpr family_t families[4] = {F_INC_LOCAL, F_INC_ARG, F_DEC_LOCAL, F_DEC_ARG};
    *n = (op & 1) == 0 ? ZXL_OPERAND(uint8_t) : ZXL_OPERAND(uint16_t);
    return families[(op - ZOP_INC_LOCAL_B) >> 1];
  }
  if ( op >= ZOP_PUSH_GLOBAL_B && op <= ZOP_DEC_GLOBAL_W )
  {
    static constexpr family_t families[5] = {F_PUSH_GLOBAL, F_POP_GLOBAL, F_STORE_GLOBAL, F_INC_GLOBAL, F_DEC_GLOBAL};
    *n = (op & 1) != 0 ? ZXL_OPERAND(uint8_t) : ZXL_OPERAND(uint16_t);
    return families[(op - ZOP_PUSH_GLOBAL_B) >> 1];
  }
  return F_NONE;
}

// PUSH, POP, STORE, INC and DEC of global n, under the script lock. [calls out] [stack moves]
general_next_t global_instruction(zxl_context_t *c, family_t family, uint32_t n)
{
  zxl_value_t value;
  int code = 0;
  {
    critical_section_guard_t guard(zxl_script_lock);
    zxl_value_t *slot = &zxl_global_at(int32_t(n))->value;
    switch ( family )
    {
      case F_PUSH_GLOBAL:
      {
        const zxl_value_t *v = zxl_value_deref(slot, 0);
        if ( v == nullptr )
          code = qerrno_get();
        else
          value = zxl_value_share(*v, 283);
        break;
      }
      case F_POP_GLOBAL:
        ZXL_NEED(1, 285);
        code = pop_into(c, slot);
        break;
      case F_STORE_GLOBAL:
        ZXL_NEED(1, 285);
        code = zxl_value_copy(slot, &c->stack.back());
        break;
      default:
        code = step_value(slot, family == F_DEC_GLOBAL);
        break;
    }
  }
  ZXL_CHECK(code);
  return family == F_PUSH_GLOBAL ? next_if(push_checked(c, value)) : general_next_t::next;
}

// The instructions of a family on variable or callee n.
general_next_t variable_instruction(zxl_context_t *c, family_t family, uint32_t n, zxl_value_t *scratch)
{
  c->operand = n;
  switch ( family )
  {
    case F_CALL_NATIVE:
      // [calls out] [stack moves]
      ZXL_CHECK(call_native(c, int32_t(n), scratch));
      return next_if(take_native_result(c, scratch));
    case F_CALL_FUNC:
      return next_if(call_pushing(c, int32_t(n), scratch)); // [calls out] [stack moves]
    case F_POP_LOCAL:
      ZXL_NEED(1, 285);
      return next_if(pop_into(c, local_slot(c, n)) == 0);
    case F_POP_ARG:
      ZXL_NEED(1, 285);
      return next_if(pop_into(c, arg_slot(c, n)) == 0);
    case F_STORE_LOCAL:
      ZXL_NEED(1, 285);
      return next_if(zxl_value_copy(local_slot(c, n), &c->stack.back()) == 0);
    case F_STORE_ARG:
      ZXL_NEED(1, 285);
      return next_if(zxl_value_copy(arg_slot(c, n), &c->stack.back()) == 0);
    case F_PUSH_LOCAL:
    case F_PUSH_ARG:
    {
      zxl_value_t *slot = family == F_PUSH_LOCAL ? local_slot(c, n) : arg_slot(c, n);
      const zxl_value_t *v = zxl_value_deref(slot, 0);
      if ( v == nullptr )
        return general_next_t::failure;
      // [stack moves] after the share is made: `v` is not read again.
      return next_if(push_checked(c, zxl_value_share(*v, 283)));
    }
    case F_INC_LOCAL:
    case F_DEC_LOCAL:
      return next_if(step_value(local_slot(c, n), family == F_DEC_LOCAL) == 0);
    case F_INC_ARG:
    case F_DEC_ARG:
      return next_if(step_value(arg_slot(c, n), family == F_DEC_ARG) == 0);
    default:
      return global_instruction(c, family, n);
  }
}

// PUSH_STR: the constant after its length, built in its slot when short. [stack moves]
general_next_t push_string(zxl_context_t *c)
{
  std::string_view bytes;
  if ( !string_constant(c, c->pc, &bytes) )
    interr(276);
  c->pc += 4 + uint32_t(bytes.size());
  if ( bytes.size() > ZXL_SHORT_STRING_MAX )
    return next_if(push_checked(c, zxl_string(bytes)));
  if ( c->stack.size() >= ZXL_MAX_VALUES )
    return failing(ZXL_TOO_DEEP);
  push_short_string(c, bytes);
  return general_next_t::next;
}

// REF_ARG, REF_LOCAL and REF_GLOBAL: the variable whose number is on the top becomes a REF to it (one it holds
// already is taken as it is).
general_next_t ref_instruction(zxl_context_t *c, uint8_t op)
{
  ZXL_NEED(1, 285);
  zxl_value_t *top = &c->stack.back();
  ZXL_CHECK(zxl_to_long(top));
  const int64_t k = top->i;
  zxl_value_t ref;
  if ( op == ZOP_REF_GLOBAL )
  {
    critical_section_guard_t guard(zxl_script_lock); // [calls out]: `top` stays good, nothing runs
    if ( k < 0 || k >= zxl_global_count() )
      interr(294);
    const zxl_value_t &target = zxl_global_at(int32_t(k))->value;
    ref = target.kind == ZK_REF ? target : zxl_global_ref(int32_t(k));
  }
  else
  {
    const int64_t pos = int64_t(op == ZOP_REF_ARG ? c->arg_base : c->locals_base) + k;
    if ( k < 0 || pos >= int64_t(c->stack.size()) )
      interr(292);
    const zxl_value_t &target = c->stack[size_t(pos)];
    ref = target.kind == ZK_REF ? target : zxl_slot_ref(c, int32_t(pos));
  }
  c->stack.back() = ref;
  return general_next_t::next;
}

// JMP, JMP_TRUE and JMP_FALSE by their operand (the conditional ones pop their condition).
general_next_t jump_instruction(zxl_context_t *c, uint8_t op)
{
  const int32_t offset = ZXL_OPERAND(int32_t);
  bool jump = true;
  if ( op != ZOP_JMP )
  {
    ZXL_NEED(1, 285);
    zxl_value_t *top = &c->stack.back();
    if ( top->kind != ZK_LONG && !zxl_truth(top) )
      return general_next_t::failure;
    jump = (top->i != 0) == (op == ZOP_JMP_TRUE);
    drop_to(c, c->stack.size() - 1);
  }
  if ( jump )
  {
    const int64_t target = int64_t(c->pc) + offset;
    if ( target < 0 || target >= int64_t(c->code_length) )
      interr(276);
    c->pc = uint32_t(target);
  }
  return general_next_t::next;
}

// CALL_VALUE: calls the FUNC on the top. [calls out] [stack moves]
general_next_t call_value(zxl_context_t *c, zxl_value_t *scratch)
{
  ZXL_NEED(1, 285);
  zxl_value_t *top = &c->stack.back();
  if ( zxl_value_deref(top, ZXL_DEREF_REPLACE) == nullptr )
    return general_next_t::failure;
  if ( top->kind != ZK_FUNC )
    return failing(1541);
  const int32_t target = top->func;
  drop_to(c, c->stack.size() - 1);
  return next_if(call_pushing(c, target, scratch));
}

// FUNC_REF: the name on the top becomes the FUNC of that name, or else the resolver's LONG for it.
general_next_t func_ref(zxl_context_t *c)
{
  ZXL_NEED(1, 285);
  zxl_value_t *top = &c->stack.back();
  ZXL_CHECK(zxl_to_string(top));
  const std::string text(zxl_string_view(*top));
  int32_t found;
  {
    critical_section_guard_t guard(zxl_script_lock); // [calls out]
    found = zxl_function_index(text.c_str());
  }
  if ( found != ZXL_NO_FUNCTION )
  {
    zxl_value_replace(&c->stack.back(), zxl_func(found));
    return general_next_t::next;
  }
  // [calls out] the resolver
  const int64_t answer = c->resolver.resolver != nullptr ? c->resolver.resolver->resolve(text.c_str()) : -1;
  if ( answer == -1 )
  {
    fail_text(88, text.c_str());
    return general_next_t::failure;
  }
  zxl_value_replace(&c->stack.back(), zxl_long(answer));
  return general_next_t::next;
}

// The constructor of class n (as NEW finds it) called with the values from the newest mark, whose first is the
// object; without one the mark goes and the object, which must be its only value, stays as the result. The
// refusal of other values names the constructor a call would have reached, "C.C". [calls out] [stack moves]
general_next_t construct_at_mark(zxl_context_t *c, uint16_t class_index, zxl_value_t *scratch)
{
  int32_t constructor = -1;
  {
    critical_section_guard_t guard(zxl_script_lock);
    constructor = zxl_find_constructor(zxl_class_at(class_index));
  }
  if ( constructor >= 0 )
    return next_if(call_pushing(c, constructor, scratch));
  if ( c->stack.size() - pop_mark(c) != 1 )
  {
    std::string name;
    {
      critical_section_guard_t guard(zxl_script_lock);
      name = zxl_class_at(class_index)->name.view();
    }
    fail_text(56, (name + "." + name).c_str());
    return general_next_t::failure;
  }
  return general_next_t::next;
}

// NEW: an object of the class goes in below the arguments, at the newest mark, and its constructor (when the
// class has one) is called with them. [calls out] [stack moves]
general_next_t new_instruction(zxl_context_t *c, zxl_value_t *scratch)
{
  const uint16_t class_index = ZXL_OPERAND(uint16_t);
  c->operand = class_index;
  zxl_object_t *object = zxl_object_new(class_index);
  if ( object->class_index != class_index )
  {
    zxl_object_release(object);
    set_error_arg_number(0, class_index);
    return failing(1535);
  }
  zxl_value_t held;
  held.kind = ZK_OBJECT;
  held.object = object;
  if ( !mark_within(c, c->stack.size()) )
  {
    zxl_value_release(held);
    interr(285);
  }
  insert_value(c, c->marks.back(), held);
  return construct_at_mark(c, class_index, scratch);
}

// CALL_CONSTRUCTOR: the object and the arguments are marked already (a derived constructor's call of its
// parent's); the constructor is looked up as the call runs, so one compiled after the call is found.
// [calls out] [stack moves]
general_next_t call_constructor_instruction(zxl_context_t *c, zxl_value_t *scratch)
{
  const uint16_t class_index = ZXL_OPERAND(uint16_t);
  c->operand = class_index;
  if ( class_index >= zxl_class_count() )
  {
    set_error_arg_number(0, class_index);
    return failing(1535);
  }
  return construct_at_mark(c, class_index, scratch);
}

// GET_ATTR on the object on the top: the attribute's value, or the getattr hook's answer, replaces it.
general_next_t get_attr(zxl_context_t *c, zxl_object_t *object, std::string_view member)
{
  if ( const zxl_value_t *attr = zxl_find_attr(object, member) )
  {
    zxl_value_replace(&c->stack.back(), zxl_value_share(*attr, 283));
    return general_next_t::next;
  }
  const int32_t class_index = object->class_index;
  const int32_t hook = class_hook(c, class_index, false); // [calls out]
  if ( hook < 0 )
  {
    fail_text(1538, member_text(class_index, member).c_str());
    return raise_on_top(c);
  }
  zxl_value_t value = zxl_long(0);
  // [calls out] [stack moves]: no pointer into the stack is held across the hook.
  if ( !nested_method_run(c, hook, object, member, nullptr, &value) )
  {
    zxl_value_clear(&value);
    return general_next_t::search;
  }
  // The nested run leaves the object where it was: the value replaces it.
  zxl_value_replace(&c->stack.back(), value);
  return general_next_t::next;
}

// SET_ATTR and SET_ATTR_POP on the object on the top over the value: the setattr hook, or else a copy into the
// attribute; the value stays on the top for SET_ATTR.
general_next_t set_attr(zxl_context_t *c, uint8_t op, zxl_object_t *object, std::string_view member)
{
  // The object leaves the stack but stays alive until the write is done.
  struct release_t
  {
    zxl_value_t v;
    ~release_t() { zxl_value_release(v); }
  } hold {c->stack.back()};
  c->stack.pop_back();
  const int32_t hook = class_hook(c, object->class_index, true); // [calls out]
  if ( hook >= 0 )
  {
    const zxl_value_t value = zxl_value_share(c->stack.back(), 283);
    // [calls out] [stack moves]: the value goes over as a share of its own.
    const bool ok = nested_method_run(c, hook, object, member, &value, nullptr);
    zxl_value_release(value);
    if ( !ok )
      return general_next_t::search;
  }
  else if ( zxl_value_copy(zxl_attr_slot(object, member), &c->stack.back()) != 0 )
  {
    return raise_on_top(c);
  }
  if ( op == ZOP_SET_ATTR_POP )
    drop_to(c, c->stack.size() - 1);
  return general_next_t::next;
}

// INC_ATTR and DEC_ATTR on the object on the top: the attribute steps, and its old value replaces the object.
// A member the object lacks is asked of the getattr hook, whose failure goes on; its answer has no slot to step.
general_next_t step_attr(zxl_context_t *c, bool decrement, zxl_object_t *object, std::string_view member)
{
  zxl_value_t *attr = zxl_find_attr(object, member);
  if ( attr == nullptr )
  {
    const int32_t class_index = object->class_index;
    const int32_t hook = class_hook(c, class_index, false); // [calls out]
    if ( hook < 0 )
    {
      fail_text(1538, member_text(class_index, member).c_str());
      return raise_on_top(c);
    }
    zxl_value_t value = zxl_long(0);
    // [calls out] [stack moves]: no pointer into the stack is held across the hook.
    const bool ok = nested_method_run(c, hook, object, member, nullptr, &value);
    zxl_value_clear(&value);
    if ( !ok )
      return general_next_t::search;
    fail(1534);
    return raise_on_top(c);
  }
  const zxl_value_t *current = zxl_value_deref(attr, 0);
  if ( current == nullptr )
    return raise_on_top(c);
  const zxl_value_t old = zxl_value_share(*current, 283);
  if ( step_value(attr, decrement) != 0 )
  {
    zxl_value_release(old);
    return raise_on_top(c);
  }
  zxl_value_replace(&c->stack.back(), old);
  return general_next_t::next;
}

// CALL_METHOD on the object on the top: a method of its class gets the object as its first argument (moved
// down to the newest mark); else the FUNC in the attribute, or the getattr hook's answer, is called with the
// arguments. [calls out] [stack moves]
general_next_t call_method(zxl_context_t *c, zxl_object_t *object, std::string_view member, zxl_value_t *scratch)
{
  const int32_t class_index = object->class_index;
  const int32_t method = class_method(c, class_index, member);
  if ( method >= 0 )
  {
    if ( !mark_within(c, c->stack.size() - 1) )
      interr(285);
    const zxl_value_t held = c->stack.back();
    c->stack.pop_back();
    insert_value(c, c->marks.back(), held);
    return next_if(call_pushing(c, method, scratch));
  }
  zxl_value_t callee = zxl_long(0);
  if ( const zxl_value_t *attr = zxl_find_attr(object, member) )
  {
    callee = zxl_value_share(*attr, 283);
  }
  else
  {
    const int32_t hook = class_hook(c, class_index, false);
    if ( hook < 0 )
    {
      fail_text(88, member_text(class_index, member).c_str());
      return general_next_t::failure;
    }
    if ( !nested_method_run(c, hook, object, member, nullptr, &callee) )
    {
      zxl_value_clear(&callee);
      return general_next_t::search;
    }
  }
  const zxl_value_t *target = zxl_value_deref(&callee, 0);
  const int32_t kind = target != nullptr ? target->kind : -1;
  const int32_t function = kind == ZK_FUNC ? target->func : 0;
  zxl_value_clear(&callee);
  if ( kind != ZK_FUNC )
  {
    if ( kind != -1 )
      fail(1541);
    return general_next_t::failure;
  }
  drop_to(c, c->stack.size() - 1);
  return next_if(call_pushing(c, function, scratch));
}

// The member instructions by the full rules: the name on the top (made a STRING) over an OBJECT. A failure in
// them (CALL_METHOD excepted) turns the top into the exception and searches at once.
general_next_t member_instruction(zxl_context_t *c, uint8_t op, zxl_value_t *scratch)
{
  ZXL_NEED(op == ZOP_SET_ATTR || op == ZOP_SET_ATTR_POP ? 3 : 2, 285);
  const bool raises = op != ZOP_CALL_METHOD;
  if ( zxl_to_string(&c->stack.back()) != 0 )
    return raises ? raise_on_top(c) : general_next_t::failure;
  // The name leaves the stack but lives, unchanged, until the instruction is done.
  struct held_name_t
  {
    zxl_value_t v;
    ~held_name_t() { zxl_value_release(v); }
  } name {c->stack.back()};
  c->stack.pop_back();
  const std::string_view member = zxl_string_view(name.v);
  if ( c->stack.back().kind != ZK_OBJECT )
  {
    fail(1532);
    return raises ? raise_on_top(c) : general_next_t::failure;
  }
  zxl_object_t *object = c->stack.back().object;
  switch ( op )
  {
    case ZOP_GET_ATTR:
      return get_attr(c, object, member);
    case ZOP_SET_ATTR:
    case ZOP_SET_ATTR_POP:
      return set_attr(c, op, object, member);
    case ZOP_INC_ATTR:
    case ZOP_DEC_ATTR:
      return step_attr(c, op == ZOP_DEC_ATTR, object, member);
    default:
      return call_method(c, object, member, scratch);
  }
}

// The bounds of an item (i, i) or a slice (i, j) from the stack values at `at` up, made LONGs; false when one
// cannot be.
bool range_bounds(zxl_context_t *c, size_t at, bool item, int64_t *i, int64_t *j)
{
  if ( zxl_to_long(&c->stack[at]) != 0 || (!item && zxl_to_long(&c->stack[at + 1]) != 0) )
    return false;
  *i = c->stack[at].i;
  *j = item ? *i : c->stack[at + 1].i;
  return true;
}

// GET_ITEM (x, i) and GET_SLICE (x, i, j): the item or slice of x replaces the operands.
general_next_t get_range(zxl_context_t *c, uint8_t op)
{
  const bool item = op == ZOP_GET_ITEM;
  const size_t taken = item ? 2 : 3;
  ZXL_NEED(taken, item ? 297 : 295);
  const size_t x = c->stack.size() - taken;
  int64_t i = 0, j = 0;
  if ( !range_bounds(c, x + 1, item, &i, &j) )
    return general_next_t::failure;
  zxl_value_t value = zxl_long(0);
  if ( zxl_get_range(&value, &c->stack[x], i, j, item) != 0 )
  {
    zxl_value_clear(&value);
    return general_next_t::failure;
  }
  drop_to(c, x + 1);
  zxl_value_replace(&c->stack[x], value);
  return general_next_t::next;
}

// SET_ITEM (v, x, i) and SET_SLICE (v, x, i, j): v is written into x, and what x then holds replaces the
// operands.
general_next_t set_range(zxl_context_t *c, uint8_t op)
{
  const bool item = op == ZOP_SET_ITEM;
  const size_t taken = item ? 3 : 4;
  ZXL_NEED(taken, item ? 298 : 296);
  const size_t v = c->stack.size() - taken;
  int64_t i = 0, j = 0;
  if ( !range_bounds(c, v + 2, item, &i, &j) )
    return general_next_t::failure;
  ZXL_CHECK(zxl_set_range(&c->stack[v + 1], i, j, &c->stack[v], item));
  const zxl_value_t *written = zxl_value_deref(&c->stack[v + 1], 0);
  if ( written == nullptr )
    return general_next_t::failure;
  const zxl_value_t value = zxl_value_share(*written, 283);
  drop_to(c, v + 1);
  zxl_value_replace(&c->stack[v], value);
  return general_next_t::next;
}

// The general decoder: runs the instruction `op` (pc is past its opcode) by the full rules. Every instruction
// the fast handlers of the loop do not complete comes here; kept out of the loop, so that the loop's own
// registers are not spent on it.
[[gnu::noinline]] general_next_t general_instruction(zxl_context_t *c, uint8_t op, zxl_value_t *scratch)
{
  uint32_t n = 0;
  if ( const family_t family = decode_family(c, op, &n); family != F_NONE )
    return variable_instruction(c, family, n, scratch);
  if ( op >= ZOP_PUSH_SMALL && op < ZOP_PUSH_SMALL + 16 )
    return push_long_checked(c, op - ZOP_PUSH_SMALL);

  switch ( op )
  {
    case ZOP_PUSH_INT8:
      return push_long_checked(c, ZXL_OPERAND(int8_t));
    case ZOP_PUSH_INT16:
      return push_long_checked(c, ZXL_OPERAND(int16_t));
    case ZOP_PUSH_INT32:
      return push_long_checked(c, ZXL_OPERAND(int32_t));
    case ZOP_PUSH_INT64:
      // The host word is 8 bytes, so the constant is a LONG.
      return push_long_checked(c, ZXL_OPERAND(int64_t));
    case ZOP_PUSH_FLOAT:
      return next_if(push_checked(c, zxl_float(ZXL_OPERAND(xfloat_t))));
    case ZOP_PUSH_STR:
      return push_string(c);
    case ZOP_DROP_B:
    case ZOP_DROP_W:
    {
      const uint32_t count = op == ZOP_DROP_B ? ZXL_OPERAND(uint8_t) : ZXL_OPERAND(uint16_t);
      ZXL_NEED(count, 285);
      drop_to(c, c->stack.size() - count);
      return general_next_t::next;
    }
    case ZOP_RESERVE:
    {
      const uint16_t count = ZXL_OPERAND(uint16_t);
      if ( c->stack.size() + count > ZXL_MAX_VALUES )
        return failing(ZXL_TOO_DEEP);
      c->stack.resize(c->stack.size() + count, zxl_long(0));
      return general_next_t::next;
    }
    case ZOP_NOP:
      return general_next_t::next;
    case ZOP_DUP:
    {
      ZXL_NEED(1, 285);
      const zxl_value_t *v = zxl_value_deref(&c->stack.back(), 0);
      if ( v == nullptr )
        return general_next_t::failure;
      // [stack moves] after the share is made: `v` is not read again.
      return next_if(push_checked(c, zxl_value_share(*v, 283)));
    }
    case ZOP_REF_ARG:
    case ZOP_REF_LOCAL:
    case ZOP_REF_GLOBAL:
      return ref_instruction(c, op);
    case ZOP_JMP:
    case ZOP_JMP_TRUE:
    case ZOP_JMP_FALSE:
      return jump_instruction(c, op);
    case ZOP_THROW:
      ZXL_NEED(1, 285);
      qerrno_set(ZXL_THROWN);
      zxl_add_position(c, &c->stack.back());
      return general_next_t::search;
    case ZOP_CALL_VALUE:
      return call_value(c, scratch);
    case ZOP_FUNC_REF:
      return func_ref(c);
    case ZOP_NEW:
      return new_instruction(c, scratch);
    case ZOP_CALL_CONSTRUCTOR:
      return call_constructor_instruction(c, scratch);
    case ZOP_CLONE:
      ZXL_NEED(1, 285);
      zxl_object_clone(&c->stack.back());
      return general_next_t::next;
    case ZOP_GET_ATTR:
    case ZOP_SET_ATTR:
    case ZOP_SET_ATTR_POP:
    case ZOP_INC_ATTR:
    case ZOP_DEC_ATTR:
    case ZOP_CALL_METHOD:
      return member_instruction(c, op, scratch);
    case ZOP_GET_ITEM:
    case ZOP_GET_SLICE:
      return get_range(c, op);
    case ZOP_SET_ITEM:
    case ZOP_SET_SLICE:
      return set_range(c, op);
    default:
      break;
  }

  const int arity = zxl_operator_arity(op);
  if ( arity == 0 )
    interr(299);
  ZXL_NEED(size_t(arity), 285);
  ZXL_CHECK(zxl_eval_operator(&c->stack, op)); // [calls out]
  return general_next_t::next;
}

// ---- exceptions ----

// What the search for a handler of the exception on the top ends in.
enum class caught_t
{
  caught,   // a handler of a frame above the run's entry took it: the run goes on there
  failed,   // storing it into the handler's variable failed: a new exception replaces it
  uncaught, // no frame above the entry has one: the run ends with it on the top
};

// Searches the frames of the run (above `entry`) for a handler of the exception on the top, returning from
// each frame that has none. A cancelled run is caught by no handler. With `in_catch` the exception arose
// storing a caught one at the start of a catch block (pc): only handlers around that block may take it, not
// the one whose variable could not be written, which would fail the same way for ever. [calls out]
// [stack moves]
caught_t catch_exception(zxl_context_t *c, size_t entry, bool in_catch)
{
  for ( ;; )
  {
    zxl_handler_t handler;
    const uint32_t offset = in_catch ? c->pc : c->pc - 1;
    if ( !*c->cancelled && c->frames.size() > entry && c->function != nullptr && (in_catch || c->pc > 0)
         && zxl_find_handler(*c->function, offset, &handler) )
    {
      if ( handler.end >= c->code_length )
        interr(276);
      c->pc = handler.end;
      zxl_value_t *slot = nullptr;
      switch ( handler.slot_kind )
      {
        case ZXL_SLOT_LOCAL:
          slot = local_slot(c, handler.slot_index);
          break;
        case ZXL_SLOT_ARG:
          slot = arg_slot(c, handler.slot_index);
          break;
        case ZXL_SLOT_GLOBAL:
          break;
        default:
          interr(300);
      }
      int code;
      if ( slot != nullptr )
      {
        code = pop_into(c, slot);
      }
      else
      {
        critical_section_guard_t guard(zxl_script_lock);
        code = pop_into(c, &zxl_global_at(int32_t(handler.slot_index))->value);
      }
      return code != 0 ? caught_t::failed : caught_t::caught;
    }
    if ( c->frames.size() <= entry )
      return caught_t::uncaught;
    if ( zxl_return(c) != 0 )
      interr(301);
    in_catch = false;
    if ( c->frames.size() <= entry )
      return caught_t::uncaught;
  }
}

// ---- the loop ----

// The interpreter loop of zxl_run, made twice: the run that polls and the one that never does need no test
// of the flag, nor a register for it, on every instruction.
template <bool polls>
bool run_loop(zxl_context_t *c, zxl_value_t *result, const char *name, int32_t index)
{
  // The run's scratch value: a native's result, or the exception being raised.
  struct scratch_t
  {
    zxl_value_t v = zxl_long(0);
    ~scratch_t() { zxl_value_clear(&v); }
  } scratch;
  struct cancel_scope_t
  {
    bool *saved = zxl_active_cancel();
    uint64_t *saved_budget = zxl_active_budget();
    ~cancel_scope_t()
    {
      zxl_active_cancel() = saved;
      zxl_active_budget() = saved_budget;
    }
  } cancel_scope;
  if ( polls )
  {
    zxl_active_cancel() = c->cancelled;
    zxl_active_budget() = c->budget;
  }
  // The run's cancellation flag (a destructor run started under it may set it; the context keeps pointing to
  // the same flag), and the budget of an unattended run, which the destructors it starts share.
  const bool *const cancel = c->cancelled;
  uint64_t *const budget = c->budget;

  const size_t entry = c->frames.size();
  // Set while the exception to search for arose storing a caught one into its catch variable.
  bool store_failed = false;
  // The interpreter's registers (see ZXL_RELOAD).
  const zxl_step_t *cur = nullptr; // the step of the instruction being run
  uint32_t pc = 0;
  const zxl_step_t *steps = nullptr;
  uint32_t wait = 0;
  int32_t a = index;
  if ( name != nullptr )
  {
    critical_section_guard_t guard(zxl_script_lock);
    a = zxl_function_index(name);
    if ( a == ZXL_NO_FUNCTION )
    {
      fail_text(88, name);
      goto failure;
    }
  }
  {
    bool native_done = false;
    // [calls out] [stack moves]
    if ( call_index(c, a, &scratch.v, &native_done) != 0 )
      goto failure;
    if ( native_done )
    {
      if ( result != nullptr )
        (void)zxl_value_move(result, &scratch.v);
      return true;
    }
  }

  // Handlers by step entry (zxl_step_t): single instructions by opcode, fused steps by form (labels as
  // values); everything else goes to the general decoder.
  void *dispatch[ZXL_STEP_ENTRY_COUNT];
  for ( void *&target : dispatch )
    target = &&generic;
  dispatch[ZXL_STEP_ENTRY_BASE + ZXL_STEP_OPERATION] = &&fuse_operation;
  dispatch[ZXL_STEP_ENTRY_BASE + ZXL_STEP_BRANCH] = &&fuse_branch;
  dispatch[ZXL_STEP_ENTRY_BASE + ZXL_STEP_ASSIGN] = &&fuse_assign;
  dispatch[ZXL_STEP_ENTRY_BASE + ZXL_STEP_STEP] = &&fuse_step;
  dispatch[ZXL_STEP_ENTRY_BASE + ZXL_STEP_MEMBER] = &&fuse_member;
  dispatch[ZXL_STEP_ENTRY_BASE + ZXL_STEP_CALL_ONE] = &&op_mark;
  dispatch[ZXL_STEP_ENTRY_BASE + ZXL_STEP_JUMP] = &&op_jump;
  dispatch[ZXL_STEP_ENTRY_BASE + ZXL_STEP_RESERVE] = &&op_reserve;
  dispatch[ZXL_STEP_ENTRY_END] = &&op_end;
  for ( int k = 0; k < 16; ++k )
  {
    dispatch[ZOP_PUSH_LOCAL_S + k] = &&op_push_variable;
    dispatch[ZOP_PUSH_ARG_S + k] = &&op_push_variable;
    dispatch[ZOP_POP_LOCAL_S + k] = &&op_pop_local;
    dispatch[ZOP_PUSH_SMALL + k] = &&op_push_small;
  }
  dispatch[ZOP_INC_LOCAL_B] = dispatch[ZOP_DEC_LOCAL_B] = &&op_step_local;
  for ( int k = 0; k < 16; ++k )
    dispatch[ZOP_CALL_FUNC_S + k] = &&op_call_func;
  dispatch[ZOP_CALL_FUNC_B] = dispatch[ZOP_CALL_FUNC_W] = &&op_call_func;
  dispatch[ZOP_POP] = &&op_pop;
  dispatch[ZOP_GET_ATTR] = &&op_get_attr;
  dispatch[ZOP_SET_ATTR_POP] = &&op_set_attr_pop;
  dispatch[ZOP_CALL_METHOD] = &&op_call_method;
  dispatch[ZOP_PUSH_STR] = &&op_push_str;
  dispatch[ZOP_MARK] = dispatch[ZOP_MARK_BELOW] = &&op_mark;
  dispatch[ZOP_RET] = &&op_ret;
  for ( int binary :
        {ZOP_ADD, ZOP_SUB, ZOP_MUL, ZOP_BOR, ZOP_BAND, ZOP_BXOR, ZOP_EQ, ZOP_NE, ZOP_LE, ZOP_GE, ZOP_LT, ZOP_GT} )
    dispatch[binary] = &&op_long_binary;

// The fast handlers keep the program counter, the decoded code and the wait count in locals. Every change of pc is
// also stored in the context at once (a store costs nothing on the chain from one instruction to the next, a
// load of what was just stored does), so the context is always current for failures, calls and nested runs.
// The wait count goes back to the context (ZXL_SYNC) wherever the fast handlers hand over: to the general
// decoder, a call or return, the loop head, a failure or a cancel; after a call or return the locals are
// read back from it.
#define ZXL_RELOAD()                                                                                                   \
  do                                                                                                                   \
  {                                                                                                                    \
    pc = c->pc;                                                                                                        \
    steps = c->steps;                                                                                                  \
    wait = c->wait_counter;                                                                                            \
  } while ( 0 )
#define ZXL_SYNC() (c->wait_counter = wait)
// Fetches the step at pc, counts it for the wait box and jumps to its handler (which reads its opcode from
// the step). [calls out] every 100 instructions, to show the wait box.
#define ZXL_DISPATCH()                                                                                                 \
  do                                                                                                                   \
  {                                                                                                                    \
    cur = &steps[pc];                                                                                                  \
    ++pc;                                                                                                              \
    c->pc = pc;                                                                                                        \
    if ( ++wait > 100 )                                                                                                \
    {                                                                                                                  \
      count_wait(c);                                                                                                   \
      wait = 0;                                                                                                        \
    }                                                                                                                  \
    goto *dispatch[cur->entry];                                                                                        \
  } while ( 0 )
// Counts the instructions after the first of a fused run for the wait box. [calls out] as ZXL_DISPATCH does.
#define ZXL_COUNT(extra)                                                                                               \
  do                                                                                                                   \
  {                                                                                                                    \
    if ( (wait += (extra)) > 100 )                                                                                     \
    {                                                                                                                  \
      count_wait(c);                                                                                                   \
      wait = 0;                                                                                                        \
    }                                                                                                                  \
  } while ( 0 )
// Polls (in a polling run), then dispatches the next instruction. The fast handlers end with this rather than
// `continue`, so each has a dispatch jump of its own (far better predicted than one shared jump). A pc at the
// end of the code dispatches to the end's step, which fails it. [calls out] for the poll.
#define ZXL_NEXT()                                                                                                     \
  do                                                                                                                   \
  {                                                                                                                    \
    if ( polls && poll_cancels(cancel, budget) )                                                                       \
    {                                                                                                                  \
      ZXL_SYNC();                                                                                                      \
      goto cancelled;                                                                                                  \
    }                                                                                                                  \
    ZXL_DISPATCH();                                                                                                    \
  } while ( 0 )

// Calls index `target` from a fast handler (call_pushing), then goes on in what runs next. [calls out]
// [stack moves]: the locals are read back from the context after it.
#define ZXL_FAST_CALL(target)                                                                                          \
  do                                                                                                                   \
  {                                                                                                                    \
    ZXL_SYNC();                                                                                                        \
    if ( !call_pushing(c, (target), &scratch.v) )                                                                      \
      goto failure;                                                                                                    \
    ZXL_RELOAD();                                                                                                      \
    ZXL_NEXT();                                                                                                        \
  } while ( 0 )

  for ( ;; )
  {
    if ( polls && poll_cancels(cancel, budget) )
      goto cancelled;
    if ( c->pc >= c->code_length )
      interr(276);
    {
      ZXL_RELOAD();
      // The commonest instructions go straight to a handler of their own. A handler for plain values either
      // completes its instruction or leaves everything as it found it for the general decoder below, so
      // every instruction is polled and counted once and fails where and as the general path fails.
      ZXL_DISPATCH();

    // Common sequences run as one step, as decoded from the code (zxl_step_t), each from a handler of its own:
    // "PUSH a; PUSH b; operator" on LONGs with the result pushed, branched on or popped into a local,
    // "PUSH a; INC/DEC_LOCAL x; POP" on LONGs, "PUSH x; PUSH_STR name; member instruction" on an object and
    // "MARK; PUSH a; PUSH b; operator; CALL_FUNC_S f". Each instruction in them is still polled and counted; a
    // cancel between them leaves the stack and pc as the single steps would. Anything out of the ordinary runs
    // step by step, from the handler of the first instruction.
    fuse_operation:
    fuse_branch:
    fuse_assign:
    {
      const zxl_step_t &step = *cur;
      zxl_value_t *const data = c->stack.data();
      const size_t depth = c->stack.size();
      const uint32_t locals_base = c->locals_base, arg_base = c->arg_base;
      const uint8_t op = cur->opcode;
      const size_t first = size_t(op < ZOP_PUSH_ARG_S ? locals_base : arg_base) + (op & 15u);
      int64_t right = 0;
      if ( first >= depth || data[first].kind != ZK_LONG || depth + 2 >= ZXL_MAX_VALUES
           || !long_operand(step.second, data, depth, locals_base, arg_base, &right) )
        goto op_push_variable;
      const int64_t left = data[first].i;
      int64_t value = 0;
      (void)long_binary(step.op, left, right, &value);
      uint32_t operand = step.second < ZOP_PUSH_SMALL ? step.second & 15u : op & 15u;
      uint32_t count = 3;
      uint32_t target = pc + 2;
      zxl_value_t *into = nullptr;
      if ( step.form == ZXL_STEP_BRANCH )
      {
        const uint32_t to = value != 0 ? step.x : step.y;
        if ( to != ZXL_STEP_NO_TARGET )
        {
          target = to;
          count = 4;
        }
      }
      else if ( step.form == ZXL_STEP_ASSIGN )
      {
        const size_t position = size_t(locals_base) + step.x;
        if ( position < depth && data[position].kind != ZK_REF )
        {
          into = &data[position];
          operand = step.x;
          target = pc + 3;
          count = 4;
        }
      }
      if ( polls )
      {
        if ( const uint32_t done = extra_polls(cancel, budget, count) ) // [calls out]
        {
          push_partial_operation(c, done, left, right, value); // [stack moves]: `data` and `into` are done with
          c->pc = pc - 1 + done;
          ZXL_SYNC();
          goto cancelled;
        }
      }
      c->operand = operand;
      if ( into != nullptr )
        set_long(into, value); // [calls out]: what the variable held is released
      else if ( count == 3 )
        push_long(c, value); // [stack moves]: last use of `data`
      pc = target;
      c->pc = pc;
      ZXL_COUNT(count - 1);
      ZXL_NEXT();
    }
    fuse_step:
    {
      const zxl_step_t &step = *cur;
      zxl_value_t *const data = c->stack.data();
      const size_t depth = c->stack.size();
      const uint8_t op = cur->opcode;
      const size_t first = size_t(op < ZOP_PUSH_ARG_S ? c->locals_base : c->arg_base) + (op & 15u);
      const size_t position = size_t(c->locals_base) + step.x;
      if ( first >= depth || data[first].kind != ZK_LONG || position >= depth || data[position].kind != ZK_LONG
           || depth + 2 >= ZXL_MAX_VALUES )
        goto op_push_variable;
      const int64_t left = data[first].i;
      zxl_value_t *stepped = &data[position];
      const uint32_t count = step.third != 0 ? 4 : 3;
      // [calls out]: the polls run no script, so `stepped` stays good across them.
      const uint32_t done = polls ? extra_polls(cancel, budget, count) : 0;
      if ( done != 1 )
        stepped->i = stepped_long(stepped->i, step.op == ZOP_DEC_LOCAL_B);
      if ( done != 0 )
      {
        // Cancelled before the POP the value is still pushed; before the jump it is gone.
        if ( done != 3 )
          push_long(c, left); // [stack moves]: last use of the stack's pointers
        c->pc = done == 1 ? pc : done == 2 ? pc + 2 : pc + 3;
        ZXL_SYNC();
        goto cancelled;
      }
      c->operand = step.x;
      pc = step.third != 0 ? step.y : pc + 3;
      c->pc = pc;
      ZXL_COUNT(count - 1);
      ZXL_NEXT();
    }
    fuse_member:
    {
      // "PUSH x; PUSH_STR name; GET_ATTR | SET_ATTR_POP | CALL_METHOD" on an object variable reaches the
      // member without pushing the object and its name. Hooks and missing members run step by step.
      const zxl_step_t &step = *cur;
      const uint8_t op = cur->opcode;
      const uint32_t k = op & 15u;
      const size_t depth = c->stack.size();
      const size_t first = size_t(op < ZOP_PUSH_ARG_S ? c->locals_base : c->arg_base) + k;
      if ( first >= depth || depth + 2 >= ZXL_MAX_VALUES )
        goto op_push_variable;
      zxl_value_t *slot = &c->stack[first];
      if ( slot->kind != ZK_OBJECT )
        goto op_push_variable;
      const std::string_view name(reinterpret_cast<const char *>(c->code + pc + 5), step.x);
      const uint32_t member_pc = step.y;
      const uint8_t member_op = step.op;
      zxl_object_t *object = slot->object;
      const zxl_value_t *attr = nullptr;
      zxl_value_t *target = nullptr;
      int32_t method = -1;
      bool fuse = false;
      if ( member_op == ZOP_GET_ATTR )
      {
        attr = plain_attr(object, name);
        fuse = attr != nullptr;
      }
      else if ( member_op == ZOP_SET_ATTR_POP )
      {
        const int32_t class_index = object->class_index;
        // [calls out] for the script lock only: `slot` stays good.
        if ( depth >= size_t(c->arg_base) + 1 && zxl_kind_valid(c->stack.back().kind)
             && site_lookup(c, cur, class_index, [&] { return class_hook(c, class_index, true); }) < 0 )
        {
          target = zxl_find_attr(object, name);
          fuse = target == nullptr || target->kind != ZK_REF;
        }
      }
      else if ( mark_within(c, depth) )
      {
        const int32_t class_index = object->class_index;
        // [calls out] for the script lock only: `slot` stays good.
        method = site_lookup(c, cur, class_index, [&] { return class_method(c, class_index, name); });
        fuse = method >= 0;
      }
      if ( !fuse )
        goto op_push_variable;
      if ( polls )
      {
        if ( const uint32_t done = extra_polls<3>(cancel, budget) ) // [calls out]: no script runs, `slot` stays good
        {
          // [stack moves]: the share is made before the push; `slot` is not read again.
          c->stack.push_back(zxl_value_share_owned(*slot));
          if ( done == 2 )
            c->stack.push_back(zxl_string(name));
          c->pc = done == 1 ? pc : member_pc;
          ZXL_SYNC();
          goto cancelled;
        }
      }
      c->operand = k;
      pc = member_pc + 1;
      c->pc = pc;
      ZXL_COUNT(2);
      if ( member_op == ZOP_GET_ATTR )
      {
        c->stack.push_back(shared_plain(*attr)); // [stack moves]: `attr` is in the object, not the stack
        ZXL_NEXT();
      }
      if ( member_op == ZOP_SET_ATTR_POP )
      {
        if ( target == nullptr )
          target = zxl_attr_slot(object, name);
        // A plain destination and a valid value: the copy is a share, without the REF rules. [calls out]: what
        // the attribute held is released.
        zxl_value_replace(target, zxl_value_share(c->stack.back(), 283));
        drop_to(c, depth - 1);
        ZXL_NEXT();
      }
      // [stack moves]: the share is made before the insertion; `slot` is not read again.
      insert_value(c, c->marks.back(), zxl_value_share_owned(*slot));
      ZXL_FAST_CALL(method);
    }
    op_push_variable:
    {
      const uint8_t op = cur->opcode;
      const uint32_t k = op & 15u;
      zxl_value_t *slot = op < ZOP_PUSH_ARG_S ? local_slot(c, k) : arg_slot(c, k);
      if ( slot->kind == ZK_REF || !zxl_kind_valid(slot->kind) || c->stack.size() >= ZXL_MAX_VALUES )
        goto generic;
      c->operand = k;
      // [stack moves]: the share is made before the push; `slot` is not read again.
      c->stack.push_back(shared_plain(*slot));
      ZXL_NEXT();
    }
    op_pop_local:
    {
      // A plain value into a plain variable moves without the REF rules (see pop_into).
      const size_t depth = c->stack.size();
      const uint64_t position = uint64_t(c->locals_base) + (cur->opcode & 15u);
      if ( depth < size_t(c->arg_base) + 1 || position + 1 >= depth )
        goto generic;
      zxl_value_t *slot = &c->stack[size_t(position)];
      const zxl_value_t taken = c->stack[depth - 1];
      if ( !moves_plain(*slot, taken) )
        goto generic;
      c->operand = cur->opcode & 15u;
      c->stack.pop_back();
      zxl_value_replace(slot, taken); // [calls out]: what the variable held is released
      ZXL_NEXT();
    }
    op_push_str:
    {
      // A short constant is built in its new slot. The checks are string_constant's, written out: calling it
      // here moved the loop's code enough to slow the loop benchmark by a tenth.
      if ( uint64_t(pc) + 4 > c->code_length )
        goto generic;
      uint32_t length;
      std::memcpy(&length, c->code + pc, 4);
      if ( length > ZXL_SHORT_STRING_MAX || uint64_t(pc) + 4 + length > c->code_length
           || c->stack.size() >= ZXL_MAX_VALUES )
        goto generic;
      push_short_string(c, std::string_view(reinterpret_cast<const char *>(c->code + pc + 4), length));
      pc += 4 + length;
      c->pc = pc;
      ZXL_NEXT();
    }
    op_push_small:
      if ( c->stack.size() >= ZXL_MAX_VALUES )
        goto generic;
      push_long(c, cur->opcode - ZOP_PUSH_SMALL);
      ZXL_NEXT();
    op_step_local:
    {
      if ( pc >= c->code_length )
        goto generic;
      const uint32_t k = c->code[pc];
      zxl_value_t *slot = local_slot(c, k);
      if ( slot->kind != ZK_LONG )
        goto generic;
      c->pc = ++pc;
      c->operand = k;
      slot->i = stepped_long(slot->i, cur->opcode == ZOP_DEC_LOCAL_B);
      ZXL_NEXT();
    }
    op_jump:
    {
      // Only a decoded jump comes here (its targets are settled); one cut short goes to the general decoder.
      const zxl_step_t &step = *cur;
      bool jump = true;
      if ( cur->opcode != ZOP_JMP )
      {
        if ( c->stack.size() < size_t(c->arg_base) + 1 || c->stack.back().kind != ZK_LONG )
          goto generic;
        jump = (c->stack.back().i != 0) == (cur->opcode == ZOP_JMP_TRUE);
      }
      const uint32_t target = jump ? step.x : step.y;
      if ( target == ZXL_STEP_NO_TARGET )
        goto generic;
      if ( cur->opcode != ZOP_JMP )
        c->stack.pop_back();
      pc = uint32_t(target);
      c->pc = pc;
      ZXL_NEXT();
    }
    op_long_binary:
    {
      // Two LONGs need no unification.
      if ( c->stack.size() < size_t(c->arg_base) + 2 )
        goto generic;
      zxl_value_t &left = c->stack[c->stack.size() - 2];
      const zxl_value_t &right = c->stack.back();
      if ( cur->opcode == ZOP_ADD && left.kind == ZK_STRING && right.kind == ZK_STRING
           && size_t(left.str_len) + right.str_len <= ZXL_SHORT_STRING_MAX )
      {
        // Two short strings whose concatenation is short too: the right one's bytes join the left in place
        // (a heap string's length mark alone passes the bound).
        char *bytes = reinterpret_cast<char *>(&left) + 2;
        std::memcpy(bytes + left.str_len, reinterpret_cast<const char *>(&right) + 2, right.str_len);
        left.str_len = uint8_t(left.str_len + right.str_len);
        bytes[left.str_len] = '\0';
        c->stack.pop_back();
        ZXL_NEXT();
      }
      if ( left.kind != ZK_LONG || right.kind != ZK_LONG )
        goto generic;
      (void)long_binary(cur->opcode, left.i, right.i, &left.i);
      c->stack.pop_back();
      ZXL_NEXT();
    }
    op_call_func:
    {
      const uint8_t op = cur->opcode;
      const uint32_t n = op < 128 ? op & 15u : op == ZOP_CALL_FUNC_B ? ZXL_OPERAND(uint8_t) : ZXL_OPERAND(uint16_t);
      ZXL_FAST_CALL(int32_t(n));
    }
    op_pop:
      ZXL_NEED(1, 285);
      drop_to(c, c->stack.size() - 1); // [calls out]: the value is released
      ZXL_NEXT();
    op_mark:
      if ( cur->opcode == ZOP_MARK_BELOW )
        ZXL_NEED(1, 285);
      if ( c->marks.size() >= ZXL_MAX_MARKS )
      {
        fail(ZXL_TOO_DEEP);
        ZXL_SYNC();
        goto failure;
      }
      c->marks.push_back(uint32_t(c->stack.size() - (cur->opcode == ZOP_MARK_BELOW ? 1 : 0)));
      // "MARK; PUSH a; PUSH b; operator; CALL_FUNC_S f", a call with one computed argument, runs as one step
      // up to the call, with the polls, counts and cancel states of the single steps.
      if ( cur->form == ZXL_STEP_CALL_ONE && c->stack.size() + 2 < ZXL_MAX_VALUES )
      {
        const zxl_step_t &step = *cur;
        const zxl_value_t *const data = c->stack.data();
        const size_t depth = c->stack.size();
        int64_t left = 0, right = 0, value = 0;
        if ( long_operand(step.second, data, depth, c->locals_base, c->arg_base, &left)
             && long_operand(step.third, data, depth, c->locals_base, c->arg_base, &right) )
        {
          (void)long_binary(step.op, left, right, &value);
          const uint32_t operand = step.third < ZOP_PUSH_SMALL    ? step.third & 15u
                                   : step.second < ZOP_PUSH_SMALL ? step.second & 15u
                                                                  : c->operand;
          if ( polls )
          {
            if ( const uint32_t done = extra_polls<5>(cancel, budget) ) // [calls out]
            {
              push_partial_operation(c, done - 1, left, right, value); // [stack moves]: `data` is done with
              c->pc = pc - 1 + done;
              ZXL_SYNC();
              goto cancelled;
            }
          }
          c->operand = operand;
          push_long(c, value); // [stack moves]: `data` is done with
          pc += 4;
          c->pc = pc;
          ZXL_COUNT(4);
          ZXL_FAST_CALL(int32_t(step.x));
        }
      }
      ZXL_NEXT();
    op_ret:
      ZXL_SYNC();
      // [calls out] [stack moves]: the frame's values are released; the locals are read back after it.
      if ( return_from(c) != 0 )
        goto failure;
      if ( c->frames.size() > entry )
      {
        ZXL_RELOAD();
        ZXL_NEXT();
      }
      if ( result != nullptr )
        (void)pop_into(c, result);
      else
        drop_to(c, c->stack.size() - 1);
      return true;

    op_reserve:
    {
      // Only a decoded RESERVE comes here (its count inside the code); one cut short goes to the general decoder.
      const uint32_t count = cur->x;
      if ( c->stack.size() + count > ZXL_MAX_VALUES )
        goto generic;
      c->stack.resize(c->stack.size() + count); // [stack moves]
      pc += 2;
      c->pc = pc;
      ZXL_NEXT();
    }
    // The member instructions on an object with a STRING name and no hook in the way; the rest (conversions,
    // hooks, failures) is the general decoder's.
    op_get_attr:
    {
      zxl_value_t *top = name_over_object(c, 2);
      if ( top == nullptr )
        goto generic;
      zxl_value_t *object = top - 1;
      const zxl_value_t *attr = plain_attr(object->object, zxl_string_view(*top));
      if ( attr == nullptr )
        goto generic;
      const zxl_value_t name = held_name(*top);
      c->stack.pop_back();
      // [calls out]: the object is released after the share is in its slot; `object` is not read again.
      zxl_value_replace(object, shared_plain(*attr));
      zxl_value_release(name);
      ZXL_NEXT();
    }
    op_set_attr_pop:
    {
      zxl_value_t *top = name_over_object(c, 3);
      // [calls out] for the script lock only: `top` stays good.
      if ( top == nullptr || !zxl_kind_valid(top[-2].kind) || class_hook(c, top[-1].object->class_index, true) >= 0 )
        goto generic;
      zxl_value_t *object = top - 1;
      const size_t depth = c->stack.size();
      const std::string_view member = zxl_string_view(*top);
      zxl_value_t *attr = zxl_find_attr(object->object, member);
      if ( attr == nullptr )
        attr = zxl_attr_slot(object->object, member);
      else if ( attr->kind == ZK_REF )
        goto generic;
      // As the general path: name and object leave the stack (held until the write is done), the value is
      // copied in and dropped.
      const zxl_value_t name = held_name(*top);
      const zxl_value_t held = *object;
      c->stack.truncate(depth - 2);
      // [calls out]: releases run destructors; the stack's pointers are done with.
      const int status = zxl_value_copy(attr, &c->stack.back());
      if ( status == 0 )
        drop_to(c, depth - 3);
      else
        zxl_raise_current(c);
      zxl_value_release(held);
      zxl_value_release(name);
      if ( status != 0 )
      {
        ZXL_SYNC();
        goto search;
      }
      ZXL_NEXT();
    }
    op_call_method:
    {
      zxl_value_t *top = name_over_object(c, 2);
      const size_t depth = c->stack.size();
      if ( top == nullptr || !mark_within(c, depth - 2) )
        goto generic;
      zxl_value_t *object = top - 1;
      // [calls out] for the script lock only: `top` and `object` stay good.
      const int32_t method = class_method(c, object->object->class_index, zxl_string_view(*top));
      if ( method < 0 )
        goto generic;
      // The object moves down to the mark: it is the method's first argument.
      const zxl_value_t name = held_name(*top);
      const zxl_value_t held = *object;
      c->stack.truncate(depth - 2);
      zxl_value_release(name);
      insert_value(c, c->marks.back(), held); // [stack moves]: `held` is a copy
      ZXL_FAST_CALL(method);
    }

    op_end:
      // Past the last instruction without a return, after its poll, as the loop head fails it.
      c->pc = --pc;
      ZXL_SYNC();
      interr(276);

    generic:
      ZXL_SYNC();
      // [calls out] [stack moves]: the loop head reads the locals back from the context.
      switch ( general_instruction(c, cur->opcode, &scratch.v) )
      {
        case general_next_t::failure:
          goto failure;
        case general_next_t::search:
          goto search;
        case general_next_t::next:
          break;
      }
      continue;
    }

  cancelled:
    *c->cancelled = true;
    fail(budget != nullptr && *budget == 0 ? ZXL_UNATTENDED_LIMIT : 1487);
  failure:
    if ( qerrno_get() != ZXL_THROWN )
      zxl_make_exception(&scratch.v);
    c->stack.push_back(std::exchange(scratch.v, zxl_long(0)));
    zxl_add_position(c, &c->stack.back());
  search:
    switch ( catch_exception(c, entry, std::exchange(store_failed, false)) )
    {
      case caught_t::caught:
        break;
      case caught_t::failed:
        store_failed = true;
        goto failure;
      case caught_t::uncaught:
        return false;
    }
  }
#undef ZXL_OPERAND
#undef ZXL_NEED
#undef ZXL_CHECK
#undef ZXL_NEXT
#undef ZXL_DISPATCH
#undef ZXL_COUNT
#undef ZXL_SYNC
#undef ZXL_FAST_CALL
#undef ZXL_RELOAD
}

} // namespace

bool zxl_run(zxl_context_t *c, zxl_value_t *result, const char *name, int32_t index)
{
  return c->polls ? run_loop<true>(c, result, name, index) : run_loop<false>(c, result, name, index);
}
