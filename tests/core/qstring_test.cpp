// qstring: stored length with terminator, growth, release rules, formatting and replacement.
#include "core/qstring.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <new>
#include <string>

namespace {

TEST(QstringTest, StoredLengthCountsTerminatorAndEmptyHasNoText)
{
  qstring s;
  EXPECT_EQ(s.stored_length(), 0u);
  // A default-constructed string has no buffer and stored length 0, yet c_str() still returns an
  // empty text.
  EXPECT_STREQ(s.c_str(), "") << "never null";
  EXPECT_EQ(s.data(), nullptr);
  qstring_assign_cstr(&s, "abc");
  // The stored length counts the terminator, so "abc" stores 4 while size() reports 3.
  EXPECT_EQ(s.stored_length(), 4u);
  EXPECT_EQ(s.size(), 3u);
  EXPECT_STREQ(qstring_c_str(s), "abc");
  EXPECT_EQ(qstring_last_char(s), 'c');
  // Assigning a null text empties the string to stored length 0 but keeps its buffer, and the last
  // character then reads as the terminator.
  qstring_assign_cstr(&s, nullptr);
  EXPECT_EQ(s.stored_length(), 0u);
  EXPECT_NE(s.data(), nullptr) << "null text keeps the buffer";
  EXPECT_EQ(qstring_last_char(s), '\0');
  EXPECT_STREQ(qstring_assign_cstr_text(&s, "xy"), "xy");
  EXPECT_STREQ(qstring_assign_cstr_text(&s, ""), "");
}

TEST(QstringTest, CopyAssignOfTerminatorOnlyEmptiesTargetKeepingBuffer)
{
  qstring target("something");
  qstring one;
  // Assigning zero characters still writes a terminator, giving stored length 1, a different state
  // from the default stored length 0.
  qstring_assign(&one, "", 0); // stored length 1: just the terminator
  ASSERT_EQ(one.stored_length(), 1u);
  const char *buffer = target.data();
  // Copying the terminator-only source brings the target down to stored length 0 without freeing
  // or replacing its buffer, which the pointer comparison checks.
  qstring_copy_assign(&target, one);
  EXPECT_EQ(target.stored_length(), 0u);
  EXPECT_EQ(target.data(), buffer);
  qstring_copy_assign(&target, qstring("z"));
  EXPECT_EQ(target, "z");
  qstring_copy_assign(&target, target);
  EXPECT_EQ(target, "z") << "self-assignment does nothing";
}

TEST(QstringTest, CopyConstructHasExactCapacityAndMoveEmptiesSource)
{
  qstring source;
  for ( char c : std::string("hello world") )
    qstring_append_char(&source, c);
  // Appending one character at a time leaves spare capacity, so the copy's capacity equalling the
  // source's stored length (12 for "hello world") shows that copies allocate exactly.
  ASSERT_GT(source.capacity(), source.stored_length());
  qstring copy(source);
  EXPECT_EQ(copy.capacity(), source.stored_length());
  EXPECT_EQ(copy, "hello world");
  qstring empty_copy {qstring()};
  EXPECT_EQ(empty_copy.data(), nullptr) << "an empty source allocates nothing";
  qstring moved;
  // After the move the source has no buffer, stored length 0 and capacity 0.
  qstring_move_assign(&moved, &source);
  EXPECT_EQ(moved, "hello world");
  EXPECT_EQ(source.data(), nullptr);
  EXPECT_EQ(source.stored_length(), 0u);
  EXPECT_EQ(source.capacity(), 0u);
}

TEST(QstringTest, AppendGrowsByDoublingAndTerminates)
{
  qstring s;
  qstring_append_char(&s, 'a');
  // 'a' plus its terminator needs 2 bytes, so the first allocation is exactly 2; 'b' needs 3,
  // doubled to 4; five more need 8, which doubling 4 gives.
  EXPECT_EQ(s.stored_length(), 2u);
  EXPECT_EQ(s.capacity(), 2u);
  qstring_append_char(&s, 'b');
  EXPECT_EQ(s.capacity(), 4u) << "2 doubled";
  qstring_append_buf(&s, "cdefg", 5);
  EXPECT_EQ(s.capacity(), 8u);
  EXPECT_EQ(s, "abcdefg");
  qstring tail;
  qstring_append(&s, tail);
  EXPECT_EQ(s, "abcdefg") << "empty source changes nothing";
  // Stored length 8 plus 3 exceeds capacity 8, so this grows while the source points into the old
  // buffer; the result "abcdefgbcd" shows the old bytes were copied.
  qstring_append_buf(&s, s.data() + 1, 3); // from inside itself, across a reallocation
  EXPECT_EQ(s, "abcdefgbcd");
  qstring fresh;
  qstring_append_buf(&fresh, "xy", 2);
  // A string with no buffer also gets its terminator on append: two characters give stored length
  // 3.
  EXPECT_EQ(fresh.stored_length(), 3u);
}

TEST(QstringTest, ResizeAndRemoveLastChars)
{
  qstring s("abc");
  qstring_resize(&s, 6);
  // Growing from 3 to 6 adds three zero bytes plus the terminator, so the stored length is 7.
  EXPECT_EQ(s.stored_length(), 7u);
  EXPECT_EQ(std::string(s.view()), std::string("abc\0\0\0", 6)) << "new bytes are zero";
  qstring_resize(&s, 2);
  EXPECT_EQ(s, "ab");
  qstring_resize(&s, 0);
  EXPECT_EQ(s.data(), nullptr) << "resize to 0 releases";

  struct case_t
  {
    const char *text;
    size_t remove;
    const char *expected; // null: released
  };
  // Removing as many characters as the text holds, or more, such as 99 from "hello", releases the
  // buffer instead of leaving an empty text.
  const case_t cases[] = {
    {"hello", 2, "hel"}, {"hello", 0, "hello"}, {"hello", 4, "h"}, {"hello", 5, nullptr}, {"hello", 99, nullptr}};
  for ( const case_t &c : cases )
  {
    qstring t(c.text);
    qstring_remove_last_chars(&t, c.remove);
    if ( c.expected == nullptr )
      EXPECT_EQ(t.data(), nullptr) << c.text << " - " << c.remove;
    else
      EXPECT_EQ(t, c.expected) << c.text << " - " << c.remove;
  }
}

TEST(QstringTest, SizesPastTheAddressSpaceThrowAndKeepTheText)
{
  // A count whose terminator or sum with the old length would wrap around 64 bits is a size no buffer can have.
  qstring s("abc");
  const char *buffer = s.data();
  EXPECT_THROW(qstring_resize(&s, SIZE_MAX), std::bad_alloc);
  EXPECT_THROW(qstring_assign(&s, "x", SIZE_MAX), std::bad_alloc);
  EXPECT_THROW(qstring_append_buf(&s, "x", SIZE_MAX - 1), std::bad_alloc);
  EXPECT_THROW(qstring("x", SIZE_MAX), std::bad_alloc);
  // After every throw the text and the buffer pointer are unchanged, so the failure comes before
  // any reallocation.
  EXPECT_EQ(s, "abc");
  EXPECT_EQ(s.data(), buffer);
}

TEST(QstringTest, SetFromBufKeepsEmbeddedNulBytes)
{
  qstring s("old");
  // The call returns true, and all three bytes, including the embedded NUL, are kept with an exact
  // capacity of 4.
  EXPECT_TRUE(qstring_set_from_buf(&s, "a\0b", 3));
  EXPECT_EQ(s.stored_length(), 4u);
  EXPECT_EQ(s.capacity(), 4u);
  EXPECT_EQ(s.view(), std::string_view("a\0b", 3));
}

TEST(QstringTest, LessIsByteWiseUnsignedAndOrdersMaps)
{
  struct case_t
  {
    const char *a;
    const char *b;
    bool less;
  };
  // "\x80" sorts after both "a" and "\x7f", so bytes compare as unsigned; a proper prefix such as
  // "a" sorts before "ab".
  const case_t cases[] = {{"", "a", true},   {"a", "", false},    {"a", "b", true},        {"ab", "a", false},
                          {"a", "ab", true}, {"a", "\x80", true}, {"\x80", "\x7f", false}, {"same", "same", false}};
  for ( const case_t &c : cases )
    EXPECT_EQ(qstring_less(qstring(c.a), qstring(c.b)), c.less) << '"' << c.a << "\" < \"" << c.b << '"';
  // qstring serves as a std::map key, and the map orders "a" first even though it was inserted
  // second.
  std::map<qstring, int> by_name;
  by_name[qstring("b")] = 2;
  by_name[qstring("a")] = 1;
  EXPECT_EQ(by_name.begin()->second, 1);
}

TEST(QstringTest, FormatToStringReleasesAndMeasures)
{
  qstring s("previous");
  // Output of zero characters releases the buffer rather than keeping an empty text.
  format_to_string(&s, "%s", "");
  EXPECT_EQ(s.data(), nullptr) << "no characters: empty without buffer";
  format_to_string(&s, "%d-%s-%08a", 42, "x", uint64_t(0x1234));
  // %a takes a uint64_t and prints hexadecimal, so with the 08 flag 0x1234 becomes the sixteen
  // digits shown, and 255 later prints as "FF".
  EXPECT_EQ(s, "42-x-0000000000001234");
  EXPECT_EQ(s.stored_length(), s.size() + 1);
  append_format_to_string(&s, "%s", "");
  EXPECT_EQ(s, "42-x-0000000000001234") << "empty output changes nothing";
  append_format_to_string(&s, "+%a", uint64_t(255));
  EXPECT_EQ(s, "42-x-0000000000001234+FF");
  qstring fresh;
  append_format_to_string(&fresh, "%c", 'q');
  EXPECT_EQ(fresh, "q");
  std::string long_text(1000, 'x');
  // A 1000-character result checks that long output is stored whole.
  format_to_string(&s, "%s", long_text.c_str());
  EXPECT_EQ(s.view(), long_text);
}

TEST(QstringTest, ReplaceAll)
{
  struct case_t
  {
    const char *text;
    const char *pattern;
    const char *replacement;
    bool replaced;
    const char *expected;
  };
  const case_t cases[] = {
    {"aaa", "aa", "b", true, "ba"},       // no overlaps, left to right
    {"abc", "x", "y", false, "abc"},      // untouched
    {"a-b-c", "-", nullptr, true, "abc"}, // null deletes
    {"ab", "ab", "abab", true, "abab"},   // replacement never searched again
    {"", "a", "b", false, ""},            // empty text
    {"xax", "x", "yy", true, "yyayy"},    // both ends
    {"abc", "", "z", false, "abc"},       // empty pattern matches nothing
  };
  for ( const case_t &c : cases )
  {
    qstring s(c.text);
    // The return value is true only when at least one match was replaced.
    EXPECT_EQ(qstring_replace_all(&s, c.pattern, c.replacement), c.replaced) << c.text;
    EXPECT_EQ(s, c.expected) << c.text;
  }
}

} // namespace
