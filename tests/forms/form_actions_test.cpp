// Form actions: what a callback does to the fields of an open form.
#include "forms/form_widget.h"

#include "tests/forms/form_widget_fixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <string>

namespace {

class form_actions : public ::testing::Test
{
protected:
  // Records the warnings of each test, which recorded_warnings reads back.
  recording_ui_callback_t ui_;
};

TEST_F(form_actions, getters_match_the_field_kinds)
{
  char path[260] = "/tmp/some/folder";
  int64_t number = 7;
  hosted_form_t hosted;
  // Field 1 is a folder field over a 260-byte buffer, and field 2 is a number field with the '+'
  // flag.
  ASSERT_TRUE(hosted.compile("Get\n<Folder:F1::30::>\n<Number:D2:+:8::>",
                             {arg_buffer(path, 260), arg_number(&number)}));
  form_actions_t &actions = hosted.form->actions();
  char out[260] = "";
  // A plain read of a folder field is refused and a warning names the method to use.
  EXPECT_FALSE(actions.read_field_value(1, out));
  EXPECT_EQ(recorded_warnings(ui_),
            std::vector<std::string> {
              "Bad 'get' method for the field with id 1. You should use the get_path_value() method"});
  ASSERT_TRUE(actions.read_field_value_typed(1, out, sizeof(out)));
  EXPECT_STREQ(out, "/tmp/some/folder");
  // The typed read copies into a buffer of the given size; a size of 0 fails.
  EXPECT_FALSE(actions.read_field_value_typed(1, out, 0));

  auto *combo = hosted.control<QComboBox>('D');
  combo->setEditText("+5");
  int64_t read = 0;
  ASSERT_TRUE(actions.read_field_value(2, &read));
  // "+5" is taken relative to the variable's 7, so the read gives 12.
  EXPECT_EQ(read, 12) << "relative input applies to the variable's value";
  EXPECT_EQ(number, 7) << "reading a field leaves the variable alone";
  // An unknown id fails.
  EXPECT_FALSE(actions.read_field_value(99, &read));
}

TEST_F(form_actions, writing_a_dynamic_label_shows_the_value_and_a_null_value_is_refused_aloud)
{
  int64_t count = 3;
  hosted_form_t hosted;
  // "%5D" makes a dynamic label with id 5, shown as a QLabel.
  ASSERT_TRUE(hosted.compile("Label\nCount %5D", {arg_number(&count)}));
  ASSERT_TRUE(hosted.show());
  auto *label = hosted.control<QLabel>(' ');
  ASSERT_NE(label, nullptr);
  form_actions_t &actions = hosted.form->actions();
  int64_t nine = 9;
  EXPECT_TRUE(actions.write_field_value(5, &nine));
  EXPECT_EQ(label->text(), "9");
  EXPECT_TRUE(recorded_warnings(ui_).empty());
  (void)actions.write_field_value(5, nullptr);
  EXPECT_EQ(recorded_warnings(ui_), std::vector<std::string> {"form: nullptr is an invalid input field argument"});
  EXPECT_TRUE(label->text().isEmpty());
  EXPECT_FALSE(label->isVisible());
}

TEST_F(form_actions, show_enable_and_focus)
{
  uint16_t choice = 0;
  qstring a;
  qstring b;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile("Show\n<~A~:q1::10::>\n<~B~:q2::10::>\n<One:r>\n<Two:r>3>",
                             {arg_string(&a), arg_string(&b), arg_mask(&choice)}));
  form_actions_t &actions = hosted.form->actions();
  // Before the form is shown, focus is only recorded as the start field; after show(), the second
  // text field has it.
  EXPECT_TRUE(actions.focus_field(2)) << "before the form is shown: the start field";
  EXPECT_EQ(actions.focused_field_id(), 2);
  ASSERT_TRUE(hosted.show());
  auto *second = hosted.control<QComboBox>('q', 1);
  // The focus may sit on the combo box or on its inner line edit.
  EXPECT_TRUE(second->hasFocus() || second->lineEdit()->hasFocus());

  auto *box = hosted.form->findChild<QGroupBox *>();
  ASSERT_NE(box, nullptr);
  // Id 3 is the radio group, and hiding it hides the group box around its buttons.
  EXPECT_TRUE(actions.show_field(3, false));
  EXPECT_FALSE(box->isVisible());
  EXPECT_TRUE(actions.show_field(3, true));
  EXPECT_TRUE(box->isVisible()) << "the group box comes back with the group";
  EXPECT_TRUE(actions.enable_field(3, false));
  EXPECT_FALSE(box->isEnabled());
  // Disabling the group disables its buttons too.
  EXPECT_FALSE(hosted.control<QRadioButton>('R', 1)->isEnabled());
  EXPECT_TRUE(actions.enable_field(1, false));
  // Both the untyped and the typed lookup of field 1 reach disabled widgets.
  EXPECT_FALSE(hosted.control('q', 0)->isEnabled());
  EXPECT_FALSE(hosted.control<QComboBox>('q', 0)->isEnabled());
  EXPECT_FALSE(actions.show_field(42, true));
}

TEST_F(form_actions, writes_lists_tabs_buttons_and_caller_data)
{
  qvector<qstring> items {"red", "green"};
  int index = 1;
  int32_t color = 0x0000FF;
  int data = 0;
  qstring tabbed;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile(
    "Misc\n%*<Pick:b4::10::>\n<Colour:K5::::>\n<=:One>\n<T:q6::5::>\n<=:Two>8>",
    {{form_arg_kind::caller_data, &data}, arg_list(&items), arg_int(&index), arg_int(&color), arg_string(&tabbed)}));
  form_actions_t &actions = hosted.form->actions();
  EXPECT_EQ(actions.caller_data(), &data);
  auto *combo = hosted.control<QComboBox>('b');
  EXPECT_EQ(combo->count(), 2);
  EXPECT_EQ(combo->currentIndex(), 1);

  qvector<qstring> replacement {"one", "two", "three"};
  // Giving a list replaces the combo's items and hands back the old list through the same pointer:
  // the combo then has 3 items and replacement holds the old 2.
  EXPECT_EQ(actions.field_widget(4, &replacement), combo);
  EXPECT_EQ(combo->count(), 3);
  EXPECT_EQ(combo->itemText(2), "three");
  ASSERT_EQ(replacement.size(), 2u) << "the old list comes back";
  EXPECT_EQ(replacement[0], "red");

  int32_t read_color = 0;
  ASSERT_TRUE(actions.read_field_value(5, &read_color));
  EXPECT_EQ(read_color, 0x0000FF) << "pure red";
  const int32_t green = 0x00FF00;
  EXPECT_TRUE(actions.write_field_value(5, &green));
  ASSERT_TRUE(actions.read_field_value(5, &read_color));
  EXPECT_EQ(read_color, 0x00FF00);
  const int32_t none = -1;
  // -1 round-trips through the colour field unchanged.
  EXPECT_TRUE(actions.write_field_value(5, &none));
  ASSERT_TRUE(actions.read_field_value(5, &read_color));
  EXPECT_EQ(read_color, -1);

  auto *tabs = hosted.control<QTabWidget>('=');
  const bool hidden = false;
  // This disables page 1 of the tab control with id 8.
  EXPECT_TRUE(actions.set_tab_state(8, 1, 2, &hidden));
  EXPECT_FALSE(tabs->isTabEnabled(1));
  bool state = true;
  EXPECT_TRUE(actions.tab_state(&state, 8, 1, 2));
  EXPECT_FALSE(state);
  // There are two pages, so page index 2 is out of range.
  EXPECT_FALSE(actions.set_tab_state(8, 2, 1, &hidden)) << "a page index equal to the page count";
  EXPECT_FALSE(actions.set_tab_state(4, 0, 1, &hidden)) << "not a tab control";

  // Button 0 is disabled, and button 1 stays enabled.
  EXPECT_TRUE(actions.switch_dialog_button(0, false));
  EXPECT_FALSE(actions.dialog_button_enabled(0));
  EXPECT_TRUE(actions.dialog_button_enabled(1));
  EXPECT_FALSE(actions.switch_dialog_button(2, true)) << "no No button";
  // null_query always answers 0 here.
  EXPECT_EQ(actions.null_query(), 0);
}

TEST_F(form_actions, a_check_box_group_has_16_bits_and_boxes_beyond_them_read_modulo_16)
{
  // Seventeen boxes: the 16-bit mask has no bit for the last one, which a write leaves unchecked and a read
  // counts as bit 0.
  std::string text = "Bits\n";
  for ( int i = 0; i < 17; ++i )
    text += "<b" + std::to_string(i) + ":C>" + (i == 16 ? "5>" : "\n");
  uint16_t mask = 0;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile(text.c_str(), {arg_mask(&mask)}));
  form_actions_t &actions = hosted.form->actions();
  const uint16_t first = 1;
  // Bit 0 checks box 0 only; box 16 stays unchecked, since the mask has no bit for it.
  ASSERT_TRUE(actions.write_field_value(5, &first));
  EXPECT_TRUE(hosted.control<QCheckBox>('C', 0)->isChecked());
  EXPECT_FALSE(hosted.control<QCheckBox>('C', 16)->isChecked());

  const uint16_t none = 0;
  ASSERT_TRUE(actions.write_field_value(5, &none));
  // Box 16 is checked by hand and reads as bit 0 (16 mod 16), so the mask is 1.
  hosted.control<QCheckBox>('C', 16)->setChecked(true);
  uint16_t read = 0;
  ASSERT_TRUE(actions.read_field_value(5, &read));
  EXPECT_EQ(read, 1);
}

TEST_F(form_actions, close_form_ends_the_dialog)
{
  qstring text;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile("Close\n<T:q::5::>", {arg_string(&text)}));
  ASSERT_TRUE(hosted.show());
  // close_form(false) ends the dialog with result -1 and hides it.
  hosted.form->actions().close_form(false);
  EXPECT_EQ(hosted.dialog->result(), -1);
  EXPECT_FALSE(hosted.dialog->isVisible());
}

} // namespace
