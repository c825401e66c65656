// The ZXL engine's process-wide state: start-up, teardown, language registration and snippet slots.
#include "script/runtime/zxl_engine.h"

#include "script/compiler/zxl_compiler.h"
#include "script/runtime/zxl_context.h"
#include "script/runtime/zxl_entry_points.h"
#include "script/runtime/zxl_exceptions.h"

#include "core/internal_error.h"
#include "core/process_exit.h"

#include <bit>
#include <iterator>
#include <mutex>
#include <new>

// Guards the engine's tables and its snippet slots; zxl_init creates it and zxl_shutdown destroys
// it and sets it back to null.
critical_section_t *zxl_script_lock = nullptr;
critical_section_t *zxl_language_list_lock = nullptr;

language_record_t zxl_language_record {
  .name = "ZXL",
  .extension = "zxl",
  .compile_expression = zxl_compile_expression,
  .compile_file = zxl_compile_file,
  .call_function = zxl_call_function,
  .eval = zxl_eval,
  .eval_snippet = zxl_eval_snippet,
  .create_object = zxl_create_object,
  .get_attribute = zxl_get_attribute,
  .set_attribute = zxl_set_attribute,
  .call_method = zxl_call_method,
};

zxl_default_resolver_t zxl_default_resolver;

namespace {

// The registered records by slot (null: a free slot), and the current language's slot; guarded by
// zxl_language_list_lock.
qvector<language_record_t *> zxl_language_list;
// A slot in zxl_language_list; zxl_set_current_language stores any value here without checking it.
int32_t current_language = 0;

include_search_path_t *engine_include_paths()
{
  return &zxl_get_engine()->include_paths;
}

// A linear search for the record; slot_of(nullptr) finds the first free slot. Answers -1 when
// nothing matches.
int32_t slot_of(const language_record_t *record)
{
  for ( size_t i = 0; i < zxl_language_list.size(); ++i )
    if ( zxl_language_list[i] == record )
      return int32_t(i);
  return -1;
}

// Destroys what a table held after it was taken out of the engine, so that destructors run by the release
// see consistent tables.
template <typename Table>
void destroy_taken(Table &table)
{
  const Table taken(std::move(table));
}

} // namespace

// Thread-safe creation of the engine on first use; no code here ever deletes it, so it stays valid
// through zxl_shutdown and after.
zxl_engine_t *zxl_get_engine()
{
  static std::once_flag once;
  static zxl_engine_t *engine = nullptr;
  std::call_once(once, [] { engine = new zxl_engine_t; });
  return engine;
}

void zxl_init()
{
  // The exit handler is added first, so zxl_shutdown also runs if a later step here fails.
  add_exit_handler(zxl_shutdown);
  try
  {
    zxl_script_lock = lock_create();
    zxl_language_list_lock = lock_create();
  }
  catch ( const std::bad_alloc & )
  {
    // Failing to allocate either lock is internal error 486.
    interr(486);
  }
  zxl_engine_t *engine = zxl_get_engine();
  {
    critical_section_guard_t guard(zxl_script_lock);
    engine->reader.reset(create_token_reader(nullptr, 0, nullptr, 0));
    if ( engine->reader == nullptr )
      throw std::bad_alloc();
    engine->reader->set_line_hook(compiler_line_callback);
    // Natives present at this point survive zxl_engine_clear; only those added later are dropped.
    engine->saved_native_count = engine->natives.size();
    engine->destructor_runner = zxl_run_destructor;
    // The three base classes are defined under the script lock, before any script can run.
    for ( const char *name : {"object", "typeinfo", "exception"} )
      zxl_define_class(name, nullptr);
  }
  set_script_lock(zxl_script_lock);
  set_include_search_path_getter(engine_include_paths);
  // Registration answers -1 when the record is already listed or busy, and that is internal error
  // 1447.
  if ( zxl_register_language(&zxl_language_record) != 0 )
    interr(1447);
}

void zxl_shutdown()
{
  // Clearing the engine still takes the script lock, so the lock is destroyed only after the
  // clear.
  zxl_unregister_language(&zxl_language_record);
  zxl_engine_clear();
  set_include_search_path_getter(nullptr);
  set_script_lock(nullptr);
  lock_destroy(zxl_script_lock);
  zxl_script_lock = nullptr;
  lock_destroy(zxl_language_list_lock);
  zxl_language_list_lock = nullptr;
}

void zxl_engine_clear()
{
  critical_section_guard_t guard(zxl_script_lock);
  zxl_engine_t *engine = zxl_get_engine();
  // Globals go first, while the functions and classes their objects' destructors need still exist.
  {
    qvector<zxl_global_t> globals(std::move(engine->globals));
    engine->global_names.clear();
    // Outside every run nobody can cancel their destructors: all of them together get one unattended budget,
    // so that a program's exit ends however many globals hold endless destructors.
    bool stopped = false;
    uint64_t budget = ZXL_UNATTENDED_INSTRUCTIONS;
    // Unattended only when no polling run is active on this thread. All globals then share one
    // budget: if the first destructor uses 400000 instructions, the rest together have 600000.
    const bool unattended = zxl_active_cancel() == nullptr;
    if ( unattended )
    {
      zxl_active_cancel() = &stopped;
      zxl_active_budget() = &budget;
    }
    for ( zxl_global_t &global : globals )
      zxl_value_clear(&global.value);
    if ( unattended )
    {
      zxl_active_cancel() = nullptr;
      zxl_active_budget() = nullptr;
    }
  }
  destroy_taken(engine->functions);
  engine->function_names.clear();
  {
    auto &natives = engine->natives;
    // The natives past the saved count move into this vector, which releases them at the end of
    // the block; the resize then keeps only the start-up ones.
    const std::vector<std::unique_ptr<zxl_native_t>> added(
      std::make_move_iterator(natives.begin() + ptrdiff_t(engine->saved_native_count)),
      std::make_move_iterator(natives.end()));
    natives.resize(engine->saved_native_count);
  }
  while ( !engine->classes.empty() )
  {
    // Classes go newest first, and each leaves the table before its destructor runs.
    std::unique_ptr<zxl_class_t> last = std::move(engine->classes.back());
    engine->classes.pop_back();
  }
  engine->class_names.clear();
  engine->reader.reset();
  engine->include_paths.set_paths(nullptr, false);
  engine->run_start = -1;
  engine->wait_box_shown = 0;
  zxl_tables_changed();
}

int32_t zxl_register_language(language_record_t *record)
{
  critical_section_guard_t guard(zxl_language_list_lock);
  // A null, busy or already listed record gets -1.
  if ( record == nullptr || record->busy.load() != 0 || slot_of(record) >= 0 )
    return -1;
  // A freed slot is reused before the list grows: with [A, null, B], a new record takes slot 1.
  const int32_t free_slot = slot_of(nullptr);
  if ( free_slot >= 0 )
  {
    zxl_language_list[size_t(free_slot)] = record;
    return free_slot;
  }
  zxl_language_list.push_back(record);
  return int32_t(zxl_language_list.size() - 1);
}

bool zxl_unregister_language(language_record_t *record)
{
  critical_section_guard_t guard(zxl_language_list_lock);
  const int32_t slot = record != nullptr ? slot_of(record) : -1;
  if ( slot < 0 )
    return false;
  // The current language falls back to ZXL's slot when ZXL is registered elsewhere; otherwise it
  // keeps naming the slot being freed.
  if ( slot == current_language )
  {
    const int32_t zxl_slot = slot_of(&zxl_language_record);
    if ( zxl_slot >= 0 && zxl_slot != slot )
      current_language = zxl_slot;
  }
  // A busy record is internal error 1442, except while the process exits, when its slot is freed
  // anyway.
  if ( record->busy.load() != 0 && !process_exiting.load() )
    interr(1442);
  zxl_language_list[size_t(slot)] = nullptr;
  return true;
}

language_record_t *zxl_language_at(int32_t slot)
{
  critical_section_guard_t guard(zxl_language_list_lock);
  // Out-of-range and free slots both answer null.
  return slot >= 0 && size_t(slot) < zxl_language_list.size() ? zxl_language_list[size_t(slot)] : nullptr;
}

int32_t zxl_current_language()
{
  critical_section_guard_t guard(zxl_language_list_lock);
  return current_language;
}

void zxl_set_current_language(int32_t slot)
{
  critical_section_guard_t guard(zxl_language_list_lock);
  current_language = slot;
}

int32_t zxl_take_snippet_slot()
{
  critical_section_guard_t guard(zxl_script_lock);
  zxl_engine_t *engine = zxl_get_engine();
  if ( engine->snippet_slots == ~uint64_t(0) )
    interr(1443);
  // The index of the lowest clear bit: with slots 0b0111 taken, slot 3 is answered.
  const int32_t slot = std::countr_one(engine->snippet_slots);
  engine->snippet_slots |= uint64_t(1) << slot;
  return slot;
}

void zxl_release_snippet_slot(int32_t slot)
{
  critical_section_guard_t guard(zxl_script_lock);
  zxl_engine_t *engine = zxl_get_engine();
  // An out-of-range slot yields bit 0, so it fails the check below the same way a slot that is not
  // taken does.
  const uint64_t bit = slot >= 0 && slot < 64 ? uint64_t(1) << slot : 0;
  if ( (engine->snippet_slots & bit) == 0 )
    interr(1444);
  engine->snippet_slots &= ~bit;
}
