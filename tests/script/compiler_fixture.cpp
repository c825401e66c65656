// Helpers shared by the compiler tests.
#include "tests/script/compiler_fixture.h"

#include "tests/support/test_paths.h"

#include "script/compiler/zxl_compiler.h"

#include "core/directories.h"
#include "core/message_catalog.h"

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

// The engine fixture's setup runs first, so the help file is loaded into a started engine;
// ASSERT_EQ ends the test at once when loading returns anything but 0.
void zxl_compiler_test::SetUp()
{
  zxl_engine_test::SetUp();
  ASSERT_EQ(load_help_file(install_directory("zuk.hlp")), 0);
}

// Passes no name resolver and false as the last argument, so natives without the restricting flag
// still compile; the message is copied out even on success, and a null error pointer discards it.
bool compile_text(const std::string &text, std::string *error)
{
  qstring message;
  const bool ok = zxl_compile_text(text.c_str(), &message, nullptr, false);
  if ( error != nullptr )
    *error = message.c_str();
  return ok;
}

// A negative index means no compiled function of that name, giving an empty vector; only
// code_length bytes of the body are copied.
std::vector<uint8_t> code_of(const char *name)
{
  const int32_t index = zxl_compiled_function_index(name);
  if ( index < 0 )
    return {};
  const zxl_function_t *f = zxl_function_at(index);
  return std::vector<uint8_t>(f->body.data(), f->body.data() + f->code_length);
}

std::vector<uint8_t> assembled(const std::string &text)
{
  const zxl_assembly_t assembly = zxl_assemble(text);
  return std::vector<uint8_t>(assembly.code.data(), assembly.code.data() + assembly.code.size());
}

// Each byte becomes two upper-case hex digits and a space, so {0x0A, 0xFF} gives "0A FF " with the
// trailing space kept; buf holds those three characters plus the terminator.
std::string hex(const std::vector<uint8_t> &bytes)
{
  std::string text;
  char buf[4];
  for ( uint8_t b : bytes )
  {
    std::snprintf(buf, sizeof(buf), "%02X ", b);
    text += buf;
  }
  return text;
}

std::string programs_directory()
{
  return test_zxl_programs_dir;
}

bool script_lock_is_free()
{
  // The promise is shared with the detached thread, so a thread still waiting for the lock after
  // the ten-second timeout keeps a live promise to set.
  auto taken = std::make_shared<std::promise<void>>();
  std::future<void> done = taken->get_future();
  std::thread([taken] {
    lock_enter(zxl_script_lock);
    lock_leave(zxl_script_lock);
    taken->set_value();
  }).detach();
  // A lock held for good makes this return false and leaves the detached thread blocked.
  return done.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
}
