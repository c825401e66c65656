// The ZXL engine's entry points: the language record's nine functions and snippet runs.
#include "script/runtime/zxl_entry_points.h"

#include "script/compiler/zxl_compiler.h"
#include "script/runtime/zxl_context.h"
#include "script/runtime/zxl_exceptions.h"
#include "script/runtime/zxl_object.h"
#include "script/runtime/zxl_tables.h"

#include "core/error_state.h"
#include "core/text_utils.h"
#include "core/ui_callback.h"

#include <cstring>
#include <string>
#include <vector>

namespace {

// The context slot the user interface may fill before a run.
uint64_t ask_script_context()
{
  // The slot stays 0 when no UI callback is installed or the callback leaves it untouched.
  uint64_t slot = 0;
  if ( ui_callback != nullptr )
    ui_callback(uicb_script_context, &slot);
  return slot;
}

// A value owned by an entry point for the length of the call.
struct held_value_t
{
  // Starting as LONG 0 lets the destructor's clear run even on paths that never store a value.
  zxl_value_t v = zxl_long(0);
  held_value_t() = default;
  held_value_t(const held_value_t &) = delete;
  held_value_t &operator=(const held_value_t &) = delete;
  ~held_value_t() { zxl_value_clear(&v); }
};

// Always answers false, so a caller can return it directly; the error state is set whether or not
// a text buffer is given.
bool fail_with_text(int code, qstring *error)
{
  qerrno_set(code);
  if ( error != nullptr )
    *error = error_code_text(code);
  return false;
}

// Refuses a host's argument count that no run can take, naming the function it was for.
int refuse_count(int32_t function)
{
  std::string name;
  {
    // The name is copied while the lock is held, so the message never points into a table that may
    // change; an unknown index gives an empty name.
    const critical_section_guard_t guard(zxl_script_lock);
    if ( const zxl_function_t *f = zxl_function_at(function) )
      name = f->name.view();
  }
  error_arg_text(0, name.c_str());
  // Answers the code it sets, 56, for the caller to report.
  return qerrno_set(56);
}

// Runs function `index` in a fresh context with (first, args...) when first is given, else with args.
bool run_with(int32_t index, const zxl_value_t *first, const zxl_value_t *args, size_t count, zxl_value_t *result,
              qstring *error)
{
  std::vector<zxl_value_t> argv;
  // Reserving count + 1 places keeps the optional first value and the arguments in one allocation.
  // Callers keep count at most INT32_MAX - 1, so the size fits the int32_t count below.
  argv.reserve(count + 1);
  if ( first != nullptr )
    argv.push_back(*first);
  argv.insert(argv.end(), args, args + count);
  zxl_context_t context;
  // Each call gets its own context, freed on every outcome once the run returns.
  zxl_context_init(&context, zxl_resolver_pair_t(), false);
  const bool ok = zxl_run_function(&context, nullptr, index, int32_t(argv.size()), argv.data(), result, error);
  zxl_context_free(&context);
  return ok;
}

// For a STRING object: a copy of the global it names into *held (false when there is none).
bool global_named_by(const zxl_value_t &object, zxl_value_t *held)
{
  // The lock covers both the lookup and the copy, so the global cannot change between them; the
  // name is copied into a std::string because the lookup takes a C string.
  const critical_section_guard_t guard(zxl_script_lock);
  const std::string name(zxl_string_view(object));
  const zxl_global_t *global = zxl_find_global(name.c_str());
  if ( global == nullptr )
    return false;
  return zxl_value_copy(held, &global->value) == 0;
}

} // namespace

bool zxl_run_snippet(zxl_value_t *result, const char *text, qstring *error, const zxl_resolver_pair_t &resolver)
{
  struct slot_t
  {
    // The slot is taken before the null check, and the destructor gives it back on every return. A
    // snippet running inside another gets a different slot, so the first compiles as "___zxlexec0"
    // and the nested one as "___zxlexec1", and neither overwrites the other.
    int32_t number = zxl_take_snippet_slot();
    ~slot_t() { zxl_release_snippet_slot(number); }
  } slot;
  if ( text == nullptr )
    return false;
  const std::string name = "___zxlexec" + std::to_string(slot.number);
  if ( !zxl_compile_wrapped_text(name.c_str(), text, error, resolver.resolver) )
    return false;
  return zxl_call_by_name(result, name.c_str(), nullptr, 0, error, resolver);
}

// The context value is not used here.
bool zxl_compile_expression(const char *function_name, uint64_t, const char *text, qstring *error)
{
  if ( text == nullptr || function_name == nullptr )
    return false;
  return zxl_compile_wrapped_text(function_name, text, error, &zxl_default_resolver);
}

bool zxl_compile_file(const char *path, const void *, qstring *error)
{
  return zxl_compile_source_file(path, error, ZXL_COMPILE_RESET_MACROS | ZXL_COMPILE_DEFAULT_NAMES);
}

bool zxl_call_function(zxl_value_t *result, const char *name, const zxl_value_t *args, size_t count, qstring *error)
{
  // The UI is asked for the context before any argument check, so a failing call still makes that
  // request.
  const zxl_resolver_pair_t resolver {&zxl_default_resolver, ask_script_context()};
  // No name names no function: the run reports it as unknown, with its exception and text.
  if ( name == nullptr )
    name = "";
  // A count above INT32_MAX cannot be passed on as int32_t and is refused with error 56, naming
  // the function.
  if ( count > size_t(INT32_MAX) )
  {
    error_arg_text(0, name);
    return fail_with_text(56, error);
  }
  return zxl_call_by_name(result, name, args, int32_t(count), error, resolver);
}

bool zxl_eval(zxl_value_t *result, uint64_t context, const char *text, qstring *error)
{
  if ( result != nullptr )
    zxl_value_clear(result);
  return zxl_run_snippet(result, text, error, {&zxl_default_resolver, context});
}

bool zxl_eval_snippet(const char *text, qstring *error)
{
  const zxl_resolver_pair_t resolver {&zxl_default_resolver, ask_script_context()};
  if ( text == nullptr )
    return false;
  // Any "static " in the text selects the program path, wherever it appears.
  if ( std::strstr(text, "static ") == nullptr )
    return zxl_run_snippet(nullptr, text, error, resolver);
  // RESERVE 0, PUSH_SMALL 0, RET and an empty handler table: a "main" that returns 0.
  static constexpr uint8_t default_main[7] = {0xA5, 0x00, 0x00, 0xE0, 0xAF, 0x00, 0x00};
  // The default "main" is set before compiling, so a program that defines no "main" still has one
  // to run; if it cannot be set, the call fails with error 40.
  if ( !zxl_set_function_code("main", 0, default_main, sizeof(default_main)) )
    return fail_with_text(40, error);
  if ( !zxl_compile_text(text, error, resolver.resolver, false) )
    return false;
  return zxl_call_by_name(nullptr, "main", nullptr, 0, error, resolver);
}

bool zxl_create_object(zxl_value_t *result, const char *class_name, const zxl_value_t *args, size_t count,
                       qstring *error)
{
  // Without a class name the object is of class 0 and no constructor runs, since the constructor
  // index stays -1.
  int32_t class_index = 0;
  int32_t constructor = -1;
  if ( class_name != nullptr )
  {
    const critical_section_guard_t guard(zxl_script_lock);
    const zxl_class_t *cls = zxl_find_class(class_name);
    if ( cls == nullptr )
    {
      error_arg_text(0, class_name);
      return fail_with_text(1536, error);
    }
    class_index = cls->index;
    // The constructor is the class's method that has the class's own name.
    constructor = zxl_find_method(cls, cls->name.c_str());
  }
  held_value_t object;
  object.v.kind = ZK_OBJECT;
  object.v.object = zxl_object_new(class_index);
  if ( constructor >= 0 )
  {
    // The object takes one argument place, so count + 1 must still fit in int32_t.
    if ( count > size_t(INT32_MAX) - 1 )
      return fail_with_text(refuse_count(constructor), error);
    return run_with(constructor, &object.v, args, count, result, error);
  }
  // Without a constructor the new object itself becomes the result; with a null result, the holder
  // releases it on return.
  if ( result != nullptr )
    (void)zxl_value_move(result, &object.v);
  return true;
}

bool zxl_get_attribute(zxl_value_t *result, const zxl_value_t *object, const char *name)
{
  held_value_t global;
  if ( object != nullptr && object->kind == ZK_STRING )
  {
    // A STRING that names no global fails with 1532 and leaves the result untouched.
    if ( !global_named_by(*object, &global.v) )
    {
      qerrno_set(1532);
      return false;
    }
    object = &global.v;
  }
  if ( object != nullptr && object->kind == ZK_OBJECT && (name == nullptr || *name == '\0') )
  {
    std::string class_name;
    {
      const critical_section_guard_t guard(zxl_script_lock);
      // The class name is copied while the lock is held.
      class_name = zxl_class_at(object->object->class_index)->name.view();
    }
    if ( result != nullptr )
      zxl_value_replace(result, zxl_string(class_name));
    return true;
  }
  return zxl_get_member(result, object, name != nullptr ? name : "") == 0;
}

bool zxl_set_attribute(zxl_value_t *object, const char *name, const zxl_value_t *value)
{
  held_value_t global;
  const zxl_value_t *target = object;
  if ( object != nullptr && object->kind == ZK_STRING )
    target = global_named_by(*object, &global.v) ? &global.v : nullptr;
  return zxl_set_member(target, name != nullptr ? name : "", value) == 0;
}

bool zxl_call_method(zxl_value_t *result, const zxl_value_t *object, const char *name, const zxl_value_t *args,
                     size_t count, qstring *error)
{
  held_value_t callee;
  int code = 0;
  // A null name calls the object itself as the callee.
  if ( name == nullptr && object != nullptr )
    code = zxl_value_copy(&callee.v, object);
  else
    code = zxl_get_member(&callee.v, object, name != nullptr ? name : "");
  int32_t function = 0;
  if ( code == 0 )
  {
    const zxl_value_t *target = zxl_value_deref(&callee.v, 0);
    // A failed dereference has already set the error code, which is read back here.
    if ( target == nullptr )
      code = qerrno_get();
    else if ( target->kind != ZK_FUNC )
      code = qerrno_set(1541);
    else
      function = target->func;
  }
  // The function index is known at this point, so the refusal can name the function.
  if ( code == 0 && count > size_t(INT32_MAX) - 1 )
    code = refuse_count(function);
  if ( code != 0 )
  {
    // Every failure before the run builds the result's exception from the current error state.
    if ( result != nullptr )
      zxl_make_exception(result);
    if ( error != nullptr )
      *error = error_code_text(code);
    return false;
  }
  // With a null object, only the caller's arguments are passed.
  return run_with(function, object, args, count, result, error);
}
