// The form widget's keys and callback protocol, driven with real key and mouse events.
#include "forms/form_widget.h"

#include "forms/inputs/text_area_container.h"
#include "forms/text/text_area.h"
#include "forms/text_control_value.h"
#include "tests/forms/form_widget_fixture.h"
#include "tests/forms/modal_player.h"
#include "tests/forms/support/dialog_dispatcher.h"
#include "tests/ui/app/event_pump.h"
#include "tests/ui/app/test_app.h"
#include "tests/ui/dock_test_support.h"
#include "ui/action_context.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// What the callbacks of these tests saw. One test at a time uses it.
struct seen_t
{
  // Each code the callback heard, in order.
  std::vector<int> codes;
  int handler_calls = 0;
  // What recording_callback answers to closing, cancel and OK; 0 refuses.
  int answer = 1;
  // The bound number as the callback saw it at OK, to show the value was written before the
  // callback ran.
  int64_t number_at_yes = 0;
  int64_t *number = nullptr;
  std::string text_at_yes;
  qstring *text = nullptr;
};
// Global because the callbacks are plain functions and have no other way to reach the test's
// state.
seen_t seen;

// Records every code; at OK it snapshots the bound number and text, when those pointers are set.
int recording_callback(int id, form_actions_t &)
{
  seen.codes.push_back(id);
  if ( id == form_code_yes && seen.number != nullptr )
    seen.number_at_yes = *seen.number;
  if ( id == form_code_yes && seen.text != nullptr )
    seen.text_at_yes = seen.text->c_str();
  // Only closing, cancel and OK can be refused; every other code gets 1.
  return id == form_code_closing || id == form_code_cancel || id == form_code_yes ? seen.answer : 1;
}

int counting_handler(int, form_actions_t &)
{
  ++seen.handler_calls;
  return 0;
}

// Writes its own field whenever that field changes.
int rewriting_callback(int id, form_actions_t &actions)
{
  seen.codes.push_back(id);
  if ( id == 5 )
  {
    qstring fixed("fixed");
    EXPECT_TRUE(actions.write_field_value(5, &fixed));
  }
  return 1;
}

class form_keys : public ::testing::Test
{
protected:
  // A fresh seen_t for each test, so codes and answers never carry over.
  void SetUp() override { seen = seen_t(); }
  recording_ui_callback_t ui_;
};

TEST_F(form_keys, mnemonic_letters_without_alt_click_buttons_and_move_to_buddies)
{
  uint16_t flag = 0;
  qstring name;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile("Keys\n<~F~lag:c>>\n<~N~ame:q::10::>\n<~P~ress:B::>",
                             {arg_mask(&flag), arg_string(&name), arg_handler(&counting_handler)}));
  ASSERT_TRUE(hosted.show());
  auto *check = hosted.control<QCheckBox>('C');
  auto *combo = hosted.control<QComboBox>('q');
  auto *button = hosted.control<QAbstractButton>('B');
  ASSERT_TRUE(check && combo && button);
  check->setFocus();
  // A bare 'P' on the check box, which takes no letters, clicks the Press button through its
  // mnemonic.
  QTest::keyClick(check, Qt::Key_P);
  // Waits because a mnemonic clicks its button later, not at once.
  EXPECT_TRUE(QTest::qWaitFor([] { return seen.handler_calls == 1; })) << "the button was clicked";
  check->setFocus();
  QTest::keyClick(check, Qt::Key_N);
  EXPECT_TRUE(combo->lineEdit()->hasFocus() || combo->hasFocus()) << "the label moved the focus to its field";
  // The combo's line edit takes 'P' as text, so the button must stay unclicked and handler_calls
  // stays 1.
  QTest::keyClick(combo->lineEdit(), Qt::Key_P);
  // A mnemonic presses its button down at once and clicks it later: a button not down has no click coming.
  EXPECT_FALSE(button->isDown()) << "a field that takes the letter keeps it";
  EXPECT_EQ(seen.handler_calls, 1);
  EXPECT_EQ(combo->currentText(), "p");
}

TEST_F(form_keys, escape_presses_cancel_and_asks_the_callback)
{
  uint16_t flag = 0;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile("Esc\n%/<~F~lag:c>>", {arg_callback(&recording_callback), arg_mask(&flag)}));
  ASSERT_TRUE(hosted.show());
  hosted.control('C')->setFocus();
  // With 0 the callback refuses cancel, and the dialog must stay open.
  seen.answer = 0;
  QTest::keyClick(hosted.control('C'), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([] { return seen.codes.size() == 1; }));
  EXPECT_TRUE(hosted.dialog->isVisible()) << "the callback said no";
  seen.answer = 1;
  QTest::keyClick(hosted.control('C'), Qt::Key_Escape);
  EXPECT_TRUE(QTest::qWaitFor([&] { return !hosted.dialog->isVisible(); }));
  EXPECT_EQ(hosted.dialog->result(), QDialog::Rejected);
  // Both Escape presses reached the callback as cancel, the refused one included.
  EXPECT_EQ(seen.codes, (std::vector<int> {form_code_cancel, form_code_cancel}));
}

// The keyboard gives Return to the focused combo box, not to its line edit: the key goes through the window.
TEST_F(form_keys, return_in_an_input_field_or_editable_list_acts_as_ok_with_autosync_and_without_a_yes_button)
{
  int64_t number = 1;
  qvector<qstring> items;
  items.push_back(qstring("one"));
  qstring choice("one");
  struct row_t
  {
    const char *what;
    const char *form;
    char type;
    std::vector<form_arg_t> args;
  };
  const row_t rows[] = {
    {"input field",
     "AUTOSYNC\nBUTTON YES NONE\nReturn\n%/<~N~umber:D::10::>",
     'D',
     {arg_callback(&recording_callback), arg_number(&number)}},
    {"editable list",
     "AUTOSYNC\nBUTTON YES NONE\nReturn\n%/<~C~hoice:b:1:16::>",
     'b',
     {arg_callback(&recording_callback), arg_list(&items), arg_string(&choice)}},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    seen = seen_t();
    seen.number = &number;
    seen.text = &choice;
    hosted_form_t hosted;
    ASSERT_TRUE(hosted.compile(row.form, row.args));
    EXPECT_EQ(hosted.dialog_button(QDialogButtonBox::Yes), nullptr);
    ASSERT_TRUE(hosted.show());
    auto *combo = hosted.control<QComboBox>(row.type);
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    // Fails when the focus went to the line edit instead, which would change which widget gets the
    // key.
    ASSERT_EQ(QApplication::focusWidget(), combo) << "the keyboard talks to the combo box, not its line edit";
    // Selects the current text so that "42" replaces it.
    combo->lineEdit()->selectAll();
    QTest::keyClicks(combo, "42");
    // Sent to the window rather than to a widget, so the key takes the keyboard's route through
    // the focused combo box.
    QTest::keyClick(hosted.dialog->windowHandle(), Qt::Key_Return);
    EXPECT_FALSE(hosted.dialog->isVisible());
    EXPECT_EQ(hosted.dialog->result(), QDialog::Accepted);
    // The only code is OK; no refusal and no second confirm.
    EXPECT_EQ(seen.codes, std::vector<int> {form_code_yes});
    // The values were written before the callback saw -2.
    if ( row.type == 'D' )
      EXPECT_EQ(seen.number_at_yes, 42);
    else
      EXPECT_EQ(seen.text_at_yes, "42");
  }
}

// Every key that stands for a click on OK, in every field kind, does what the click does: nothing while OK is
// disabled (the callback never hears -2), and once OK is enabled the same key confirms the form.
TEST_F(form_keys, every_key_that_stands_for_ok_does_nothing_while_ok_is_disabled)
{
  struct row_t
  {
    const char *what;
    char type;
    // Which control of that kind: the editable list is 0 and the plain list is 1.
    size_t nth;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  };
  const row_t rows[] = {
    {"Return in an input field", 'q', 0, Qt::Key_Return, {}},
    {"Enter in an input field", 'q', 0, Qt::Key_Enter, Qt::KeypadModifier},
    {"Return in an editable list", 'b', 0, Qt::Key_Return, {}},
    {"Return in a list", 'b', 1, Qt::Key_Return, {}},
    {"Return on a check box", 'C', 0, Qt::Key_Return, {}},
    {"Ctrl+Return in a text field", 't', 0, Qt::Key_Return, Qt::ControlModifier},
    {"Ctrl+Enter in a text field", 't', 0, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier},
    {"Alt+K in a text field", 't', 0, Qt::Key_K, Qt::AltModifier},
    {"OK's mnemonic Alt+K in an input field", 'q', 0, Qt::Key_K, Qt::AltModifier},
    {"OK's letter on a check box", 'C', 0, Qt::Key_K, {}},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    seen = seen_t();
    qstring name("name");
    qvector<qstring> items;
    items.push_back(qstring("one"));
    items.push_back(qstring("two"));
    qstring edited("one");
    int32_t chosen = 0;
    text_control_value_t text;
    text.text = "line";
    uint16_t flag = 0;
    hosted_form_t hosted;
    // "YES*" with "O~K~" makes OK the default button with Alt+K as its mnemonic, which several
    // rows use.
    ASSERT_TRUE(hosted.compile("BUTTON YES* O~K~\nBUTTON CANCEL Cancel\nKeys\n%/<~N~ame:q1::10::>\n"
                               "<~E~ditable:b2:1:10::>\n<~L~ist:b3:0:10::>\n<~T~ext:t4::20:::>\n<~F~lag:c>>",
                               {arg_callback(&recording_callback),
                                arg_string(&name),
                                arg_list(&items),
                                arg_string(&edited),
                                arg_list(&items),
                                arg_int(&chosen),
                                {form_arg_kind::text_record, &text},
                                arg_mask(&flag)}));
    // Disables OK (button 0) before the dialog is shown, so the first press must do nothing.
    ASSERT_TRUE(hosted.form->actions().switch_dialog_button(0, false));
    ASSERT_TRUE(hosted.show());
    // The mnemonics and default-button keys only work in the active window.
    QApplication::setActiveWindow(hosted.dialog.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(hosted.dialog.get()));
    // A text field's keys go to its inner text area, not to the container.
    QWidget *field = row.type == 't' ? hosted.control<text_area_container_t>('t')->text_area()
                                     : hosted.control(row.type, row.nth);
    ASSERT_NE(field, nullptr);
    const auto press = [&] {
      field->setFocus(Qt::OtherFocusReason);
      ASSERT_TRUE(field->hasFocus());
      // Sent to the window handle so the key travels as a real keyboard event would.
      QTest::keyClick(hosted.dialog->windowHandle(), row.key, row.modifiers);
    };

    press();
    QTest::qWait(150); // a mnemonic clicks its button after 100 ms
    EXPECT_TRUE(hosted.dialog->isVisible());
    EXPECT_EQ(std::count(seen.codes.begin(), seen.codes.end(), int(form_code_yes)), 0);

    // Enables OK again; the same key must now confirm the form exactly once.
    ASSERT_TRUE(hosted.form->actions().switch_dialog_button(0, true));
    press();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !hosted.dialog->isVisible(); })) << "the enabled OK takes the key";
    EXPECT_EQ(hosted.dialog->result(), QDialog::Accepted);
    EXPECT_EQ(std::count(seen.codes.begin(), seen.codes.end(), int(form_code_yes)), 1);
  }
}

// A form without a Yes button: Return in a one-line field confirms it, a text field's accept keys have no button to
// click and do nothing.
TEST_F(form_keys, without_a_yes_button_a_text_fields_accept_keys_do_nothing)
{
  text_control_value_t text;
  text.text = "line";
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile("BUTTON YES NONE\nBUTTON CANCEL Close\nNo yes\n%/<~T~ext:t1::20:::>",
                             {arg_callback(&recording_callback), {form_arg_kind::text_record, &text}}));
  ASSERT_TRUE(hosted.show());
  QApplication::setActiveWindow(hosted.dialog.get());
  ASSERT_TRUE(QTest::qWaitForWindowActive(hosted.dialog.get()));
  text_area_t *area = hosted.control<text_area_container_t>('t')->text_area();
  area->setFocus(Qt::OtherFocusReason);
  // Ctrl+Return, Ctrl+Enter and Alt+K stand for OK in a text field, and here there is no OK to
  // click.
  QTest::keyClick(area, Qt::Key_Return, Qt::ControlModifier);
  QTest::keyClick(area, Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier);
  QTest::keyClick(area, Qt::Key_K, Qt::AltModifier);
  EXPECT_TRUE(hosted.dialog->isVisible());
  EXPECT_TRUE(seen.codes.empty());
  // The keys neither inserted text nor a line break.
  EXPECT_EQ(area->toPlainText(), QStringLiteral("line"));
}

TEST_F(form_keys, return_in_an_input_field_of_a_form_on_its_own_asks_the_callback)
{
  int64_t number = 1;
  form_widget_t form;
  form_args_t args(std::vector<form_arg_t> {arg_callback(&recording_callback), arg_number(&number)});
  // Compiled straight into a form widget, with no dialog around it.
  ASSERT_TRUE(compile_form(&form, "BUTTON YES NONE\nOn its own\n%/<~N~umber:D::10::>", args));
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  auto *combo = qobject_cast<QComboBox *>(form.controls().front().widget);
  ASSERT_NE(combo, nullptr);
  combo->setFocus();
  ASSERT_EQ(QApplication::focusWidget(), combo);
  // Even without a dialog, Return in the input field reaches the callback as OK.
  QTest::keyClick(form.windowHandle(), Qt::Key_Return);
  EXPECT_EQ(seen.codes, std::vector<int> {form_code_yes});
}

TEST_F(form_keys, a_value_that_does_not_read_keeps_the_form_open_and_takes_the_focus)
{
  int64_t number = 1;
  qstring other;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile("AUTOSYNC\nBad\n%/<~O~ther:q::10::>\n<~N~umber:D::10::>",
                             {arg_callback(&recording_callback), arg_string(&other), arg_number(&number)}));
  ASSERT_TRUE(hosted.show());
  auto *combo = hosted.control<QComboBox>('D');
  combo->lineEdit()->selectAll();
  // "abc" is not a number, so reading the 'D' field at OK fails.
  QTest::keyClicks(combo->lineEdit(), "abc");
  QTest::mouseClick(hosted.dialog_button(QDialogButtonBox::Yes), Qt::LeftButton);
  EXPECT_TRUE(hosted.dialog->isVisible());
  // The bound variable keeps its old value when the text does not read.
  EXPECT_EQ(number, 1);
  EXPECT_TRUE(combo->hasFocus() || combo->lineEdit()->hasFocus());
  EXPECT_EQ(recorded_warnings(ui_), std::vector<std::string> {"Failed to parse value representation 'abc'"});
  // A failed read stops OK before the callback hears it.
  EXPECT_EQ(std::count(seen.codes.begin(), seen.codes.end(), int(form_code_yes)), 0);
}

TEST_F(form_keys, a_callback_writing_its_own_field_is_not_called_again)
{
  qstring text;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile("Rewrite\n%/<~T~ext:q5::10::>", {arg_callback(&rewriting_callback), arg_string(&text)}));
  ASSERT_TRUE(hosted.show());
  auto *combo = hosted.control<QComboBox>('q');
  // One key changes field 5, whose callback writes "fixed"; that write must not call the callback
  // a second time.
  QTest::keyClick(combo->lineEdit(), Qt::Key_A);
  EXPECT_EQ(seen.codes, std::vector<int> {5});
  EXPECT_EQ(combo->currentText(), "fixed");
}

TEST_F(form_keys, a_form_without_callback_closes_directly)
{
  qstring text;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile("Plain\n<~T~ext:q::10::>", {arg_string(&text)}));
  // With no callback given, calling one returns 1, which lets the form close.
  EXPECT_EQ(hosted.form->call_form_callback(form_code_ready), 1);
  ASSERT_TRUE(hosted.show());
  QTest::mouseClick(hosted.dialog_button(QDialogButtonBox::Cancel), Qt::LeftButton);
  EXPECT_EQ(hosted.dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(hosted.dialog->isVisible());
}

TEST_F(form_keys, closing_a_form_window_asks_the_callback)
{
  qstring text;
  // Held by a unique_ptr so the test can destroy it and check the destroyed code.
  auto form = std::make_unique<form_widget_t>();
  form_args_t args(std::vector<form_arg_t> {arg_callback(&recording_callback), arg_string(&text)});
  ASSERT_TRUE(compile_form(form.get(), "Own window\n%/<~T~ext:q::10::>", args));
  form->show();
  seen.answer = 0;
  // close() returns false when the callback refuses, and the window stays shown.
  EXPECT_FALSE(form->close());
  EXPECT_TRUE(form->isVisible());
  seen.answer = 1;
  EXPECT_TRUE(form->close());
  EXPECT_EQ(seen.codes, (std::vector<int> {form_code_closing, form_code_closing}));
  // Destroying the form sends the destroyed code as the last one.
  form.reset();
  EXPECT_EQ(seen.codes.back(), form_code_destroyed);
}

// The browse dialog is titled with the field's label as it reads: no mnemonic mark, no markup, no entities.
TEST_F(form_keys, the_browse_button_titles_its_dialog_with_the_label_as_shown)
{
  // Routes the file dialog through ui so the player can catch it.
  dialog_dispatcher_t dispatcher {ui_};
  struct row_t
  {
    const char *form;
    const char *title;
  };
  const row_t rows[] = {
    {"Browse\n%/<~W~here:F::20::>", "Where"},
    {"Browse\n%/<~W~here & <how>:F::20::>", "Where & <how>"},
    {"Browse\n%/<Where & there:f::20::>", "Where & there"},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.form);
    seen = seen_t();
    char path[260] = "/tmp";
    hosted_form_t hosted;
    ASSERT_TRUE(hosted.compile(row.form, {arg_callback(&recording_callback), arg_buffer(path, sizeof(path))}));
    ASSERT_TRUE(hosted.show());
    const auto &controls = hosted.form->controls();
    const auto field = std::find_if(controls.begin(), controls.end(),
                                    [](const form_control_t &c) { return c.type == 'F' || c.type == 'f'; });
    ASSERT_NE(field, controls.end());
    // The field's extra widgets; the second one is the browse button clicked below.
    ASSERT_EQ(field->extra.size(), 2u);
    QString title;
    modal_player_t player;
    player.on_next<QFileDialog>("the browse dialog", [&](QFileDialog &dialog) {
      title = dialog.windowTitle();
      press_key(dialog, Qt::Key_Escape);
    });
    QTest::mouseClick(qobject_cast<QPushButton *>(field->extra[1]), Qt::LeftButton);
    EXPECT_EQ(title.toStdString(), row.title);
    // Clicking browse reports the field's own id to the callback.
    EXPECT_EQ(seen.codes, std::vector<int> {field->id}) << "the callback hears of the browse";
  }
}

TEST_F(form_keys, two_live_forms_with_one_title_find_the_older)
{
  qstring a;
  qstring b;
  form_widget_t older;
  form_widget_t newer;
  form_args_t first(std::vector<form_arg_t> {arg_string(&a)});
  form_args_t second(std::vector<form_arg_t> {arg_string(&b)});
  ASSERT_TRUE(compile_form(&older, "Same title\n<A:q::5::>", first));
  ASSERT_TRUE(compile_form(&newer, "Same title\n<A:q::5::>", second));
  // Two live forms share the title; the older one is returned.
  EXPECT_EQ(find_form_widget_by_title("Same title", false), &older);
  // "Same" matches only with true; with false nothing is found.
  EXPECT_EQ(find_form_widget_by_title("Same", true), &older);
  EXPECT_EQ(find_form_widget_by_title("Same", false), nullptr);
}

TEST_F(form_keys, help_shows_the_forms_own_text_or_else_its_topic_by_click_and_by_key)
{
  struct row_t
  {
    const char *what;
    const char *form;
    std::vector<QString> texts;  // what show_help_text got
    std::vector<int32_t> topics; // what show_help got
  };
  const row_t rows[] = {
    {"inline text",
     "HELP\nType the name.\nENDHELP\nHelped\n<~N~ame:q::10::>",
     {"Type the name.\n", "Type the name.\n"},
     {}},
    {"topic", "@0:12[]\nWith a topic\n<~N~ame:q::10::>", {}, {12, 12}},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    test_app().help_texts_shown.clear();
    test_app().helps_shown.clear();
    qstring name;
    hosted_form_t hosted;
    ASSERT_TRUE(hosted.compile(row.form, {arg_string(&name)}));
    ASSERT_TRUE(hosted.show());
    QPushButton *help = hosted.dialog_button(QDialogButtonBox::Help);
    ASSERT_NE(help, nullptr);
    // The Help button carries the application's help key, which is what lets F1 press it.
    EXPECT_EQ(help->shortcut(), test_app().help_key_sequence());
    QTest::mouseClick(help, Qt::LeftButton);
    auto *combo = hosted.control<QComboBox>('q');
    ASSERT_NE(combo, nullptr);
    combo->lineEdit()->setFocus();
    QTest::keyClick(combo->lineEdit(), Qt::Key_F1);
    // One click and one F1 must give two help requests between the two lists.
    EXPECT_TRUE(pump_until([&] { return test_app().help_texts_shown.size() + test_app().helps_shown.size() == 2; }))
      << "the key presses the Help button too";
    EXPECT_EQ(test_app().help_texts_shown, row.texts);
    EXPECT_EQ(test_app().helps_shown, row.topics);
    EXPECT_TRUE(hosted.dialog->isVisible()) << "the form stays open";
    // Help goes through the application, never through a message box of the form's own.
    EXPECT_TRUE(ui_.requests_of(ui_code_message).empty()) << "no message box of the form's own";
  }
}

// A form outside a modal dialog: bringing its window to the front makes the actions follow it, even when the
// focus comes back to the widget that had it (which changes no active widget).
TEST_F(form_keys, activating_a_non_modal_forms_window_refreshes_the_actions)
{
  qstring name;
  form_widget_t form;
  form_args_t args(std::vector<form_arg_t> {arg_string(&name)});
  ASSERT_TRUE(compile_form(&form, "Loose form\n<~N~ame:q::10::>", args));
  form.show();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // A second window takes the activation away, so the form can be activated again below.
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));

  std::vector<int> &reasons = test_app().action_provider().update_reasons;
  // Cleared so only the updates caused by the coming activation are counted.
  reasons.clear();
  QApplication::setActiveWindow(&form);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
  // Activating the form must refresh the actions with the activated reason.
  EXPECT_NE(std::find(reasons.begin(), reasons.end(), UPDACT_ACTIVATED), reasons.end());
}

// A form docked in the main window's area: its dock's Close button asks the callback, which may refuse.
class form_docked : public DockFixture
{
protected:
  void SetUp() override
  {
    DockFixture::SetUp();
    // Resets seen after the dock fixture's own setup.
    seen = seen_t();
  }
  recording_ui_callback_t ui_;
};

TEST_F(form_docked, the_close_button_of_its_dock_asks_the_callback)
{
  qstring text;
  auto *form = new form_widget_t;
  form_args_t args(std::vector<form_arg_t> {arg_callback(&recording_callback), arg_string(&text)});
  ASSERT_TRUE(compile_form(form, "Docked form\n%/<~T~ext:q::10::>", args));
  // An anchor dock "Beside" on the right edge, for the form to be placed against.
  area->dock_at_edge(make_dock("Beside"), dock_edge_right);
  dock_options_t record;
  record.anchor = "Beside";
  // Asks to place the form to the left of "Beside", giving the shape "H[Docked form,Beside]".
  record.options = dock_place_left << dock_placement_shift;
  DockWidget *dock = area->show_as_dock(form, &record);
  ASSERT_NE(dock, nullptr);
  settle_events();
  EXPECT_EQ(shape(), "H[Docked form,Beside]");
  const QList<QPushButton *> buttons = dock_title_bar(dock)->findChildren<QPushButton *>();
  // The title bar has three buttons, and the third, with tooltip "Close", is the one clicked.
  ASSERT_EQ(buttons.size(), 3);
  ASSERT_EQ(buttons[2]->toolTip(), "Close");

  seen.answer = 0;
  QTest::mouseClick(buttons[2], Qt::LeftButton);
  settle_events();
  // A refused close leaves the dock shown and the form visible.
  EXPECT_FALSE(dock->hidden) << "the callback said no";
  EXPECT_TRUE(form->isVisible());
  seen.answer = 1;
  QTest::mouseClick(buttons[2], Qt::LeftButton);
  settle_events();
  EXPECT_TRUE(dock->hidden);
  EXPECT_EQ(seen.codes, (std::vector<int> {form_code_closing, form_code_closing}));
}

// While a desktop is applied, the desktop places its widgets: a form presented meanwhile hears it is ready but
// is not docked.
TEST_F(form_docked, a_form_presented_while_a_desktop_is_applied_is_not_docked)
{
  qstring text;
  auto form = std::make_unique<form_widget_t>();
  form_args_t args(std::vector<form_arg_t> {arg_callback(&recording_callback), arg_string(&text)});
  ASSERT_TRUE(compile_form(form.get(), "Desktop form\n%/<~T~ext:q::10::>", args));
  // Set only around present(0), so the form is presented while a desktop is being applied.
  test_app().applying_desktop = true;
  form->present(0);
  test_app().applying_desktop = false;
  settle_events();
  EXPECT_EQ(seen.codes, std::vector<int> {form_code_ready});
  EXPECT_EQ(enclosing_dock_widget(form.get()), nullptr);
  // Not docked and left without a parent; the callback still heard the ready code.
  EXPECT_EQ(form->parentWidget(), nullptr);
}

} // namespace
