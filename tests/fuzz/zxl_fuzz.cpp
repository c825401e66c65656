// libFuzzer target: the input is a ZXL source file, compiled by the engine through the core's preprocessor; when it
// compiles, each of its first functions runs once, its parameters all LONG 1, in a fresh engine. A run is bounded by
// the engine's cancellation poll: it cancels once the input has used its instruction budget or the heap has grown past
// its limit, so an endless loop ends the run, not the fuzzer. Its text up to the first NUL then compiles and runs
// as a snippet too, whose last statement gives the value, as expressions the user types are run.
//
// The engine counts references and never sees a cycle, so objects a script leaves in a cycle are never freed: the
// runs are left out of the leak check (the compiler is not).
//
// The source is written into a scratch folder (removed at exit) beside files it may include: one that includes itself,
// two that include each other, and a small library.
#include "script/compiler/zxl_compiler.h"
#include "script/runtime/zxl_context.h"
#include "script/runtime/zxl_engine.h"

#include "core/directories.h"
#include "core/error_state.h"
#include "core/message_catalog.h"
#include "core/ui_callback.h"
#include "tests/fuzz/fuzz_scratch.h"

#include <sanitizer/allocator_interface.h>
#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr int64_t instruction_budget = 200000; // per input, over all its runs
constexpr size_t heap_limit = size_t(16) << 20;
constexpr int32_t functions_run = 16;
constexpr int32_t most_parameters = 8;

int64_t polls_left = 0;
size_t heap_at_start = 0; // what earlier inputs left behind in cycles does not count against an input
std::string scratch;      // the scratch folder, with a final '/'

int64_t budget_ui(int32_t code, ...)
{
  if ( code != uicb_script_cancelled )
    return 0;
  return --polls_left < 0 || __sanitizer_get_current_allocated_bytes() > heap_at_start + heap_limit ? 1 : 0;
}

void write_text(const char *name, std::string_view text)
{
  write_fuzz_file(scratch + name, text);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
  scratch = fuzz_scratch_folder("zxl").string() + "/";
  write_text("self.zxl", "#include \"self.zxl\"\nstatic from_self(){ return 1; }\n");
  write_text("ping.zxl", "#include \"pong.zxl\"\nstatic ping(){ return pong(); }\n");
  write_text("pong.zxl", "#include \"ping.zxl\"\nstatic pong(){ return 2; }\n");
  write_text("lib.zxl", "#define TWICE(x) ((x) + (x))\nextern shared;\nclass Base { }\n"
                        "static lib_value(n){ return TWICE(n); }\n");
  (void)load_help_file(install_directory("zuk.hlp"));
  ui_callback = budget_ui;
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
  write_text("input.zxl", std::string_view(reinterpret_cast<const char *>(data), size));
  zxl_init();
  qerrno_set(0);
  polls_left = instruction_budget;
  heap_at_start = __sanitizer_get_current_allocated_bytes();
  qstring error;
  if ( zxl_compile_source_file((scratch + "input.zxl").c_str(), &error, ZXL_COMPILE_RESET_MACROS) )
  {
    zxl_engine_t *engine = zxl_get_engine();
    const int32_t count = int32_t(std::min<size_t>(engine->functions.size(), functions_run));
    for ( int32_t i = 0; i < count && polls_left > 0; ++i )
    {
      const zxl_function_t *f = zxl_function_at(i);
      if ( f == nullptr || f->param_count > most_parameters )
        continue;
      zxl_value_t args[most_parameters];
      for ( int32_t a = 0; a < f->param_count; ++a )
        args[a] = zxl_long(1);
      __lsan_disable();
      zxl_context_t context;
      zxl_context_init(&context, zxl_resolver_pair_t(), false);
      zxl_value_t result;
      qstring run_error;
      (void)zxl_run_function(&context, nullptr, i, std::max(f->param_count, 0), args, &result, &run_error);
      // The result's destructors run under the run's poll and budget: outside it each would get the engine's
      // whole unattended budget, too long for the hang detector with many results.
      bool *const outside = std::exchange(zxl_active_cancel(), context.cancelled);
      zxl_value_clear(&result);
      zxl_active_cancel() = outside;
      zxl_context_free(&context);
      __lsan_enable();
    }
  }
  const std::string text(reinterpret_cast<const char *>(data), strnlen(reinterpret_cast<const char *>(data), size));
  if ( polls_left > 0 && zxl_compile_wrapped_text("fuzz_snippet", text.c_str(), &error, nullptr) )
  {
    __lsan_disable();
    zxl_value_t result;
    qstring run_error;
    (void)zxl_call_by_name(&result, "fuzz_snippet", nullptr, 0, &run_error, zxl_resolver_pair_t());
    zxl_value_clear(&result);
    __lsan_enable();
  }
  zxl_shutdown();
  return 0;
}
