// Field values and their text forms.
#include "forms/form_values.h"

#include "core/catalog_lookup.h"
#include "core/internal_error.h"
#include "core/number_format.h"
#include "core/printf_format.h"
#include "core/qstring.h"
#include "core/qvector.h"
#include "core/text_utils.h"
#include "core/ui_callback.h"
#include "forms/form_field_kind_ops_p.h"
#include "forms/form_field_kinds.h"
#include "platform/hex_digits.h"

#include <QByteArray>

#include <algorithm>
#include <climits>
#include <cstring>
#include <optional>
#include <string>

namespace {

bool is_blank(char c)
{
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

std::string trimmed(const std::string &text)
{
  size_t b = 0;
  size_t e = text.size();
  while ( b < e && is_blank(text[b]) )
    ++b;
  while ( e > b && is_blank(text[e - 1]) )
    --e;
  return text.substr(b, e - b);
}

// The value of a digit of a radix up to 16, or a value no radix accepts.
int digit_value(char c)
{
  const int d = hex_digit_value(static_cast<unsigned char>(c));
  return d >= 0 ? d : 99;
}

// Reads digits of the radix from p while they fit 64 bits; nullopt when none is read or the number overflows.
std::optional<uint64_t> read_digits(const char *&p, int radix)
{
  const char *start = p;
  uint64_t value = 0;
  while ( digit_value(*p) < radix )
  {
    const auto d = uint64_t(digit_value(*p));
    if ( value > (UINT64_MAX - d) / uint64_t(radix) )
      return std::nullopt;
    value = value * uint64_t(radix) + d;
    ++p;
  }
  if ( p == start )
    return std::nullopt;
  return value;
}

// The whole text as a number written in one form: blanks, an optional minus sign, the form's prefix
// (optional) and its digits, blanks. nullopt for anything else.
std::optional<uint64_t> read_in_form(const std::string &text, int radix)
{
  const char *p = text.c_str();
  while ( is_blank(*p) )
    ++p;
  const bool negative = *p == '-';
  if ( negative )
    ++p;
  if ( radix == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') )
    p += 2;
  else if ( radix == 2 && p[0] == '0' && (p[1] == 'b' || p[1] == 'B') )
    p += 2;
  const auto value = read_digits(p, radix);
  while ( is_blank(*p) )
    ++p;
  if ( !value || *p != '\0' )
    return std::nullopt;
  return negative ? 0 - *value : *value;
}

// A C number literal, as print_c_number writes one: a character constant, or a decimal, "0x", "0b" or "0"
// octal number with an optional minus sign and the suffixes u and LL.
std::optional<uint64_t> read_c_literal(const std::string &raw)
{
  const std::string text = trimmed(raw);
  if ( text.size() >= 3 && text.front() == '\'' && text.back() == '\'' )
  {
    const std::string inner = text.substr(1, text.size() - 2);
    if ( inner == "\\0" )
      return 0;
    if ( inner == "\\'" )
      return uint64_t('\'');
    if ( inner.empty() || inner.size() > 8 )
      return std::nullopt;
    uint64_t value = 0;
    for ( const char c : inner )
      value = (value << 8) | static_cast<unsigned char>(c);
    return value;
  }
  const char *p = text.c_str();
  const bool negative = *p == '-';
  if ( negative )
    ++p;
  int radix = 10;
  if ( p[0] == '0' && (p[1] == 'x' || p[1] == 'X') )
  {
    radix = 16;
    p += 2;
  }
  else if ( p[0] == '0' && (p[1] == 'b' || p[1] == 'B') )
  {
    radix = 2;
    p += 2;
  }
  else if ( p[0] == '0' && p[1] != '\0' )
  {
    radix = 8;
  }
  const auto value = read_digits(p, radix);
  if ( *p == 'u' || *p == 'U' )
    ++p;
  if ( (p[0] == 'L' && p[1] == 'L') || (p[0] == 'l' && p[1] == 'l') )
    p += 2;
  if ( !value || *p != '\0' )
    return std::nullopt;
  return negative ? 0 - *value : *value;
}

QString digits_text(uint64_t value, int radix)
{
  char buf[72];
  digits_u64(buf, value, radix, false);
  return QString::fromLatin1(buf);
}

QString literal_of(uint64_t value)
{
  char buf[64];
  print_c_number(buf, sizeof(buf), {value, 0}, 8, CNUM_UTF8_CHAR | CNUM_CHAR);
  // The character form loses zero bytes and falls back on 32 bits, and bytes that are not UTF-8 do not survive
  // the field's text; such values show as hexadecimal, so that reading the text back gives the value again.
  const QString text = QString::fromUtf8(buf);
  if ( const auto back = read_c_literal(text.toUtf8().toStdString()); back && *back == value )
    return text;
  return QStringLiteral("0x") + digits_text(value, 16);
}

QString signed_text(int64_t value, const char *prefix, int radix)
{
  if ( value < 0 )
    return QStringLiteral("-") + QLatin1String(prefix) + digits_text(0 - uint64_t(value), radix);
  return QLatin1String(prefix) + digits_text(uint64_t(value), radix);
}

void warn_unless(bool silent, const char *format, const QByteArray &argument)
{
  if ( !silent )
    warning_printf(format, argument.constData());
}

// Strips a relative input's sign ("+ 5", "-3") when the field takes relative input; *sign is 0 without one.
std::string strip_relative(const std::string &text, const form_field_info_t &field, int *sign)
{
  *sign = 0;
  if ( field.flags != 1 )
    return text;
  const std::string t = trimmed(text);
  if ( t.empty() || (t[0] != '+' && t[0] != '-') )
    return text;
  *sign = t[0] == '+' ? 1 : -1;
  size_t i = 1;
  while ( i < t.size() && is_blank(t[i]) )
    ++i;
  return t.substr(i);
}

uint64_t apply_relative(uint64_t current, uint64_t number, int sign)
{
  if ( sign > 0 )
    return current + number;
  if ( sign < 0 )
    return current - number;
  return number;
}

// Copies a text into a buffer of size bytes; a path (refuse_longer) that does not fit is refused, never cut.
bool copy_to_buffer(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                    bool silent, bool refuse_longer)
{
  if ( size == 0 )
  {
    if ( !silent )
      warning_printf("Bad WIDTH subfield for the field with id %d. For type %c it should be non-zero", field.id, type);
    return false;
  }
  if ( refuse_longer && text.size() >= size )
  {
    if ( !silent )
      warning_printf("The path is too long (at most %d bytes): %s", int(size - 1), text.c_str());
    return false;
  }
  size_t n = std::min(text.size(), size - 1);
  // Never cut inside a UTF-8 sequence.
  while ( n > 0 && n < text.size() && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80 )
    --n;
  std::memcpy(value, text.data(), n);
  static_cast<char *>(value)[n] = '\0';
  return true;
}

uint64_t load_u64(const void *value)
{
  uint64_t v;
  std::memcpy(&v, value, sizeof(v));
  return v;
}

bool store_u64(void *value, uint64_t v)
{
  std::memcpy(value, &v, sizeof(v));
  return true;
}

// The prefix with which the form's radix shows a number; null for a radix without one.
const char *radix_prefix(int radix)
{
  return radix == 2 ? "0b" : radix == 8 ? "0" : radix == 10 ? "" : radix == 16 ? "0x" : nullptr;
}

// Reads the number of a text after its relative sign; nullopt, with *error set when it has more to say, when
// the text does not read.
using number_reader_t = std::optional<uint64_t> (*)(const std::string &text, QString *error);

std::optional<uint64_t> read_decimal(const std::string &text, QString *error)
{
  int64_t n;
  if ( parse_number(&n, error, text.c_str()) )
    return uint64_t(n);
  return std::nullopt;
}

std::optional<uint64_t> read_literal(const std::string &text, QString *)
{
  return read_c_literal(text);
}

std::optional<uint64_t> read_hex(const std::string &text, QString *)
{
  return read_in_form(text, 16);
}

std::optional<uint64_t> read_octal(const std::string &text, QString *)
{
  return read_in_form(text, 8);
}

std::optional<uint64_t> read_binary(const std::string &text, QString *)
{
  return read_in_form(text, 2);
}

// A number that a relative input ("+5", "-5") adds to or subtracts from the current value, and that otherwise
// replaces it.
bool relative_number_from_text(void *value, const std::string &text, const form_field_info_t &field, bool silent,
                               number_reader_t read)
{
  const uint64_t current = load_u64(value);
  int sign;
  const std::string rest = strip_relative(text, field, &sign);
  QString error = QStringLiteral("Failed to parse value representation '%1'").arg(QString::fromUtf8(rest.c_str()));
  const std::optional<uint64_t> number = read(rest, &error);
  if ( !number )
  {
    warn_unless(silent, "%s", error.toUtf8());
    return false;
  }
  return store_u64(value, apply_relative(current, *number, sign));
}

// Digits after "0x" (hexadecimal) or a leading "0" (octal), else in the given radix; *end is where reading
// stopped. No digits read as 0 (a cleared field, a lone "-"); nullopt only beyond 64 bits.
std::optional<uint64_t> read_prefixed(const char *p, int radix, const char **end)
{
  if ( p[0] == '0' && (p[1] == 'x' || p[1] == 'X') )
  {
    radix = 16;
    p += 2;
  }
  else if ( p[0] == '0' && p[1] != '\0' )
  {
    radix = 8;
  }
  *end = p;
  std::optional<uint64_t> number = read_digits(*end, radix);
  if ( !number && *end == p )
    number = 0;
  return number;
}

// The number of an 'L' or 'l' field; what follows its digits is refused.
bool radix_number_from_text(void *value, const std::string &text, bool allow_minus, bool silent)
{
  const char *p = text.c_str();
  const bool negative = allow_minus && *p == '-';
  if ( negative )
    ++p;
  const char *end = p;
  const std::optional<uint64_t> number = read_prefixed(p, 10, &end);
  if ( !number )
  {
    warn_unless(
      silent, "%s",
      QStringLiteral("Failed to parse value representation '%1'").arg(QString::fromUtf8(text.c_str())).toUtf8());
    return false;
  }
  if ( *end != '\0' )
  {
    warn_unless(silent, "extra characters on line: %s", QByteArray(end));
    return false;
  }
  return store_u64(value, negative ? 0 - *number : *number);
}

// A decimal, possibly relative, that must not be negative.
bool positive_decimal_from_text(void *value, const std::string &text, const form_field_info_t &field, bool silent)
{
  const uint64_t current = load_u64(value);
  int sign;
  const std::string rest = strip_relative(text, field, &sign);
  int64_t n;
  QString error;
  if ( !parse_number(&n, &error, rest.c_str()) )
  {
    warn_unless(silent, "%s", error.toUtf8());
    return false;
  }
  if ( n < 0 )
  {
    if ( !silent )
      warning_printf("Expected a positive value");
    return false;
  }
  return store_u64(value, apply_relative(current, uint64_t(n), sign));
}

// Whether the text is the text form of the variable; a caller's buffer holds a text only up to a terminator
// within its size.
bool is_own_text(const void *value, size_t size, const QString &text, const form_field_kind_t &kind, int radix)
{
  if ( kind.to_text == nullptr )
    return false;
  if ( !kind.text_kind )
    return kind.to_text(value, radix) == text;
  const char *bytes = static_cast<const char *>(value);
  const void *end = size != 0 ? std::memchr(bytes, 0, size) : nullptr;
  return end != nullptr && QString::fromUtf8(bytes, int(static_cast<const char *>(end) - bytes)) == text;
}

} // namespace

size_t form_value_size(char type, size_t max_length, int flags)
{
  const form_field_kind_t *kind = form_field_kind(type);
  if ( kind == nullptr )
    interr(2508);
  if ( kind->value_size == nullptr )
    interr(2507);
  return kind->value_size(max_length, flags);
}

const char *form_value_kind_name(char type)
{
  const form_field_kind_t *kind = form_field_kind(type);
  return kind != nullptr ? kind->name : nullptr;
}

int default_max_length(char type, int width)
{
  const form_field_kind_t *kind = form_field_kind(type);
  if ( kind == nullptr )
    return INT_MAX;
  if ( kind->fixed_length != 0 )
    return int(kind->fixed_length);
  if ( kind->width_limits_length && width > 0 )
    return width - 1;
  return kind->default_length;
}

bool fill_form_path_buffer(form_path_buffer_t *buffer, std::string_view path)
{
  if ( path.size() >= buffer->size() )
    return false;
  std::memcpy(buffer->data(), path.data(), path.size());
  (*buffer)[path.size()] = '\0';
  return true;
}

bool value_to_text(const void *value, char type, int radix, QString *out)
{
  out->clear();
  const form_field_kind_t *kind = form_field_kind(type);
  if ( kind == nullptr || kind->to_text == nullptr )
    return false;
  if ( value != nullptr )
    *out = kind->to_text(value, radix);
  return true;
}

bool parse_number(int64_t *out, QString *error, const char *text)
{
  const char *p = text;
  while ( is_blank(*p) )
    ++p;
  bool negative = false;
  if ( *p == '+' || *p == '-' )
    negative = *p++ == '-';
  const auto value = read_digits(p, 10);
  if ( !value )
  {
    *error = QStringLiteral("Failed to parse value representation '%1'").arg(QString::fromUtf8(text));
    return false;
  }
  *out = int64_t(negative ? 0 - *value : *value);
  return true;
}

bool parse_address(uint64_t *out, const char *text)
{
  uint64_t value = 0;
  if ( buf_scanf(text, "%a", &value) != 1 )
    return false;
  *out = value;
  return true;
}

QString format_address(uint64_t value)
{
  return digits_text(value, 16);
}

bool text_to_value(void *value, size_t size, const QString &qtext, char type, bool silent,
                   const form_field_info_t &field)
{
  const form_field_kind_t *kind = form_field_kind(type);
  if ( kind == nullptr || kind->from_text == nullptr )
    interr(40344);
  // Some text forms show a part of the value (the low 32 bits of 's'), lose bytes that are not UTF-8, or begin
  // with a sign that a relative field reads as a subtraction: the variable's own text keeps it as it is.
  if ( is_own_text(value, size, qtext, *kind, field.radix) )
    return true;
  const QByteArray utf8 = qtext.toUtf8();
  std::string text(utf8.constData(), size_t(utf8.size()));
  if ( kind->trims_text )
    text = trimmed(text);
  return kind->from_text(value, size, text, type, field, silent);
}

// ---- The text forms of the kinds ----------------------------------------------------------------------------

namespace form_kinds {

QString buffer_text(const void *value, int)
{
  return QString::fromUtf8(static_cast<const char *>(value));
}

QString string_text(const void *value, int)
{
  const auto *s = static_cast<const qstring *>(value);
  return QString::fromUtf8(s->c_str(), int(s->size()));
}

QString address_text(const void *value, int)
{
  const uint64_t v = load_u64(value);
  return v != UINT64_MAX ? format_address(v) : QString();
}

QString decimal_text(const void *value, int)
{
  return QString::number(int64_t(load_u64(value)));
}

QString unsigned_text(const void *value, int)
{
  return QString::number(load_u64(value));
}

QString hex_digits_text(const void *value, int)
{
  return digits_text(load_u64(value), 16);
}

QString hex_text(const void *value, int)
{
  return QStringLiteral("0x") + digits_text(load_u64(value), 16);
}

QString signed_hex_text(const void *value, int)
{
  return signed_text(int64_t(load_u64(value)), "0x", 16);
}

QString octal_text(const void *value, int)
{
  return QStringLiteral("0") + digits_text(load_u64(value), 8);
}

QString signed_octal_text(const void *value, int)
{
  return signed_text(int64_t(load_u64(value)), "0", 8);
}

QString radix_text(const void *value, int radix)
{
  const char *prefix = radix_prefix(radix);
  return prefix != nullptr ? QLatin1String(prefix) + digits_text(load_u64(value), radix) : QString();
}

QString signed_radix_text(const void *value, int radix)
{
  const char *prefix = radix_prefix(radix);
  return prefix != nullptr ? signed_text(int64_t(load_u64(value)), prefix, radix) : QString();
}

QString binary_text(const void *value, int)
{
  return QStringLiteral("0b") + digits_text(uint32_t(load_u64(value)), 2);
}

QString signed_binary_text(const void *value, int)
{
  // The sign is the 64-bit variable's; only the digits are cut to 32 bits.
  const uint64_t v = load_u64(value);
  if ( int64_t(v) < 0 )
    return QStringLiteral("-0b") + digits_text(uint32_t(0 - v), 2);
  return QStringLiteral("0b") + digits_text(uint32_t(v), 2);
}

QString literal_text(const void *value, int)
{
  return literal_of(load_u64(value));
}

bool address_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &, bool silent)
{
  uint64_t address;
  if ( !parse_address(&address, text.c_str()) )
  {
    if ( !silent )
    {
      const char *format = catalog_message(99);
      warning_printf(format != nullptr ? format : "Bad address: %s", text.c_str());
    }
    return false;
  }
  return store_u64(value, address);
}

bool decimal_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &field, bool silent)
{
  return relative_number_from_text(value, text, field, silent, read_decimal);
}

bool literal_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &field, bool silent)
{
  return relative_number_from_text(value, text, field, silent, read_literal);
}

bool hex_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &field, bool silent)
{
  return relative_number_from_text(value, text, field, silent, read_hex);
}

bool octal_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &field, bool silent)
{
  return relative_number_from_text(value, text, field, silent, read_octal);
}

bool binary_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &field, bool silent)
{
  return relative_number_from_text(value, text, field, silent, read_binary);
}

bool radix_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &, bool silent)
{
  return radix_number_from_text(value, text, false, silent);
}

bool signed_radix_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &, bool silent)
{
  return radix_number_from_text(value, text, true, silent);
}

bool hex_or_decimal_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &field,
                              bool silent)
{
  const bool starts_hex = text.empty() || digit_value(text[0]) < 16;
  const char *end = text.c_str();
  std::optional<uint64_t> number;
  if ( starts_hex )
    number = read_prefixed(text.c_str(), 16, &end);
  if ( number && *end == '\0' )
    return store_u64(value, *number);
  return positive_decimal_from_text(value, text, field, silent);
}

bool hex_input_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &field,
                         bool silent)
{
  const uint64_t current = load_u64(value);
  int sign;
  const std::string rest = strip_relative(text, field, &sign);
  const char *p = rest.c_str();
  if ( sign == 0 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') )
    p += 2;
  // No digits read as 0, as for 'L' and 'M' (a cleared field, a prefix or a sign alone).
  const char *digits = p;
  std::optional<uint64_t> number = read_digits(p, sign != 0 ? 10 : 16);
  if ( !number && p == digits )
    number = 0;
  if ( !number || *p != '\0' )
  {
    warn_unless(silent, "extra characters on line: %s", QByteArray(number ? p : rest.c_str()));
    return false;
  }
  return store_u64(value, apply_relative(current, *number, sign));
}

bool buffer_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                      bool silent)
{
  return copy_to_buffer(value, size, text, type, field, silent, false);
}

bool path_from_text(void *value, size_t size, const std::string &text, char type, const form_field_info_t &field,
                    bool silent)
{
  return copy_to_buffer(value, size, text, type, field, silent, true);
}

bool string_from_text(void *value, size_t, const std::string &text, char, const form_field_info_t &field, bool)
{
  QString s = QString::fromUtf8(text.c_str(), int(text.size()));
  if ( field.max_length != 0 && uint64_t(s.size()) > field.max_length - 1 )
  {
    s.truncate(int(field.max_length - 1));
    if ( !s.isEmpty() && s.at(s.size() - 1).isHighSurrogate() )
      s.chop(1);
  }
  const QByteArray bytes = s.toUtf8();
  auto *out = static_cast<qstring *>(value);
  if ( bytes.isEmpty() )
    out->clear();
  else
    out->assign(bytes.constData(), size_t(bytes.size()));
  return true;
}

} // namespace form_kinds
