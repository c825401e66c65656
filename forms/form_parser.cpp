// The form description language.
#include "forms/form_parser.h"

#include "core/ascii.h"
#include "core/qstring.h"
#include "core/ui_callback.h"
#include "core/unicode.h"
#include "forms/form_field_kinds.h"
#include "forms/form_values.h"
#include "forms/inputs/input_requests.h"
#include "ui/message_box_header.h"

#include <QStringList>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// The kind of a letter a form text may write after a field's colon or a percent sign; null for any other.
const form_field_kind_t *written_kind(char letter)
{
  const form_field_kind_t *kind = form_field_kind(letter);
  return kind != nullptr && kind->written ? kind : nullptr;
}

// Only a space or a tab counts as blank. Newlines and other whitespace are not blank here.
bool is_blank(char c)
{
  return c == ' ' || c == '\t';
}

// Compares word with the text at pos, ignoring ASCII case, and is false when word would run past
// the end. For example, "autosync" matches the word "AUTOSYNC".
bool starts_with_nocase(const std::string &text, size_t pos, const char *word)
{
  const size_t n = std::strlen(word);
  if ( pos + n > text.size() )
    return false;
  for ( size_t i = 0; i < n; ++i )
    if ( ascii_toupper(static_cast<unsigned char>(text[pos + i]))
         != ascii_toupper(static_cast<unsigned char>(word[i])) )
      return false;
  return true;
}

void report_error_at(const std::string &text, size_t pos)
{
  // pos is clamped to the text size, so a position at or past the end prints an empty tail instead
  // of reading beyond the buffer.
  warning_printf("form: error at %s", text.c_str() + std::min(pos, text.size()));
}

// atoi over the text, refusing (nullopt) a number that does not fit an int. No digits read as 0, like atoi.
std::optional<int> checked_atoi(const std::string &text)
{
  // Leading whitespace and one sign are skipped. Reading stops at the first non-digit, so "12abc"
  // gives 12.
  size_t i = 0;
  while ( i < text.size() && ascii_isspace(text[i]) )
    ++i;
  bool negative = false;
  if ( i < text.size() && (text[i] == '+' || text[i] == '-') )
    negative = text[i++] == '-';
  int64_t value = 0;
  for ( ; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i )
  {
    value = value * 10 + (text[i] - '0');
    // The loop allows INT_MAX + 1 so that "-2147483648" survives until it is negated to INT_MIN.
    // "2147483648" passes here but is refused after the sign is applied.
    if ( value > int64_t(INT_MAX) + 1 )
      return std::nullopt;
  }
  value = negative ? -value : value;
  if ( value > INT_MAX || value < INT_MIN )
    return std::nullopt;
  return int(value);
}

// An unsigned number with C base prefixes (0x, 0), refused when it does not fit an int.
std::optional<int> checked_unsigned(const std::string &text)
{
  size_t i = 0;
  while ( i < text.size() && ascii_isspace(text[i]) )
    ++i;
  // No sign is accepted. A leading "0x" means hex, and any other leading '0' means octal, read
  // with the '0' as its first digit. So "0x1F" gives 31, "017" gives 15, and "08" gives 0 because
  // '8' stops an octal number.
  int radix = 10;
  if ( i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X') )
  {
    radix = 16;
    i += 2;
  }
  else if ( i < text.size() && text[i] == '0' )
  {
    radix = 8;
  }
  int64_t value = 0;
  for ( ; i < text.size(); ++i )
  {
    // Any character that is not a digit of the radix maps to at least the radix and ends the
    // number. Empty text or "0x" alone therefore gives 0 rather than nullopt.
    const int d = ascii_isdigit(text[i])    ? text[i] - '0'
                  : ascii_isxdigit(text[i]) ? ascii_tolower(text[i]) - 'a' + 10
                                            : 99;
    if ( d >= radix )
      break;
    value = value * radix + d;
    if ( value > INT_MAX )
      return std::nullopt;
  }
  return int(value);
}

// Digits at pos, as an int; pos advances past them. nullopt when they do not fit.
std::optional<int> read_id(const std::string &text, size_t *pos)
{
  // No digits at all gives 0 and leaves *pos unmoved. Callers that need a number to be present
  // compare the position before and after the call.
  int64_t value = 0;
  while ( *pos < text.size() && text[*pos] >= '0' && text[*pos] <= '9' )
  {
    value = value * 10 + (text[(*pos)++] - '0');
    if ( value > INT_MAX )
      return std::nullopt;
  }
  return int(value);
}

// The visible text of a label for fitting: after the last '#', blanks trimmed, "~x~" resolved, '&' removed.
QString fitting_text(const std::string &label)
{
  std::string visible = label_text_after_hint(label, false);
  visible.erase(std::remove(visible.begin(), visible.end(), '~'), visible.end());
  visible.erase(std::remove(visible.begin(), visible.end(), '&'), visible.end());
  return QString::fromUtf8(visible.c_str(), int(visible.size())).trimmed();
}

// Splits the text after a field's colon at the unescaped colons, removing the escapes.
std::vector<std::string> split_subfields(const std::string &text)
{
  std::vector<std::string> parts;
  // The text is copied so that split_at_unescaped_colon can work in a writable buffer. Each part
  // is read as a C string from rest. For example, "C1:5:20" yields "C1", "5" and "20", and index 1
  // is the width subfield.
  std::string copy = text;
  for ( char *rest = copy.data(); rest != nullptr; )
  {
    char *next = split_at_unescaped_colon(rest);
    parts.emplace_back(rest);
    rest = next;
  }
  return parts;
}

// The state of one line being read.
class line_reader_t
{
public:
  // The reader keeps references to the line, the arguments and both callbacks, so it must not
  // outlive them. parse_form_line builds one on the stack for each line.
  line_reader_t(form_layout_t *form, const std::string &line, int index, form_args_t &args, int start,
                const form_chooser_width_t &chooser_width, const form_value_text_t &value_text)
    : form_(form), line_(line), index_(index), args_(args), start_(start), chooser_width_(chooser_width),
      value_text_(value_text)
  {
  }

  bool read();

private:
  // The vector for this line must already exist. parse_form_line resizes form->lines before
  // reading.
  std::vector<form_item_t> &items() { return form_->lines[size_t(index_)]; }
  bool advance(int64_t by)
  {
    // column_ is 64-bit so that long lines cannot overflow before the limit check. A false result
    // makes the whole line fail.
    column_ += by;
    return column_ <= form_max_columns;
  }
  form_item_t make_item(char type, size_t offset)
  {
    form_item_t item;
    item.type = type;
    item.column = int(column_);
    item.line = index_;
    // Each "%/" or "%*" already read on the line moves the recorded offset back by two. After one
    // "%/", an item found at offset 10 records 8.
    item.source_offset = int(offset) - 2 * skipped_;
    return item;
  }
  void start_run(size_t offset)
  {
    run_open_ = true;
    run_.clear();
    // The run's column and offset come from its first character. column_ does not move while the
    // run collects text, so the run is placed as one label in end_run.
    run_column_ = column_;
    run_offset_ = offset;
  }
  bool end_run();
  void number_item(form_item_t &item, bool take_number)
  {
    // Only a field takes a new number. A label takes the current counter without consuming it, so
    // it shares the number of the field that follows it.
    item.number = take_number ? form_->field_counter++ : form_->field_counter;
    item.start = item.number == start_;
  }
  // Each reads the element at *at and moves *at past it; false when the line fails there.
  void read_escape(size_t *at);
  [[nodiscard]] bool percent_element_at(size_t i) const; // "%%", "%/", "%*" or a dynamic label
  bool read_percent(size_t *at);
  bool read_element(size_t *at); // a '<': separator, tab marker or field
  bool read_tab_marker(size_t *at);
  bool read_field(size_t lt, size_t *next);
  // The colon and '>' of the field at lt, and its label with "\:" turned into ':'; false when it has none.
  bool find_field_parts(size_t lt, size_t *colon, size_t *gt, std::string *label) const;
  // The width subfield (input length or flags) and the screen width.
  static bool read_subfields(const form_field_kind_t &kind, const std::string &text, form_item_t *field);
  void take_natural_width(const form_field_kind_t &kind, int label_width, form_item_t *field) const;
  // Appends the field, after its label item unless the label belongs to the control.
  bool push_field(const form_field_kind_t &kind, form_item_t field, size_t lt, const QString &label_text,
                  int label_width);
  bool read_member(form_item_t member, const std::string &after_letter, size_t *consumed);
  // The open group at that column, made when there is none (a radio group takes a field number).
  int open_group_at(int column, bool radio);
  // The member that closes a group gives it its place, its id and its value pointer (the next argument).
  bool close_group(form_group_t *group, int slot, int group_id);
  bool read_dynamic_label(size_t percent, size_t *next);

  form_layout_t *form_;
  const std::string &line_;
  int index_;
  form_args_t &args_;
  int start_;
  const form_chooser_width_t &chooser_width_;
  const form_value_text_t &value_text_;
  int64_t column_ = 0;
  int skipped_ = 0; // "%/" and "%*" elements read so far
  bool run_open_ = false;
  std::string run_;
  int64_t run_column_ = 0;
  size_t run_offset_ = 0;
};

bool line_reader_t::end_run()
{
  if ( !run_open_ )
    return true;
  run_open_ = false;
  // The column later advances over the whole run, trailing blanks included, while the stored text
  // drops them. The run "Name  " stores "Name" with width 4 and moves the column by 6.
  const int64_t length = int64_t(run_.size());
  std::string text = run_;
  while ( !text.empty() && is_blank(text.back()) )
    text.pop_back();
  const size_t hash = text.rfind('#');
  const std::string after = hash == std::string::npos ? text : text.substr(hash + 1);
  form_item_t item;
  item.type = 0;
  item.column = int(run_column_);
  item.line = index_;
  item.source_offset = int(run_offset_) - 2 * skipped_;
  // Width counts the characters after the last '#', skipping '~'. The run "#tip#Na~m~e" has width
  // 4 but keeps its full text, hint included.
  item.width = int(std::count_if(after.begin(), after.end(), [](char c) { return c != '~'; }));
  item.text = QString::fromUtf8(text.c_str(), int(text.size()));
  item.number = form_->field_counter;
  items().push_back(std::move(item));
  column_ = run_column_;
  return advance(length);
}

bool line_reader_t::read_dynamic_label(size_t percent, size_t *next)
{
  size_t p = percent + 1;
  // A dynamic label is '%', optional digits for an id, then a kind letter. percent_element_at has
  // already checked that the letter exists and is written, so line_[p] is in range.
  const auto id = read_id(line_, &p);
  if ( !id )
    return false;
  const char letter = line_[p];
  void *value = nullptr;
  // The argument kind comes from the letter, and arguments are taken in the order their elements
  // appear. A failed take refuses the line.
  if ( !args_.take(form_item_kind(letter).value_arg, &value) )
    return false;
  form_item_t item = make_item(letter == 'h' ? 'h' : ' ', percent);
  item.id = *id;
  item.arg = value;
  item.value_type = letter;
  // With a null argument the text stays empty. A caller-supplied value_text_ formatter takes
  // precedence over the built-in decimal conversion.
  if ( value == nullptr )
    warning_printf("form: nullptr is an invalid input field argument");
  else if ( value_text_ )
    (void)value_text_(value, letter, &item.text);
  else
    (void)value_to_text(value, letter, 10, &item.text);
  // A text of several lines is as wide as its longest line. For example, "ab\ncdef" has width 4.
  int widest = 0;
  for ( const QString &part : item.text.split(QLatin1Char('\n')) )
    widest = std::max(widest, int(part.size()));
  item.width = widest;
  item.number = form_->field_counter;
  item.start = item.number == start_;
  *next = p + 1;
  // With id 0 and empty text, the element is still consumed, but no item is added and the column
  // does not move.
  if ( *id > 0 || !item.text.isEmpty() )
  {
    items().push_back(std::move(item));
    return advance(widest);
  }
  return true;
}

bool line_reader_t::read_member(form_item_t member, const std::string &rest, size_t *consumed)
{
  // rest starts right after the type letter and id, at the '>' that must follow.
  if ( rest.empty() || rest[0] != '>' )
    return false;
  // After the '>' that ends the member, optional digits followed by another '>' close the group
  // with those digits as its id. So "<B:R>>" closes with id 0 and "<B:R>7>" closes with id 7.
  // Digits with no '>' after them stay in the line as text.
  size_t p = 1;
  bool closes = false;
  int group_id = 0;
  {
    size_t q = p;
    const auto digits = read_id(rest, &q);
    if ( !digits )
      return false;
    if ( q < rest.size() && rest[q] == '>' )
    {
      closes = true;
      group_id = *digits;
      p = q + 1;
    }
  }
  *consumed = p;
  const bool radio = member.type == 'R';
  // There are four open-group slots, one for each pairing of radio or check box with upper or
  // lower letter. Its first member fixes a slot's column, and later members snap to it. Members on
  // later lines therefore join the same group even when indented differently.
  const int slot = (radio ? 0 : 1) + (member.lowercase ? 2 : 0);
  if ( form_->open_slots[slot] == -1 )
    form_->open_slots[slot] = member.column;
  else
    member.column = form_->open_slots[slot];
  const int g = open_group_at(member.column, radio);
  form_group_t &group = form_->groups[size_t(g)];
  if ( group.members.empty() )
  {
    // A member on the same line as the group's first member makes the group horizontal. Members on
    // later lines keep it vertical.
    group.first_line = index_;
  }
  else if ( group.first_line == index_ )
  {
    group.horizontal = true;
  }
  // All radio members share the group's single number. Each check box takes its own field number.
  if ( radio )
  {
    member.number = group.number;
    member.start = member.number == start_;
  }
  else
  {
    number_item(member, true);
  }
  member.group = g;
  const int width = member.width;
  // The group stores its members as (line, index) pairs into form->lines. Those pairs stay valid
  // because items are only appended.
  group.members.emplace_back(index_, int(items().size()));
  items().push_back(member);
  // The column advances by the member width set in read_field, which is the label width plus 2,
  // counted from where the '<' was read rather than from the snapped column.
  if ( !advance(width) )
    return false;
  return !closes || close_group(&group, slot, group_id);
}

int line_reader_t::open_group_at(int column, bool radio)
{
  // The loop keeps the last open group found at that column.
  int g = -1;
  for ( size_t i = 0; i < form_->groups.size(); ++i )
    if ( !form_->groups[i].closed && form_->groups[i].column == column )
      g = int(i);
  if ( g >= 0 )
    return g;
  form_group_t group;
  group.column = column;
  group.first_line = index_;
  // A radio group consumes a field number when it is created. Its members then reuse that number
  // in read_member.
  if ( radio )
    group.number = form_->field_counter++;
  form_->groups.push_back(group);
  return int(form_->groups.size()) - 1;
}

bool line_reader_t::close_group(form_group_t *group, int slot, int group_id)
{
  // The group's position, line, offset and type come from its first member. It spans one line when
  // horizontal, or as many lines as it has members otherwise.
  const form_item_t &first = form_->lines[size_t(group->members[0].first)][size_t(group->members[0].second)];
  group->column = first.column;
  group->first_line = first.line;
  group->source_offset = first.source_offset;
  group->type = first.type;
  group->line_count = group->horizontal ? 1 : int(group->members.size());
  group->id = group_id;
  void *value = nullptr;
  // The value pointer is the next argument, of the 16-bit mask kind. A null pointer leaves the
  // initial value at 0.
  if ( !args_.take(form_arg_kind::mask16, &value) )
    return false;
  group->value = static_cast<uint16_t *>(value);
  group->initial = group->value != nullptr ? *group->value : 0;
  group->closed = true;
  // Freeing the slot makes the next member of this kind start a new group.
  form_->open_slots[slot] = -1;
  return true;
}

bool line_reader_t::find_field_parts(size_t lt, size_t *colon_out, size_t *gt_out, std::string *label) const
{
  // The first colon not written "\:", then the first '>' after it.
  size_t colon = std::string::npos;
  // A "\:" is skipped, so a label may contain colons. In "<a\:b:D1>" the field's colon is the
  // second one.
  for ( size_t i = lt + 1; i < line_.size(); ++i )
  {
    if ( line_[i] == '\\' && i + 1 < line_.size() && line_[i + 1] == ':' )
    {
      ++i;
      continue;
    }
    if ( line_[i] == ':' )
    {
      colon = i;
      break;
    }
  }
  if ( colon == std::string::npos )
    return false;
  // The '>' is searched for only after the colon, so any '>' inside the label does not end the
  // field.
  const size_t gt = line_.find('>', colon);
  if ( gt == std::string::npos )
    return false;
  // Leading blanks of the label are dropped, and each backslash of a "\:" is left out. "<
  // a\:b:D1>" gives the label "a:b".
  size_t i = lt + 1;
  while ( i < colon && is_blank(line_[i]) )
    ++i;
  for ( ; i < colon; ++i )
  {
    if ( line_[i] == '\\' && i + 1 < colon && line_[i + 1] == ':' )
      continue;
    *label += line_[i];
  }
  *colon_out = colon;
  *gt_out = gt;
  return true;
}

bool line_reader_t::read_field(size_t lt, size_t *next)
{
  size_t colon = 0;
  size_t gt = 0;
  std::string label;
  if ( !find_field_parts(lt, &colon, &gt, &label) )
    return false;
  size_t p = colon + 1;
  while ( p < gt && is_blank(line_[p]) )
    ++p;
  // The kind letter may follow blanks after the colon. Its case is kept for group members, where a
  // lowercase letter picks its own slot, and the item type is uppercased.
  const char letter = line_[p];
  const form_field_kind_t *kind = written_kind(letter);
  if ( kind == nullptr )
    return false;
  ++p;
  const auto id = read_id(line_, &p);
  if ( !id )
    return false;
  const QString label_text = QString::fromUtf8(label.c_str(), int(label.size()));
  const int label_width = visible_label_width(label);

  if ( kind->group_member )
  {
    form_item_t member = make_item(char(ascii_toupper(letter)), lt);
    member.lowercase = ascii_islower(letter);
    member.id = *id;
    member.text = label_text;
    member.width = label_width + 2;
    size_t consumed = 0;
    if ( !read_member(member, line_.substr(p), &consumed) )
      return false;
    *next = p + consumed;
    return true;
  }

  form_item_t field = make_item(letter, lt);
  field.id = *id;
  field.text = label_text;
  // The subfield text runs from after the colon to the '>', so its first part is the letter and id
  // and the width parts follow.
  if ( !read_subfields(*kind, line_.substr(colon + 1, gt - colon - 1), &field) )
    return false;
  // The kind's own take_args pulls that field's arguments. It runs before take_natural_width,
  // which may need field->arg2.
  if ( !kind->take_args(*kind, args_, field) )
    return false;
  if ( field.width == 0 )
    take_natural_width(*kind, label_width, &field);
  *next = gt + 1;
  return push_field(*kind, std::move(field), lt, label_text, label_width);
}

bool line_reader_t::read_subfields(const form_field_kind_t &kind, const std::string &text, form_item_t *field)
{
  const std::vector<std::string> subfields = split_subfields(text);
  // A missing subfield reads as empty, which checked_atoi turns into 0. "D1:10" gives a length of
  // 10 and a screen width of 0.
  const std::string width_field = subfields.size() > 1 ? subfields[1] : std::string();
  const std::string screen_field = subfields.size() > 2 ? subfields[2] : std::string();
  if ( kind.width_is_flags )
  {
    const auto flags = checked_unsigned(width_field);
    if ( !flags )
      return false;
    field->flags = *flags;
    if ( kind.fixed_length != 0 )
      field->max_length = kind.fixed_length;
  }
  else
  {
    const auto length = checked_atoi(width_field);
    if ( !length )
      return false;
    // A negative length is clamped to 0. For kinds with relative input, a leading '+', as in
    // "N1:+5", also sets flags to 1.
    field->max_length = unsigned(std::max(*length, 0));
    if ( kind.relative_input )
    {
      size_t i = 0;
      while ( i < width_field.size() && is_blank(width_field[i]) )
        ++i;
      if ( i < width_field.size() && width_field[i] == '+' )
        field->flags = 1;
    }
  }
  const auto screen = checked_atoi(screen_field);
  // The screen width must lie between 0 and form_max_columns. Zero means the field falls back to
  // its natural width.
  if ( !screen || *screen < 0 || *screen > form_max_columns )
    return false;
  field->width = *screen;
  return true;
}

void line_reader_t::take_natural_width(const form_field_kind_t &kind, int label_width, form_item_t *field) const
{
  switch ( kind.natural_width )
  {
    case form_natural_width::none:
      break;
    case form_natural_width::label:
      field->width = label_width;
      break;
    case form_natural_width::colour:
      field->width = form_colour_field_width;
      break;
    case form_natural_width::chooser:
      // A chooser's width comes from the callback applied to arg2, capped at form_max_columns. It
      // is 0 without the callback or arg2, and the flags are set to 1 in every case.
      field->width = chooser_width_ && field->arg2 != nullptr ? std::min(chooser_width_(field->arg2), form_max_columns)
                                                              : 0;
      field->flags = 1;
      break;
  }
}

bool line_reader_t::push_field(const form_field_kind_t &kind, form_item_t field, size_t lt, const QString &label_text,
                               int label_width)
{
  // When the label is part of the control, a single item is pushed. A zero width still moves the
  // column by one.
  if ( kind.label_in_control() )
  {
    number_item(field, true);
    const int width = field.width;
    items().push_back(std::move(field));
    return advance(width == 0 ? 1 : width);
  }
  // Otherwise a label item is pushed before the field, and the field starts right after the label.
  // With the counter at 4, both items get number 4 and the counter becomes 5.
  form_item_t label_item = make_item(0, lt);
  label_item.text = label_text;
  label_item.width = label_width;
  number_item(label_item, false);
  field.column = int(column_ + label_width);
  number_item(field, true);
  const int width = field.width;
  items().push_back(std::move(label_item));
  items().push_back(std::move(field));
  return advance(int64_t(label_width) + (width == 0 ? 1 : width));
}

bool line_reader_t::read()
{
  std::string trimmed_line = line_;
  while ( !trimmed_line.empty() && is_blank(trimmed_line.back()) )
    trimmed_line.pop_back();
  // trimmed_line serves only this test. A line that holds only "<->", blanks aside, becomes a
  // single '-' item.
  const size_t first = trimmed_line.find_first_not_of(" \t");
  if ( first != std::string::npos && trimmed_line.compare(first, std::string::npos, "<->") == 0 )
  {
    // The blanks before it count as they do on any line, so common indentation comes off this line too.
    column_ = int64_t(first);
    items().push_back(make_item('-', first));
    return true;
  }
  size_t i = 0;
  while ( i < line_.size() )
  {
    const char c = line_[i];
    bool read = true;
    if ( c == ' ' || c == '\t' )
    {
      if ( run_open_ )
        run_ += c;
      else
        read = advance(1);
      ++i;
    }
    else if ( c == '\\' )
    {
      read_escape(&i);
    }
    else if ( c == '|' )
    {
      // A '|' ends any text run and takes one column, but it adds no item.
      read = end_run() && advance(1);
      ++i;
    }
    else if ( c == '%' && percent_element_at(i) )
    {
      read = end_run() && read_percent(&i);
    }
    else if ( c == '<' )
    {
      read = end_run() && read_element(&i);
    }
    else
    {
      // Every other character joins the current run, or starts one, including a '>' left outside
      // any element.
      if ( !run_open_ )
        start_run(i);
      run_ += c;
      ++i;
    }
    if ( !read )
      return false;
  }
  return end_run();
}

void line_reader_t::read_escape(size_t *at)
{
  const size_t i = *at;
  // A backslash at the very end of the line is kept as a literal backslash.
  if ( i + 1 >= line_.size() )
  {
    if ( !run_open_ )
      start_run(i);
    run_ += '\\';
    *at = i + 1;
    return;
  }
  // Outside a run, the escaped character starts a run without its backslash, while an escaped
  // blank is consumed with no text and no column. Inside a run, both characters are kept as
  // written.
  if ( !run_open_ )
  {
    if ( line_[i + 1] != ' ' )
    {
      start_run(i + 1);
      run_ += line_[i + 1];
    }
  }
  else
  {
    run_ += '\\';
    run_ += line_[i + 1];
  }
  *at = i + 2;
}

bool line_reader_t::percent_element_at(size_t i) const
{
  if ( i + 1 < line_.size() && (line_[i + 1] == '%' || line_[i + 1] == '/') )
    return true;
  // Otherwise the element is optional digits followed by '*' or by a letter whose kind is written.
  // For example, "%12" is followed by such a letter.
  size_t p = i + 1;
  while ( p < line_.size() && ascii_isdigit(line_[p]) )
    ++p;
  return p < line_.size() && (line_[p] == '*' || written_kind(line_[p]) != nullptr);
}

bool line_reader_t::read_percent(size_t *at)
{
  const size_t i = *at;
  if ( line_[i + 1] == '%' )
  {
    // "%%" starts a new run holding one '%', and any text that follows joins that run.
    start_run(i + 1);
    run_ += '%';
    *at = i + 2;
    return true;
  }
  if ( line_[i + 1] == '/' )
  {
    // "%/" adds no item and takes no column. It only counts toward the offset shift in make_item.
    ++skipped_;
    *at = i + 2;
    return true;
  }
  size_t p = i + 1;
  while ( ascii_isdigit(line_[p]) )
    ++p;
  if ( line_[p] != '*' )
    return read_dynamic_label(i, at);
  void *data = nullptr;
  // "%<digits>*" takes the caller-data argument, records it both on a '*' item and on the form,
  // and takes no column.
  if ( !args_.take(form_arg_kind::caller_data, &data) )
    return false;
  form_item_t item = make_item('*', i);
  item.arg = data;
  form_->caller_data = data;
  items().push_back(std::move(item));
  ++skipped_;
  *at = p + 1;
  return true;
}

bool line_reader_t::read_element(size_t *at)
{
  const size_t i = *at;
  if ( line_.compare(i, 3, "<|>") == 0 )
  {
    items().push_back(make_item('|', i));
    *at = i + 3;
    return true;
  }
  if ( line_.compare(i, 2, "<=") == 0 )
    return read_tab_marker(at);
  // A "<-" inside a line is refused. Only a line holding "<->" alone is accepted, and read()
  // handles that case before the loop.
  if ( line_.compare(i, 2, "<-") == 0 )
    return false;
  return read_field(i, at);
}

bool line_reader_t::read_tab_marker(size_t *at)
{
  const size_t i = *at;
  // A tab marker must be the line's first item and must have the form "<=:text>".
  if ( !items().empty() || i + 2 >= line_.size() || line_[i + 2] != ':' )
    return false;
  const size_t gt = line_.find('>', i + 3);
  if ( gt == std::string::npos )
    return false;
  form_item_t item = make_item('=', i);
  item.text = QString::fromUtf8(line_.c_str() + i + 3, int(gt - i - 3));
  size_t p = gt + 1;
  size_t q = p;
  const auto id = read_id(line_, &q);
  if ( !id )
    return false;
  // An id counts only when digits follow the '>' and are closed by another '>'. "<=:Page>3>" gives
  // the text "Page" and id 3.
  if ( q > p && q < line_.size() && line_[q] == '>' )
  {
    item.id = *id;
    p = q + 1;
  }
  items().push_back(std::move(item));
  *at = p;
  return true;
}

// Common indentation goes.
void remove_common_indent(form_layout_t *form)
{
  // The indent is the smallest first-item column over all non-empty lines. With lines starting at
  // 4 and 6, the columns become 0 and 2.
  int indent = INT_MAX;
  for ( const auto &line : form->lines )
    if ( !line.empty() )
      indent = std::min(indent, line.front().column);
  if ( indent == INT_MAX || indent <= 0 )
    return;
  for ( auto &line : form->lines )
    for ( form_item_t &item : line )
      item.column = std::max(0, item.column - indent);
  for ( form_group_t &group : form->groups )
    group.column = std::max(0, group.column - indent);
}

// Plain labels, check boxes and radio buttons take no more cells than their text needs in the proportional font.
void fit_label_widths(form_layout_t *form, const form_text_measure_t &measure)
{
  for ( auto &line : form->lines )
    for ( form_item_t &item : line )
    {
      // Only plain labels (type 0) and group members are fitted.
      if ( item.type != 0 && !form_item_kind(item.type).group_member )
        continue;
      const QString visible = fitting_text(item.text.toStdString());
      if ( visible.isEmpty() )
        continue;
      // The text is measured against as many 'X' characters. A non-positive measure skips the
      // item, which avoids dividing by zero.
      const double exes = measure(QString(visible.size(), QLatin1Char('X')));
      if ( exes <= 0 )
        continue;
      // Width 10, with the text measuring 60 and ten 'X' measuring 100, gives ceil(6) = 6. The min
      // keeps a width from ever growing.
      const float fitted = std::ceil(float(item.width) * float(measure(visible)) / float(exes));
      item.width = std::min(item.width, int(fitted));
    }
}

// A horizontal group is as wide as its members side by side, a vertical one as its widest member; plus the box.
void size_groups(form_layout_t *form)
{
  for ( form_group_t &group : form->groups )
  {
    int width = 0;
    for ( const auto &[line, index] : group.members )
    {
      const int member = form->lines[size_t(line)][size_t(index)].width;
      // Horizontal members 6 and 8 give (6+2) + (8+2) = 18, plus 4 for the box makes 22, capped at
      // form_max_columns.
      width = group.horizontal ? width + member + 2 : std::max(width, member);
    }
    group.width = std::min(width + 4, form_max_columns);
  }
}

// Grid columns of items and groups from the boundaries.
void assign_grid_columns(form_layout_t *form)
{
  // Group members are skipped here because their group supplies the boundaries instead.
  for ( const auto &line : form->lines )
    for ( const form_item_t &item : line )
      if ( !form_item_kind(item.type).group_member )
      {
        form->boundaries.insert(item.column);
        if ( item.width > 0 )
          form->boundaries.insert(item.column + item.width);
      }
  auto &groups = form->groups;
  for ( size_t a = 0; a < groups.size(); ++a )
    for ( size_t b = a + 1; b < groups.size(); ++b )
    {
      const form_group_t &early = groups[a];
      form_group_t &late = groups[b];
      // Two groups share lines when their line ranges overlap, with each range at least one line
      // long. A later group that also starts inside an earlier group's width is pushed one column
      // past it.
      const bool lines_meet = late.first_line < early.first_line + std::max(early.line_count, 1)
                              && early.first_line < late.first_line + std::max(late.line_count, 1);
      if ( late.column < early.column + early.width && lines_meet )
        late.column = std::min(early.column + early.width + 1, 2 * form_max_columns);
    }
  for ( const form_group_t &group : groups )
  {
    form->boundaries.insert(group.column);
    if ( group.width > 0 )
      form->boundaries.insert(group.column + group.width);
  }
  form->sorted_boundaries.assign(form->boundaries.begin(), form->boundaries.end());
  const auto &b = form->sorted_boundaries;
  const int last = int(b.size()) - 1;
  // The grid column is the boundary's index, and the span is the number of boundaries in [column,
  // column+width). With boundaries 0, 10, 20, 30, column 10 and width 20 give grid column 1 and
  // span 2. A column that is not a boundary gets 0 and 0.
  const auto place = [&](int column, int width, int *grid_column, int *span) {
    const auto at = std::lower_bound(b.begin(), b.end(), column);
    if ( at == b.end() || *at != column )
    {
      *grid_column = 0;
      *span = 0;
      return;
    }
    *grid_column = int(at - b.begin());
    const auto end = std::lower_bound(at + 1, b.end(), column + width);
    *span = 1 + int(end - (at + 1));
  };
  for ( auto &line : form->lines )
    for ( form_item_t &item : line )
    {
      if ( form_item_kind(item.type).group_member )
      {
        item.grid_column = 0;
        item.column_span = 0;
        continue;
      }
      place(item.column, item.width, &item.grid_column, &item.column_span);
      // A container with zero width spans from its grid column to the last boundary, and always at
      // least one.
      if ( item.width == 0 && form_item_kind(item.type).container )
        item.column_span = std::max(1, last - item.grid_column);
    }
  for ( form_group_t &group : groups )
    place(group.column, group.width, &group.grid_column, &group.column_span);
}

} // namespace

std::string label_text_after_hint(const std::string &label, bool skip_blanks)
{
  // Returns the text after the last '#'. "#tip#  Name" gives "  Name", or "Name" when skip_blanks
  // is set.
  const size_t hash = label.rfind('#');
  size_t start = hash == std::string::npos ? 0 : hash + 1;
  if ( skip_blanks )
    while ( start < label.size() && is_blank(label[start]) )
      ++start;
  return label.substr(start);
}

std::string label_hint(const std::string &label)
{
  // The hint is the text between a leading '#' and the next '#'. "#tip#Name" gives "tip". Without
  // both marks the hint is empty.
  if ( label.empty() || label[0] != '#' )
    return {};
  const size_t end = label.find('#', 1);
  if ( end == std::string::npos )
    return {};
  return label.substr(1, end - 1);
}

int visible_label_width(const std::string &label)
{
  const std::string visible = label_text_after_hint(label, false);
  // Counts each character after the hint except '~'.
  return int(std::count_if(visible.begin(), visible.end(), [](char c) { return c != '~'; }));
}

bool parse_form_header(const std::string &text, form_args_t &args, form_header_t *header)
{
  *header = form_header_t();
  // A text that is not UTF-8 is refused where it stops being UTF-8.
  for ( const char *cursor = text.c_str(); *cursor != '\0'; )
    if ( utf8_next_char(&cursor) == bad_code_point )
    {
      report_error_at(text, size_t(cursor - text.c_str()));
      return false;
    }
  size_t p = 0;
  // One optional leading '$' is skipped. The keywords that follow may come in any order, may
  // repeat and ignore case.
  if ( p < text.size() && text[p] == '$' )
    ++p;
  for ( ;; )
  {
    if ( starts_with_nocase(text, p, "STARTITEM ") )
    {
      const size_t eol = text.find('\n', p);
      if ( eol == std::string::npos )
      {
        report_error_at(text, p);
        return false;
      }
      // The number runs from after "STARTITEM " to the line end, and each keyword must end with a
      // newline.
      const auto number = checked_atoi(text.substr(p + 10, eol - p - 10));
      if ( !number )
      {
        report_error_at(text, p);
        return false;
      }
      header->start_number = *number;
      p = eol + 1;
    }
    else if ( starts_with_nocase(text, p, "AUTOSYNC\n") )
    {
      header->autosync = true;
      p += 9;
    }
    else if ( starts_with_nocase(text, p, "BUTTON ") )
    {
      const size_t keyword = p;
      p += 7;
      while ( p < text.size() && is_blank(text[p]) )
        ++p;
      int which;
      if ( starts_with_nocase(text, p, "YES") )
      {
        which = form_button_yes;
        p += 3;
      }
      else if ( starts_with_nocase(text, p, "NO") )
      {
        which = form_button_no;
        p += 2;
      }
      else if ( starts_with_nocase(text, p, "CANCEL") )
      {
        which = form_button_cancel;
        p += 6;
      }
      else
      {
        report_error_at(text, keyword);
        return false;
      }
      if ( p < text.size() && text[p] == '*' )
      {
        header->default_button = which;
        ++p;
      }
      // After the button name and the optional '*' that marks it as default, a blank or a newline
      // must follow. Blanks and newlines are then skipped, so the label may sit on the next line.
      if ( p >= text.size() || (!is_blank(text[p]) && text[p] != '\n') )
      {
        report_error_at(text, keyword);
        return false;
      }
      while ( p < text.size() && (is_blank(text[p]) || text[p] == '\n') )
        ++p;
      size_t eol = text.find('\n', p);
      if ( eol == std::string::npos )
        eol = text.size();
      std::string label = text.substr(p, eol - p);
      while ( !label.empty() && is_blank(label.back()) )
        label.pop_back();
      // A label of "NONE" removes that button. Any other text replaces its label.
      if ( label == "NONE" )
        header->buttons[which].reset();
      else
        header->buttons[which] = label;
      p = eol < text.size() ? eol + 1 : eol;
    }
    else
    {
      break;
    }
  }
  // Unlike the keywords, "HELP" is case-sensitive. The help runs to "\nENDHELP\n", and the text
  // keeps the newline that comes before ENDHELP.
  if ( text.compare(p, 5, "HELP\n") == 0 )
  {
    const size_t end = text.find("\nENDHELP\n", p + 4);
    if ( end == std::string::npos )
    {
      report_error_at(text, p);
      return false;
    }
    std::string help = text.substr(p + 5, end + 1 - (p + 5));
    // A help text starting with "%s" is replaced by the next argument, and a null argument gives
    // empty help.
    if ( help.compare(0, 2, "%s") == 0 )
    {
      void *argument = nullptr;
      if ( !args.take(form_arg_kind::help_text, &argument) )
      {
        report_error_at(text, p);
        return false;
      }
      help = argument != nullptr ? static_cast<const char *>(argument) : "";
    }
    header->help_text = help;
    header->help_id = 0xFFFE;
    // Nine characters skip "\nENDHELP\n".
    p = end + 9;
  }
  std::string rest = text.substr(p);
  if ( !header->help_text )
  {
    header->help_id = extract_help_marker(rest.data());
    // rest is cut at its first NUL, so anything after a terminator written into the buffer drops
    // out of the title and body.
    rest.resize(std::strlen(rest.c_str()));
  }
  // Any nonzero help id, including the one set by a HELP block, adds a Help button.
  if ( header->help_id != 0 )
    header->buttons[form_button_help] = std::string("Help");
  const size_t eol = rest.find('\n');
  if ( eol == std::string::npos )
  {
    report_error_at(text, p);
    return false;
  }
  // The first remaining line is the title, and the text after it is the body. A text with no
  // newline is refused.
  header->title = rest.substr(0, eol);
  header->body = rest.substr(eol + 1);
  return true;
}

bool parse_form_line(form_layout_t *form, const std::string &line, int line_index, form_args_t &args, int start,
                     const form_chooser_width_t &chooser_width, const form_value_text_t &value_text)
{
  // Lines are only ever grown. The same args object is shared across calls, so arguments are
  // consumed in the order the text lists them.
  if ( form->lines.size() <= size_t(line_index) )
    form->lines.resize(size_t(line_index) + 1);
  line_reader_t reader(form, line, line_index, args, start, chooser_width, value_text);
  return reader.read();
}

bool layout_form_lines(form_layout_t *form, const std::string &text, form_args_t &args, int start,
                       const form_text_measure_t &measure, const form_chooser_width_t &chooser_width,
                       const form_value_text_t &value_text)
{
  size_t b = 0;
  size_t e = text.size();
  // Leading and trailing line breaks are trimmed, and a form with nothing left is refused.
  while ( b < e && (text[b] == '\n' || text[b] == '\r') )
    ++b;
  while ( e > b && (text[e - 1] == '\n' || text[e - 1] == '\r') )
    --e;
  const std::string body = text.substr(b, e - b);
  if ( body.empty() )
  {
    warning_printf("form: error at %s", body.c_str());
    return false;
  }
  // A "%/" anywhere in the body takes the callback argument before any line is read, so this
  // argument comes ahead of every element's arguments.
  if ( body.find("%/") != std::string::npos )
  {
    void *callback = nullptr;
    if ( !args.take(form_arg_kind::callback, &callback) )
    {
      warning_printf("form: error at %s", body.c_str());
      return false;
    }
    form->callback = reinterpret_cast<form_callback_t>(callback);
  }
  // Line ends between a '<' and the next '>' stay inside the element.
  std::vector<std::string> lines(1);
  bool in_element = false;
  // The '<' and '>' characters toggle the in-element state wherever they occur, so a line break
  // after an unmatched '<' joins the next line onto the same line.
  for ( const char c : body )
  {
    if ( c == '<' )
      in_element = true;
    else if ( c == '>' )
      in_element = false;
    if ( c == '\n' && !in_element )
      lines.emplace_back();
    else
      lines.back() += c;
  }
  form->lines.assign(lines.size(), {});
  for ( size_t i = 0; i < lines.size(); ++i )
    if ( !parse_form_line(form, lines[i], int(i), args, start, chooser_width, value_text) )
    {
      warning_printf("form: error at %s", body.c_str());
      return false;
    }

  // A group never closed has no value to edit: the form is refused.
  for ( const form_group_t &group : form->groups )
    if ( !group.closed )
    {
      warning_printf("form: error at %s", body.c_str());
      return false;
    }

  // The order matters. Indentation comes off first, labels are then fitted, groups are sized from
  // the fitted widths, and grid columns use the final positions and group widths.
  remove_common_indent(form);
  if ( measure )
    fit_label_widths(form, measure);
  size_groups(form);
  assign_grid_columns(form);
  return true;
}
