// The ZXL compiler core: emission helpers, the drop peephole, code cutting, error texts, the compilation
// driver and the entry points.
#include "script/compiler/zxl_compiler.h"

#include "script/compiler/zxl_compiler_p.h"

#include "script/runtime/zxl_bytecode.h"
#include "script/runtime/zxl_source_text.h"

#include "core/catalog_lookup.h"
#include "core/error_state.h"
#include "core/internal_error.h"
#include "core/unicode.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <optional>

namespace {

// Feeds the driver from the engine's token reader.
int compiler_read_token(grammar_driver_t *driver)
{
  // The driver handed to the grammar is the compiler itself, so the downcast recovers the compiler
  // and its engine's reader, and the token is read straight into the driver's token field.
  zxl_compiler_t *c = static_cast<zxl_compiler_t *>(driver);
  return read_token(c->engine->reader.get(), &driver->token);
}

// The action table: statements (1-22, 28, 59, 60), expressions (61-110), and functions, classes and
// constant expressions (0, 23-27, 29-58, 111-114).
constexpr std::array<grammar_action_t, ZXL_ACTION_COUNT> make_actions()
{
  std::array<grammar_action_t, ZXL_ACTION_COUNT> table {};
  for ( int i = 0; i < ZXL_ACTION_COUNT; ++i )
  {
    if ( (i >= 1 && i <= 22) || i == 28 || i == 59 || i == 60 )
      table[size_t(i)] = zxl_statement_action;
    else if ( i >= 61 && i <= 110 )
      table[size_t(i)] = zxl_expression_action;
    else
      table[size_t(i)] = zxl_function_action;
  }
  return table;
}
// Built by a constexpr function, so the table is initialised before any compilation and its data
// pointer can be given to every compiler.
constexpr std::array<grammar_action_t, ZXL_ACTION_COUNT> zxl_actions = make_actions();

// The error text of a failed compilation: "file,line: " or "line-1: " before the catalogue's text.
void format_compile_error(int code, const lexer_token_t &token, token_reader_t *reader, qstring *out)
{
  if ( out == nullptr )
    return;
  out->clear();
  // -1 asks for the code last stored with qerrno_set, which is how the driver reports a failed
  // parse; a code of 0 leaves the output empty.
  if ( code == -1 )
    code = qerrno_get();
  if ( code == 0 )
    return;
  std::string text;
  int32_t line = -1;
  // line stays -1 unless the reader reports a position; without one, no prefix is written.
  const char *file = reader->get_position(&line, nullptr, 0);
  if ( line >= 0 )
  {
    if ( file != nullptr )
      text += file;
    if ( line != 0 )
    {
      if ( file != nullptr )
        text += "," + std::to_string(line);
      else
        text += std::to_string(line - 1);
    }
    if ( !text.empty() )
      text += ": ";
  }
  qstring message;
  // Code 47 uses the catalogue's syntax-error format with the offending token as argument 0; a
  // missing or unrenderable format falls back to the code's plain text.
  if ( code == 47 )
  {
    qstring token_text;
    error_arg_text(0, token_to_text(token, &token_text));
    const char *format = catalog_message(ZXL_SYNTAX_ERROR_TEXT);
    if ( format == nullptr || !render_error_format(&message, format) )
      message = error_code_text(code);
  }
  else
  {
    message = error_code_text(code);
  }
  text += message.c_str();
  *out = text.c_str();
}

// Records a line from pc on, unless it is the line already in effect.
void put_line(qvector<zxl_line_entry_t> *table, uint32_t pc, uint32_t line)
{
  // Consecutive entries never repeat a line, so code emitted for the same line twice adds no
  // entry.
  if ( table->empty() || table->back().line != line )
    zxl_line_table_append(table, pc, line);
}

// Cuts a position table (lines or files) at `end`, for code that ended at `old_end`. The entries of the code cut off
// go into *moved (when given) by offset from `end`, led by the entry in effect at `end`. Answers the newest entry
// when it lay past `end` (it holds for the code still to come, which now starts at `end`); the entries past `end`
// are gone from the table.
template <typename Entry>
std::optional<Entry> cut_positions(qvector<Entry> *table, uint32_t end, uint32_t old_end, std::vector<Entry> *moved)
{
  // Walks back from the newest entry to the first one whose pc lies past end; an entry exactly at
  // end stays in the table.
  size_t first_after = table->size();
  while ( first_after > 0 && (*table)[first_after - 1].pc > end )
    --first_after;
  if ( moved != nullptr && end < old_end )
  {
    if ( first_after > 0 )
    {
      // The entry in effect at end is copied with pc 0, so the cut code starts under the right
      // line or file even when no entry falls inside it.
      Entry in_effect = (*table)[first_after - 1];
      in_effect.pc = 0;
      moved->push_back(std::move(in_effect));
    }
    // For example, with entries at pcs 0, 10 and 30, end 20 and old_end 40, first_after is 2;
    // moved gets the pc-10 entry at 0 and the pc-30 entry at 10.
    for ( size_t i = first_after; i < table->size() && (*table)[i].pc < old_end; ++i )
    {
      Entry entry = (*table)[i];
      entry.pc -= end;
      moved->push_back(std::move(entry));
    }
  }
  // With no entry past end, nothing is truncated and nothing is returned, because the entry in
  // effect already holds for the code after end.
  if ( first_after == table->size() )
    return std::nullopt;
  // The newest entry is read before the truncation, because the caller adds it again at end for
  // the code still to come.
  std::optional<Entry> newest = table->back();
  table->truncate(first_after);
  return newest;
}

// Shortens the code to `end` with its source positions; with an item, the code cut off and its positions go into
// it.
void truncate_code(zxl_compiler_t *c, uint32_t end, zxl_compile_item_t *into)
{
  const uint32_t old_end = c->pc();
  if ( into != nullptr )
  {
    // The cut bytes are copied before the resize below; the item's old position tables are cleared
    // so that cut_positions fills them from empty.
    into->code.assign(reinterpret_cast<const char *>(c->code().data()) + end, old_end - end);
    into->lines.clear();
    into->files.clear();
  }
  // Adding the newest line again at end keeps it in effect for the code emitted after the cut;
  // put_line skips it if it is already the line in effect.
  if ( const auto newest = cut_positions(&c->lines, end, old_end, into != nullptr ? &into->lines : nullptr) )
    put_line(&c->lines, end, newest->line);
  // File positions belong to the function, so without one only the line table is cut.
  if ( c->function != nullptr )
  {
    if ( const auto newest = cut_positions(&c->function->file_table, end, old_end,
                                           into != nullptr ? &into->files : nullptr) )
      zxl_file_table_append(c->function, end, newest->file.c_str());
  }
  c->code().resize(end);
}

// Holds the script lock and the reader's user data for one compilation.
struct compilation_scope_t
{
  // The guard holds zxl_script_lock for as long as the scope lives, so each entry point that makes
  // one compiles under the lock.
  critical_section_guard_t guard {zxl_script_lock};
};

} // namespace

int zxl_compile_fail(int code, const char *argument)
{
  // Argument 0 of the message is set only when given; the code is returned so that callers can
  // return it directly.
  if ( argument != nullptr )
    error_arg_text(0, argument);
  qerrno_set(code);
  return code;
}

int zxl_limit_passed(const char *what)
{
  return zxl_compile_fail(ZXL_LIMIT_PASSED, what);
}

zxl_compile_item_t::~zxl_compile_item_t()
{
  // Unlinks the base chain one node at a time: each node is destroyed after its base has been
  // moved out, so a long chain does not recurse once per link.
  std::unique_ptr<zxl_compile_item_t> next = std::move(base);
  while ( next != nullptr )
    next = std::move(next->base);
}

zxl_compiler_t::~zxl_compiler_t()
{
  zxl_values_release(&constants);
}

// ---------------------------------------------------------------------------------------------------------
// Emission

void zxl_compiler_t::emit_op(uint8_t op)
{
  code().push_back(op);
  // last_op records only opcodes, never operands, so that emit_drop can fold a pop into the latest
  // instruction.
  last_op = op;
}

void zxl_compiler_t::emit_byte(uint8_t value)
{
  code().push_back(value);
}

void zxl_compiler_t::emit_word(uint16_t value)
{
  // Words are little-endian: 0x1234 goes out as 0x34, 0x12, and dwords and qwords are built low
  // half first.
  const uint8_t bytes[2] = {uint8_t(value), uint8_t(value >> 8)};
  zxl_code_append(&code(), bytes, 2);
}

void zxl_compiler_t::emit_dword(uint32_t value)
{
  emit_word(uint16_t(value));
  emit_word(uint16_t(value >> 16));
}

void zxl_compiler_t::emit_qword(uint64_t value)
{
  emit_dword(uint32_t(value));
  emit_dword(uint32_t(value >> 32));
}

void zxl_compiler_t::emit_bytes(std::string_view bytes)
{
  zxl_code_append(&code(), bytes.data(), bytes.size());
}

void zxl_compiler_t::emit_int_const(int64_t v)
{
  // For example, 7 becomes the single opcode ZOP_PUSH_SMALL+7, -1 becomes ZOP_PUSH_INT8 with byte
  // 0xFF, and 300 becomes ZOP_PUSH_INT16 with bytes 0x2C 0x01.
  if ( v >= 0 && v <= 15 )
  {
    emit_op(uint8_t(ZOP_PUSH_SMALL + v));
  }
  else if ( v >= INT8_MIN && v <= INT8_MAX )
  {
    emit_op(ZOP_PUSH_INT8);
    emit_byte(uint8_t(v));
  }
  else if ( v >= INT16_MIN && v <= INT16_MAX )
  {
    emit_op(ZOP_PUSH_INT16);
    emit_word(uint16_t(v));
  }
  else if ( v >= INT32_MIN && v <= INT32_MAX )
  {
    emit_op(ZOP_PUSH_INT32);
    emit_dword(uint32_t(v));
  }
  else
  {
    emit_op(ZOP_PUSH_INT64);
    emit_qword(uint64_t(v));
  }
}

void zxl_compiler_t::emit_op_index(uint8_t op, uint32_t n)
{
  // An index above 255 uses the next opcode, op + 1, with a 16-bit operand instead of a byte.
  if ( n <= 0xFF )
  {
    emit_op(op);
    emit_byte(uint8_t(n));
  }
  else
  {
    emit_op(uint8_t(op + 1));
    emit_word(uint16_t(n));
  }
}

void zxl_compiler_t::emit_slot_op(uint8_t base, uint32_t n)
{
  // Slots 0-15 are folded into the opcode itself; beyond that, opcode 128 + base/8 takes a byte
  // and 129 + base/8 a word. For example, base 40 and slot 20 give opcode 133 and byte 20.
  if ( n < 16 )
  {
    emit_op(uint8_t(base + n));
  }
  else if ( n <= 0xFF )
  {
    emit_op(uint8_t(128 + base / 8));
    emit_byte(uint8_t(n));
  }
  else
  {
    emit_op(uint8_t(129 + base / 8));
    emit_word(uint16_t(n));
  }
}

void zxl_compiler_t::emit_string_const(std::string_view bytes)
{
  emit_op(ZOP_PUSH_STR);
  // The 32-bit length comes before the raw bytes, so a string constant may contain NUL bytes.
  emit_dword(uint32_t(bytes.size()));
  emit_bytes(bytes);
}

int zxl_compiler_t::emit_forward_jump(uint8_t op, uint32_t *operand_position)
{
  // Five bytes are the opcode and its dword; refusing past INT32_MAX - 5 keeps every operand
  // position and target within a signed 32-bit offset.
  if ( code().size() > size_t(INT32_MAX) - 5 )
    return zxl_limit_passed("a function body past the 32-bit jump range");
  emit_op(op);
  *operand_position = pc();
  // The zero placeholder is overwritten by patch_jump once the target is known.
  emit_dword(0);
  return 0;
}

int zxl_compiler_t::emit_jump_to(uint8_t op, uint32_t target)
{
  if ( code().size() > size_t(INT32_MAX) - 5 )
    return zxl_limit_passed("a function body past the 32-bit jump range");
  emit_op(op);
  // Offsets count from the end of the 4-byte operand: with the operand at pc 100 and target 40,
  // the stored value is 40 - 100 - 4 = -64.
  emit_dword(uint32_t(int32_t(int64_t(target) - int64_t(pc()) - 4)));
  return 0;
}

int zxl_compiler_t::patch_jump(uint32_t operand_position, uint32_t target)
{
  const int64_t offset = int64_t(target) - int64_t(operand_position) - 4;
  if ( offset > INT32_MAX || offset < INT32_MIN )
    return zxl_limit_passed("a function body past the 32-bit jump range");
  zxl_code_patch32(&code(), operand_position, uint32_t(int32_t(offset)));
  // A target at the current end sets last_op to ZXL_JUMP_TARGET, so emit_drop appends a separate
  // pop instead of rewriting the instruction that the jump lands after.
  if ( target == pc() )
    last_op = ZXL_JUMP_TARGET;
  return 0;
}

void zxl_compiler_t::remove_code(uint32_t count)
{
  if ( count > code().size() )
    interr(708);
  truncate_code(this, pc() - count, nullptr);
}

void zxl_compiler_t::emit_drop()
{
  const uint8_t op = last_op;
  // rewrite overwrites the byte `back` positions from the end, which is the opcode of a last
  // instruction `back` bytes long.
  auto rewrite = [&](size_t back, uint8_t to) {
    if ( back > body.size() )
      interr(708);
    body[body.size() - back] = to;
  };
  // A store followed by a drop is merged by changing only the store's opcode, to the one 32 below
  // for short forms or 4 below for byte and word forms; the operands stay.
  if ( op >= ZOP_STORE_LOCAL_S && op < ZOP_PUSH_LOCAL_S )
    rewrite(1, uint8_t(op - 32));
  else if ( op == ZOP_STORE_LOCAL_B || op == ZOP_STORE_ARG_B )
    rewrite(2, uint8_t(op - 4));
  else if ( op == ZOP_STORE_LOCAL_W || op == ZOP_STORE_ARG_W )
    rewrite(3, uint8_t(op - 4));
  else if ( op == ZOP_STORE_GLOBAL_B )
    rewrite(2, ZOP_POP_GLOBAL_B);
  else if ( op == ZOP_STORE_GLOBAL_W )
    rewrite(3, ZOP_POP_GLOBAL_W);
  else if ( op == ZOP_SET_ATTR )
    rewrite(1, ZOP_SET_ATTR_POP);
  else if ( op >= ZOP_PUSH_LOCAL_S && op < ZOP_CALL_NATIVE_B )
    remove_code(1);
  else if ( op == ZOP_PUSH_LOCAL_B || op == ZOP_PUSH_ARG_B )
    remove_code(2);
  else if ( op == ZOP_PUSH_LOCAL_W || op == ZOP_PUSH_ARG_W )
    remove_code(3);
  else
    code().push_back(ZOP_POP);
  // Setting ZOP_POP makes a second drop append its own pop rather than fold into the instruction
  // already rewritten.
  last_op = ZOP_POP;
}

void zxl_compiler_t::cut_code_to_item(zxl_item_kind kind)
{
  // A start position saved earlier and an open item to stack on are both required; without them,
  // internal error 273.
  if ( saved_positions.empty() || items.empty() )
    interr(273);
  const uint32_t from = saved_positions.back();
  saved_positions.pop_back();
  if ( from > pc() )
    interr(708);
  std::unique_ptr<zxl_compile_item_t> item = new_item(kind);
  truncate_code(this, from, item.get());
  // The new item takes the previous top item as its base, forming the chain that recycle_item and
  // the item destructor walk.
  item->base = std::move(items.back());
  items.back() = std::move(item);
  last_op = ZOP_POP;
}

void zxl_compiler_t::emit_item_code(const zxl_compile_item_t &item)
{
  const uint32_t at = pc();
  // The line and file in effect before the insertion are remembered, so they can be put back after
  // the item's code, which brings its own positions.
  const std::optional<uint32_t> line_before = lines.empty() ? std::nullopt : std::optional<uint32_t>(lines.back().line);
  const std::optional<qstring> file_before = function->file_table.empty()
                                               ? std::nullopt
                                               : std::optional<qstring>(function->file_table.back().file);
  for ( const zxl_line_entry_t &entry : item.lines )
    put_line(&lines, at + entry.pc, entry.line);
  for ( const zxl_file_entry_t &entry : item.files )
    zxl_file_table_append(function, at + entry.pc, entry.file.c_str());
  emit_bytes(item.code);
  // The line and file are put back only when the item changed them; otherwise the entry in effect
  // still holds.
  if ( line_before && !item.lines.empty() )
    put_line(&lines, pc(), *line_before);
  if ( file_before && !item.files.empty() )
    zxl_file_table_append(function, pc(), file_before->c_str());
}

int zxl_compiler_t::declare_variable(bool local)
{
  std::string name = zxl_token_text(this);
  // A name may not repeat an argument, and a local may not repeat another local either; error 52
  // carries the name.
  if ( arg_index.count(name) != 0 || (local && local_index.count(name) != 0) )
    return zxl_compile_fail(52, name.c_str());
  slot_index_t &names = local ? local_index : arg_index;
  // Slots are numbered from 0 in declaration order, so 0xFFFF names fill slots 0-65534 and one
  // more is refused.
  if ( names.size() >= 0xFFFF )
    return zxl_limit_passed(local ? "more than 65,535 locals" : "more than 65,535 arguments");
  const uint32_t slot = uint32_t(names.size());
  names.emplace(std::move(name), slot);
  return 0;
}

std::unique_ptr<zxl_compile_item_t> zxl_compiler_t::new_item(zxl_item_kind kind)
{
  std::unique_ptr<zxl_compile_item_t> item;
  // Items are reused from spare_items when there are any; recycle_item clears them before parking
  // them, so only kind has to be set here.
  if ( spare_items.empty() )
  {
    item = std::make_unique<zxl_compile_item_t>();
  }
  else
  {
    item = std::move(spare_items.back());
    spare_items.pop_back();
  }
  item->kind = kind;
  return item;
}

void zxl_compiler_t::recycle_item(std::unique_ptr<zxl_compile_item_t> item)
{
  while ( item != nullptr )
  {
    // base is moved out before the item is parked, so the rest of the chain stays reachable and is
    // cleared iteratively rather than destroyed.
    std::unique_ptr<zxl_compile_item_t> next = std::move(item->base);
    item->name.clear();
    item->code.clear();
    item->lines.clear();
    item->files.clear();
    item->argc = 0;
    spare_items.push_back(std::move(item));
    item = std::move(next);
  }
}

void zxl_compiler_t::record_source_position(const char *file, int32_t line)
{
  if ( function == nullptr )
    return;
  if ( file != nullptr )
    zxl_file_table_append(function, pc(), file);
  // A line past last_line is clamped to it, so code read after the last line of wrapped text is
  // recorded on that line.
  if ( line >= 0 )
    zxl_line_table_append(&lines, pc(), uint32_t(std::min(line, last_line)));
}

bool append_string_literal(std::string *out, const lexer_token_t &token)
{
  const std::string_view text = token.text.view();
  // Only a token whose flag is 1 is converted to two bytes per UTF-16 unit, low byte first; every
  // other literal is copied unchanged.
  if ( token.flag != 1 )
  {
    out->append(text);
    return true;
  }
  wide_string_t wide;
  if ( !utf8_to_utf16(&wide, text.data(), ptrdiff_t(text.size())) )
  {
    zxl_compile_fail(ZXL_BAD_WIDE_LITERAL);
    return false;
  }
  out->reserve(out->size() + text.size() * 2);
  // For example, "é" (UTF-8 C3 A9) becomes the bytes E9 00.
  for ( size_t i = 0; i + 1 < wide.size(); ++i ) // the conversion ends with a 0 unit
  {
    out->push_back(char(wide[i] & 0xFF));
    out->push_back(char(wide[i] >> 8));
  }
  return true;
}

// ---------------------------------------------------------------------------------------------------------
// Compilation and entry points

namespace {

// Forgets a failed compilation: the function under compilation keeps an empty body and is no longer marked
// as being compiled.
void abandon_function(zxl_compiler_t *c)
{
  if ( c->function != nullptr )
  {
    c->function->clear_body();
    c->function->activation = 0;
    c->function = nullptr;
  }
}

bool zxl_compile_program(zxl_engine_t *engine, zxl_name_resolver_t *resolver, qstring *error, bool natives,
                         int32_t last_line = INT32_MAX)
{
  zxl_compiler_t c;
  c.last_line = last_line;
  c.feed = compiler_read_token;
  c.rules = zxl_rules;
  c.actions = zxl_actions.data();
  c.engine = engine;
  c.resolver = resolver;
  c.native_permission = natives;
  token_reader_t *reader = engine->reader.get();
  struct user_data_scope_t
  {
    token_reader_t *reader;
    void *saved;
    // The reader's previous user data is restored when the compilation ends, even by an exception,
    // so compiler_line_callback reaches this compiler only while it runs.
    ~user_data_scope_t() { reader->set_user_data(saved); }
  } scope {reader, reader->set_user_data(&c)};
  // qerrno is cleared first, so a code that format_compile_error reads belongs to this
  // compilation.
  qerrno_set(0);
  bool ok = false;
  try
  {
    ok = grammar_driver(&c, 0);
  }
  catch ( ... )
  {
    // On an exception, the function under compilation is left with an empty body before the
    // exception propagates.
    abandon_function(&c);
    throw;
  }
  if ( !ok )
  {
    format_compile_error(-1, c.token, reader, error);
    abandon_function(&c);
  }
  else if ( error != nullptr )
  {
    error->clear();
  }
  return ok;
}

} // namespace

bool zxl_compile_source_file(const char *path, qstring *error, uint32_t flags)
{
  const compilation_scope_t scope;
  zxl_engine_t *engine = zxl_get_engine();
  token_reader_t *reader = engine->reader.get();
  engine->include_paths.set_paths(nullptr, false);
  struct end_input_t
  {
    token_reader_t *reader;
    bool reset;
    ~end_input_t() { reader->end_input(reset); }
  } end_input {reader, (flags & ZXL_COMPILE_RESET_MACROS) != 0};
  if ( reader->open_file(path) != 0 )
  {
    if ( error != nullptr )
      *error = prefixed_error_text(path, -1);
    return false;
  }
  // Only ZXL_COMPILE_DEFAULT_NAMES supplies a resolver, and natives are allowed unless
  // ZXL_COMPILE_NO_NATIVES is set.
  zxl_name_resolver_t *resolver = (flags & ZXL_COMPILE_DEFAULT_NAMES) != 0 ? &zxl_default_resolver : nullptr;
  return zxl_compile_program(engine, resolver, error, (flags & ZXL_COMPILE_NO_NATIVES) == 0);
}

namespace {

bool compile_text_source(const char *text, qstring *error, zxl_name_resolver_t *resolver, bool restrict_natives,
                         int32_t last_line)
{
  const compilation_scope_t scope;
  zxl_engine_t *engine = zxl_get_engine();
  token_reader_t *reader = engine->reader.get();
  // The reader keeps no pointer into the text once the compilation is over.
  struct end_input_t
  {
    token_reader_t *reader;
    ~end_input_t() { reader->end_input(false); }
  } end_input {reader};
  reader->set_text(text, nullptr);
  return zxl_compile_program(engine, resolver, error, !restrict_natives, last_line);
}

} // namespace

bool zxl_compile_text(const char *text, qstring *error, zxl_name_resolver_t *resolver, bool restrict_natives)
{
  return compile_text_source(text, error, resolver, restrict_natives, INT32_MAX);
}

bool zxl_compile_wrapped_text(const char *function_name, const char *text, qstring *error,
                              zxl_name_resolver_t *resolver)
{
  qstring wrapper;
  zxl_wrapper_text(&wrapper, function_name, text);
  // The wrapper closes the text on a line of its own, so that a "//" comment at its end cannot swallow the close;
  // the code of the text's last statement, emitted once that line is read, belongs to the text's last line.
  const size_t breaks = size_t(std::count(text, text + std::strlen(text), '\n'));
  return compile_text_source(wrapper.c_str(), error, resolver, false, int32_t(std::min<size_t>(breaks + 1, INT32_MAX)));
}

bool zxl_set_function_code(const char *name, int32_t params, const uint8_t *code, size_t length)
{
  const compilation_scope_t scope;
  const int32_t index = zxl_define_function(name);
  // A negative index means the function could not be defined, and its code is left untouched.
  if ( index < 0 )
    return false;
  zxl_function_t *f = zxl_function_at(index);
  f->body.clear();
  zxl_code_append(&f->body, code, length);
  f->code_length = zxl_code_length(f->body);
  f->param_count = params;
  // An activation of 0 is the state abandon_function also leaves behind after a failed
  // compilation.
  f->activation = 0;
  return true;
}

bool zxl_check_call_arity(const zxl_engine_t *engine, int32_t index, size_t count)
{
  const critical_section_guard_t guard(zxl_script_lock);
  size_t params = 0;
  size_t defaults = 0;
  bool variadic = false;
  if ( index < 0 )
  {
    // Natives are addressed by negative indexes, so -3 means native 3; anything out of range
    // answers false.
    const uint64_t n = uint64_t(-int64_t(index));
    if ( n >= engine->natives.size() )
      return false;
    const zxl_native_t &native = *engine->natives[size_t(n)];
    const std::string_view kinds = native.arg_kinds.view();
    params = kinds.size();
    // Trailing ZK_ANY kinds are not counted as parameters, and their presence makes the native
    // variadic.
    while ( params > 0 && uint8_t(kinds[params - 1]) == ZK_ANY )
      --params;
    variadic = params != kinds.size();
    defaults = native.defaults.size();
  }
  else
  {
    if ( index == ZXL_NO_FUNCTION || size_t(index) >= engine->functions.size() )
      return false;
    const zxl_function_t &f = *engine->functions[size_t(index)];
    params = size_t(std::max(f.param_count, 0));
    defaults = f.defaults.size();
  }
  // For example, 3 parameters with 1 default accept 2 or 3 arguments, while a variadic native with
  // the same counts accepts 2 or more.
  return count + defaults >= params && (variadic || count <= params);
}

int compiler_line_callback(void *user_data, const char *file_name, int32_t line_number, const char *)
{
  // Without user data, the position is ignored; the callback always returns 0.
  if ( user_data != nullptr )
    static_cast<zxl_compiler_t *>(user_data)->record_source_position(file_name, line_number);
  return 0;
}
