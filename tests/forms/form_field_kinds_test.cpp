// The kind table: every letter a form text may write has a complete record, and nothing else reads as a field.
#include "forms/form_field_kinds.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The field letters of the form description language.
constexpr const char kinds_test_written_letters[] = "AqhSNnLlMmuDoOsYH$IiBkKFfTyXeEtbRCrcp";

TEST(form_field_kinds, every_written_letter_has_a_widget_and_a_way_to_its_value)
{
  for ( const char letter : std::string(kinds_test_written_letters) )
  {
    const form_field_kind_t *kind = form_field_kind(letter);
    ASSERT_NE(kind, nullptr) << letter;
    EXPECT_EQ(kind->letter, letter);
    EXPECT_TRUE(kind->written) << letter;
    EXPECT_NE(kind->make, nullptr) << letter << ": a field the builder cannot make";
    EXPECT_NE(kind->write, nullptr) << letter << ": a field whose value cannot be written";
    if ( !kind->group_member )
    {
      EXPECT_NE(kind->take_args, nullptr) << letter << ": a field whose arguments are not taken";
    }
    if ( kind->synced() )
    {
      EXPECT_NE(kind->read, nullptr) << letter << ": a value that cannot be read back";
      EXPECT_NE(kind->value_size, nullptr) << letter;
    }
    // A field read into the caller's buffer through the typed getter shows and takes text.
    if ( kind->text_kind && !kind->is_label )
    {
      EXPECT_NE(kind->to_text, nullptr) << letter;
      EXPECT_NE(kind->from_text, nullptr) << letter;
    }
  }
}

TEST(form_field_kinds, built_only_kinds_and_other_letters_are_no_fields)
{
  for ( const char letter : {' ', '=', 'G', 'g'} )
  {
    const form_field_kind_t *kind = form_field_kind(letter);
    ASSERT_NE(kind, nullptr) << letter;
    EXPECT_FALSE(kind->written) << letter;
  }
  for ( const char letter : {'\0', 'Z', 'a', '*', '-', '|', '<', '\xff'} )
  {
    EXPECT_EQ(form_field_kind(letter), nullptr) << int(letter);
    EXPECT_EQ(form_item_kind(letter).make, nullptr) << int(letter);
  }
}

} // namespace
