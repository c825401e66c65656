// ZXL contexts and calls: starting and ending a context, entering compiled functions and natives, returning,
// and running a function by name.
#include "script/runtime/zxl_context.h"

#include "script/runtime/zxl_calls_p.h"
#include "script/runtime/zxl_exceptions.h"
#include "script/runtime/zxl_operators.h"

#include "core/threads.h"
#include "core/ui_callback.h"

#include <cstdarg>
#include <string>
#include <utility>

#include <time.h>

using namespace zxl_detail;

namespace {

// Pushes copies of defaults so that `count` arguments become `params`, when the defaults cover the gap.
void fill_defaults(zxl_context_t *c, size_t *count, size_t params, const qvector<zxl_value_t> &defaults)
{
  const size_t have = defaults.size();
  if ( *count >= params || have == 0 )
    return;
  const int64_t d = int64_t(have) + int64_t(*count) - int64_t(params);
  if ( d < 0 || d >= int64_t(have) )
    return;
  for ( size_t i = size_t(d); *count < params; ++i, ++*count )
    c->stack.push_back(zxl_value_share(defaults[i], 283));
}

// The function at index a, or null, looked up under the lock and remembered in the entry.
zxl_function_t *function_lookup(zxl_context_t *c, int32_t a, uint64_t generation,
                                zxl_lookup_cache_t::function_entry_t &entry)
{
  critical_section_guard_t guard(zxl_script_lock);
  const auto &functions = c->engine->functions;
  zxl_function_t *f = a >= 0 && size_t(a) < functions.size() ? functions[size_t(a)].get() : nullptr;
  if ( f != nullptr )
    entry = {generation, f, a};
  return f;
}

// The function at index a, or null; remembered in the context while the tables stay as they are.
[[gnu::always_inline]] inline zxl_function_t *function_record(zxl_context_t *c, int32_t a)
{
  const uint64_t generation = tables_generation(c);
  zxl_lookup_cache_t::function_entry_t &entry = c->lookups.functions[uint32_t(a) % std::size(c->lookups.functions)];
  if ( entry.generation == generation && entry.index == a )
    return entry.function;
  return function_lookup(c, a, generation, entry);
}

// Raises the activation count of a function that is not under compilation; false (count unchanged) when it is.
// A main-thread context raises its own count first and then reads the shared one, with nothing between them
// but a compiler barrier: a claim from another thread supplies the hardware barrier (zxl_function_t).
[[gnu::always_inline]] inline bool activate(const zxl_context_t *c, zxl_function_t *f)
{
  if ( c->counts_apart )
  {
    const int32_t mine = f->main_activation.load(std::memory_order_relaxed);
    f->main_activation.store(mine + 1, std::memory_order_relaxed);
    std::atomic_signal_fence(std::memory_order_seq_cst);
    if ( f->activation.load(std::memory_order_acquire) >= 0 )
      return true;
    f->main_activation.store(mine, std::memory_order_release);
    return false;
  }
  int32_t count = f->activation.load(std::memory_order_relaxed);
  do
  {
    if ( count == -1 )
      return false;
  } while ( !f->activation.compare_exchange_weak(count, count + 1, std::memory_order_acquire) );
  return true;
}

// Checks the call of f with the values from the newest mark up; 0 or an error code in the order a call fails.
// The body, parameters and defaults are settled: the caller holds an activation of f, or the script lock.
int check_call(zxl_context_t *c, zxl_function_t *f, int32_t a, uint32_t *mark)
{
  if ( f == nullptr || f->body.empty() )
  {
    const std::string name = f != nullptr && !f->name.view().empty() ? std::string(f->name.view())
                                                                     : "#" + std::to_string(a);
    return fail_text(88, name.c_str());
  }
  const uint32_t w = pop_mark(c);
  size_t count = c->stack.size() - w;
  const size_t params = size_t(std::max(f->param_count, 0));
  fill_defaults(c, &count, params, f->defaults);
  if ( count != params )
    return fail_text(56, f->name.c_str());
  if ( c->frames.size() >= ZXL_MAX_FRAMES )
    return fail(ZXL_TOO_DEEP);
  *mark = w;
  return 0;
}

// Ends every frame of the context for a native that never returns: the active functions become idle again.
void abandon_frames(zxl_context_t *c)
{
  while ( !c->frames.empty() )
  {
    if ( c->function != nullptr )
      (void)deactivate(c, c->function);
    c->function = c->frames.back().function;
    c->frames.pop_back();
  }
  c->function = nullptr;
  zxl_load_code(c);
}

} // namespace

void zxl_detail::ui_message(int32_t kind, const char *format, ...)
{
  if ( ui_callback == nullptr )
    return;
  va_list va;
  va_start(va, format);
  ui_callback(ui_code_message, kind, format, &va);
  va_end(va);
}

// A polling run reads the clock every 100 instructions.
int64_t zxl_detail::now_seconds()
{
  timespec now {};
  clock_gettime(CLOCK_REALTIME_COARSE, &now);
  return int64_t(now.tv_sec);
}

uint32_t zxl_detail::pop_mark(zxl_context_t *c)
{
  if ( !mark_within(c, c->stack.size()) )
    interr(285);
  const uint32_t w = c->marks.back();
  c->marks.pop_back();
  return w;
}

int zxl_detail::pop_into(zxl_context_t *c, zxl_value_t *slot)
{
  zxl_value_t *top = &c->stack.back();
  // The common case, a plain variable: the value moves without the REF rules.
  if ( slot != top && moves_plain(*slot, *top) )
  {
    const zxl_value_t taken = *top;
    c->stack.pop_back();
    zxl_value_replace(slot, taken);
    return 0;
  }
  int code = 0;
  if ( slot != top )
    code = zxl_value_move(slot, top);
  zxl_value_release(c->stack.back());
  c->stack.pop_back();
  return code;
}

int zxl_detail::enter_function(zxl_context_t *c, int32_t a)
{
  zxl_function_t *f = function_record(c, a);
  uint32_t w = 0;
  if ( f != nullptr && activate(c, f) )
  {
    // The common call: a body, a sound mark, exactly the parameters given and room for a frame. Anything
    // else goes through the full checks below, which fail it as they should.
    const size_t depth = c->stack.size();
    if ( !f->body.empty() && !c->marks.empty() && c->frames.size() < ZXL_MAX_FRAMES )
    {
      w = c->marks.back();
      if ( w >= c->arg_base && w <= depth && depth - w == size_t(std::max(f->param_count, 0)) )
      {
        c->marks.pop_back();
        goto enter;
      }
    }
    // Held, the function cannot be redefined under the call: no lock is needed to check it. A failed check
    // (an error code, or a thrown internal error or allocation failure) gives the activation back.
    struct held_t
    {
      const zxl_context_t *c;
      zxl_function_t *f;
      ~held_t()
      {
        if ( f != nullptr )
          (void)deactivate(c, f);
      }
    } held {c, f};
    if ( const int code = check_call(c, f, a, &w); code != 0 )
      return code;
    held.f = nullptr;
  }
  else
  {
    // Missing or under compilation: the checks under the lock give the error a call of it meets. A function
    // under compilation has had its body cleared: that it is being compiled is what the caller learns.
    critical_section_guard_t guard(zxl_script_lock);
    if ( f != nullptr && f->activation.load(std::memory_order_relaxed) == -1 )
      return fail_text(40, f->name.c_str());
    if ( const int code = check_call(c, f, a, &w); code != 0 )
      return code;
    if ( !activate(c, f) )
      return fail_text(40, f->name.c_str());
  }
enter:
  c->frames.push_back({c->function, c->pc, c->arg_base, c->locals_base});
  c->arg_base = w;
  c->locals_base = uint32_t(c->stack.size());
  c->function = f;
  c->pc = 0;
  load_code(c);
  return 0;
}

int zxl_detail::call_native(zxl_context_t *c, int32_t n, zxl_value_t *scratch)
{
  c->wait_counter += 200;
  const zxl_native_t *native = nullptr;
  {
    critical_section_guard_t guard(zxl_script_lock);
    const auto &natives = c->engine->natives;
    if ( n > 0 && size_t(n) < natives.size() )
      native = natives[size_t(n)].get();
  }
  if ( native == nullptr || native->callback == nullptr )
    return fail(87);
  const std::string_view kinds = native->arg_kinds.view();
  size_t params = kinds.size();
  while ( params > 0 && uint8_t(kinds[params - 1]) == ZK_ANY )
    --params;
  const bool variadic = params != kinds.size();
  const uint32_t w = pop_mark(c);
  size_t count = c->stack.size() - w;
  fill_defaults(c, &count, params, native->defaults);
  zxl_value_clear(scratch);
  if ( variadic )
    *scratch = zxl_long(int64_t(count));
  else if ( count != params )
    return fail_text(56, native->name.c_str());
  if ( (native->flags & ZXL_NATIVE_ANY_THREAD) == 0 && !on_main_thread() )
    return fail_text(143, native->name.c_str());
  if ( const int code = zxl_check_native_args(c->stack.data() + w, count, native->arg_kinds); code != 0 )
    return code == 56 ? fail_text(56, native->name.c_str()) : code;
  if ( (native->flags & ZXL_NATIVE_NO_RETURN) != 0 )
  {
    qvector<zxl_value_t> args;
    for ( size_t i = w; i < c->stack.size(); ++i )
      args.push_back(std::exchange(c->stack[i], zxl_long(0)));
    abandon_frames(c);
    zxl_values_release(&c->stack);
    c->marks.release();
    c->magic = 0;
    zxl_value_t result = zxl_long(0);
    native->callback(args.data(), &result);
    zxl_value_clear(&result);
    zxl_values_release(&args);
    interr(291);
  }
  if ( const int code = native->callback(c->stack.data() + w, scratch); code != 0 )
    return fail(code);
  drop_to(c, w);
  qerrno_set(0);
  return 0;
}

void zxl_load_code(zxl_context_t *c)
{
  load_code(c);
}

bool *&zxl_active_cancel()
{
  thread_local bool *active = nullptr;
  return active;
}

uint64_t *&zxl_active_budget()
{
  thread_local uint64_t *active = nullptr;
  return active;
}

void zxl_context_init(zxl_context_t *context, const zxl_resolver_pair_t &resolver, bool no_ui)
{
  zxl_context_t *c = context;
  c->main_thread = on_main_thread();
  c->counts_apart = c->main_thread && zxl_main_thread_counts();
  if ( !c->main_thread )
    no_ui = true;
  c->magic = ZXL_CONTEXT_MAGIC;
  c->engine = zxl_get_engine();
  zxl_values_release(&c->stack);
  c->frames.clear();
  c->marks.clear();
  c->arg_base = c->locals_base = 0;
  c->function = nullptr;
  c->pc = 0;
  c->operand = 0;
  zxl_load_code(c);
  c->resolver = resolver;
  c->no_ui = no_ui ? 1 : 0;
  c->polls = !no_ui;
  c->own_cancel = false;
  c->cancelled = &c->own_cancel;
  c->budget = nullptr;
  c->wait_counter = 0;
  if ( no_ui )
  {
    c->engine->run_start = -1;
    return;
  }
  c->engine->run_start = now_seconds();
  if ( ui_callback != nullptr )
    ui_callback(uicb_script_started);
}

void zxl_context_free(zxl_context_t *context)
{
  context->magic = 0;
  context->code = nullptr;
  context->code_length = 0;
  context->steps = nullptr;
  context->resolver = zxl_resolver_pair_t();
  context->marks.release();
  context->frames.release();
  zxl_values_release(&context->stack);
}

int zxl_check_native_args(zxl_value_t *args, size_t count, const qstring &kinds)
{
  const std::string_view k = kinds.view();
  size_t next = 0;
  for ( size_t i = 0; i < count; ++i )
  {
    uint8_t code;
    if ( next < k.size() )
      code = uint8_t(k[next++]);
    else if ( !k.empty() && uint8_t(k.back()) == ZK_ANY )
      code = ZK_ANY;
    else
      return fail(56);
    if ( code < 2 || code > 10 )
      interr(289);
    zxl_value_t *arg = &args[i];
    if ( arg->kind == code || code == ZK_ANY )
      continue;
    int result = 0;
    switch ( code )
    {
      case ZK_LONG:
        result = zxl_to_long(arg);
        break;
      case ZK_FLOAT:
        result = zxl_to_float(arg);
        break;
      case ZK_STRING:
        result = zxl_to_string(arg);
        break;
      case ZK_INT64:
        result = zxl_to_int64(arg);
        break;
      case ZK_FUNC:
        result = fail(1554);
        break;
      case ZK_REF:
        if ( !(arg->kind == ZK_LONG && arg->i == 0) )
          result = fail(1566);
        break;
      default:
        result = fail(1532);
        break;
    }
    if ( result != 0 )
      return result;
  }
  for ( ; next < k.size(); ++next )
    if ( uint8_t(k[next]) != ZK_ANY )
      return fail(56);
  return 0;
}

int zxl_return(zxl_context_t *c)
{
  return return_from(c);
}

bool zxl_run_function(zxl_context_t *context, const char *name, int32_t index, int32_t argc, const zxl_value_t *args,
                      zxl_value_t *result, qstring *error)
{
  zxl_context_t *c = context;
  c->marks.push_back(uint32_t(c->stack.size()));
  for ( int32_t i = 0; i < argc; ++i )
    c->stack.push_back(zxl_value_share(args[i], 283));
  const bool ok = zxl_run_protected(c, result, name, index);
  if ( !ok && !c->stack.empty() )
  {
    const int32_t code = qerrno_get();
    if ( error != nullptr )
      zxl_runtime_error_text(c->stack.back(), error);
    if ( result != nullptr )
      (void)pop_into(c, result);
    else
      drop_to(c, c->stack.size() - 1);
    qerrno_set(code);
  }
  // The box belongs to the main thread's user interface, which shows it; another thread's run leaves it alone.
  if ( c->main_thread && c->engine->wait_box_shown != 0 )
  {
    ui_message(msg_kind_wait_hide, "");
    c->engine->wait_box_shown = 0;
  }
  return ok;
}

bool zxl_call_by_name(zxl_value_t *result, const char *name, const zxl_value_t *args, int32_t argc, qstring *error,
                      const zxl_resolver_pair_t &resolver)
{
  zxl_context_t context;
  zxl_context_init(&context, resolver, false);
  const bool ok = zxl_run_function(&context, name, 0, argc, args, result, error);
  zxl_context_free(&context);
  return ok;
}
