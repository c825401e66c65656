// The forms controller: its number and address texts, every slot driven by real events on watched widgets, the
// dialog that owns a controller, the widget factory's controller slot and the popup forwarding.
#include "forms/inputs/forms_controller.h"

#include "core/ui_callback.h"
#include "forms/inputs/color_button.h"
#include "tests/forms/chooser_double.h"
#include "tests/forms/modal_player.h"
#include "tests/forms/support/dialog_dispatcher.h"
#include "tests/support/interr_capture.h"
#include "tests/ui/app/test_app.h"
#include "ui/input_history.h"
#include "ui/popup_menu.h"
#include "ui/widget_factory.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace forms_ui;

// A model that records what its controller tells it.
class recording_model_t : public form_model_t
{
public:
  // Each override only appends its arguments to the vector of the same kind below, so a test can
  // compare the whole sequence of calls the controller made, in order, against one expected
  // vector.
  void on_event(int code, QEvent *) override { events.push_back(code); }
  void on_field_changed(field_desc_t *field) override { changed.push_back(field); }
  void on_button_pressed(field_desc_t *field) override { pressed.push_back(field); }
  void on_dialog_finished(bool accepted) override { finished.push_back(accepted); }
  // Returns 1 only when handles_dialog_buttons is set; in the dialog test such a model keeps the
  // dialog open and no help is shown, whatever the button's role.
  int on_dialog_button(field_desc_t *field) override
  {
    dialog_buttons.push_back(field);
    return handles_dialog_buttons ? 1 : 0;
  }
  void on_popup(field_desc_t *field, QWidget *widget, popup_menu_ctx_t *popup, ui_action_activation_ctx_t *) override
  {
    popups.push_back({field, widget, popup});
  }
  // The dialog test expects the Help role to show exactly this topic: helps_shown becomes {31}.
  int help_id() const override { return 31; }

  // One recorded on_popup call; the activation context is not kept because no test checks it.
  struct popup_t
  {
    field_desc_t *field;
    QWidget *widget;
    popup_menu_ctx_t *popup;
  };
  std::vector<int> events;
  std::vector<field_desc_t *> changed;
  std::vector<field_desc_t *> pressed;
  std::vector<bool> finished;
  std::vector<field_desc_t *> dialog_buttons;
  std::vector<popup_t> popups;
  bool handles_dialog_buttons = false;
};

// ---- Numbers and addresses --------------------------------------------------------------------------------

// A conversion of its own: "%" and a decimal number; any other text and value it leaves to the standard one,
// except "never", which it refuses.
class percent_converter_t : public number_converter_t
{
public:
  // For 100 it writes the whole text and returns 1. For any other value it writes "~" and returns
  // 0, and the formatting test expects "~0x10" for 16 in hexadecimal. So the standard text is
  // added after what the converter left in out.
  int format(qstring *out, uint64_t value) override
  {
    if ( value == 100 )
    {
      *out = "%100";
      return 1;
    }
    *out = "~"; // kept in front of the standard text
    return 0;
  }
  // Three answers are possible. -1 makes parse_number fail and keep its value, as with "never". 0
  // lets the standard parsing read the text, so "0x20" gives 32. 1 makes out the value;
  // std::stoull reads the digits after the '%', so "%42" gives 42.
  int parse(uint64_t *out, const char *text) override
  {
    if ( std::string(text) == "never" )
      return -1;
    if ( text[0] != '%' )
      return 0;
    *out = std::stoull(text + 1);
    return 1;
  }
};

TEST(FormsControllerNumbers, ParsingFollowsPrefixesSignsAndTheFormat)
{
  recording_model_t model;
  controller_t controller(&model);
  percent_converter_t percent;
  struct row_t
  {
    const char *what;
    number_format_t format;
    const char *text;
    bool ok;
    int64_t value;
  };
  // In relative rows the fourth field (10) is the base the typed number applies to. "+5" gives
  // 10+5=15. "-20" gives -10 in a signed field, but stops at 0 in an unsigned one instead of
  // wrapping. "-3" gives 7. Without number_relative, a sign the field cannot take ('-' when
  // unsigned, '+' always) yields 0 with success.
  const row_t rows[] = {
    {"hexadecimal prefix", {}, "0x1f", true, 31},
    {"upper-case prefix", {}, "0X1F", true, 31},
    {"a leading 0 is octal", {}, "017", true, 15},
    {"a lone 0", {}, "0", true, 0},
    {"negative in a signed field", {}, "-5", true, -5},
    {"negative hexadecimal", {}, "-0x10", true, -16},
    {"relative +", {nullptr, radix_decimal, number_relative, 10}, "+5", true, 15},
    {"relative - in a signed field", {nullptr, radix_decimal, number_relative, 10}, "-20", true, -10},
    {"relative - stops at zero in an unsigned field",
     {nullptr, radix_decimal, number_relative | number_unsigned, 10},
     "-20",
     true,
     0},
    {"relative - within the base", {nullptr, radix_decimal, number_relative | number_unsigned, 10}, "-3", true, 7},
    {"digits up to the first that is none", {}, "12ab", true, 12},
    {"no digits give 0", {}, "abc", true, 0},
    {"a '-' stays in an unsigned field", {nullptr, radix_decimal, number_unsigned, 0}, "-5", true, 0},
    {"a '+' without relative entry stays", {}, "+5", true, 0},
    {"the code's radix without prefix: hexadecimal", {nullptr, radix_hexadecimal, number_no_prefix, 0}, "1f", true, 31},
    {"the code's radix without prefix: octal", {nullptr, radix_octal, number_no_prefix, 0}, "17", true, 15},
    {"a prefix still counts without prefix flag", {nullptr, radix_hexadecimal, number_no_prefix, 0}, "0x10", true, 16},
    {"text left without prefix flag reads as a decimal",
     {nullptr, radix_hexadecimal, number_no_prefix, 0},
     "12g",
     true,
     12},
    {"text left that is no decimal fails", {nullptr, radix_decimal, number_no_prefix, 0}, "x1", false, 0},
    {"the converter decides", {&percent, radix_decimal, 0, 0}, "%42", true, 42},
    {"the converter refuses", {&percent, radix_decimal, 0, 0}, "never", false, 0},
    {"the converter passes", {&percent, radix_decimal, 0, 0}, "0x20", true, 32},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    // 77 is a sentinel: a failing parse must leave the value untouched, so a failing row is
    // checked against 77 rather than its own value column.
    uint64_t value = 77;
    EXPECT_EQ(controller.parse_number(&value, row.format, row.text), row.ok);
    // The cast to int64_t lets the negative rows compare against their signed expectations.
    EXPECT_EQ(int64_t(value), row.ok ? row.value : 77);
  }
}

TEST(FormsControllerNumbers, FormattingWritesSignPrefixAndDigits)
{
  recording_model_t model;
  controller_t controller(&model);
  percent_converter_t percent;
  struct row_t
  {
    number_format_t format;
    int64_t value;
    const char *text;
  };
  // A '-' comes before the prefix ("-0x5"), and number_no_prefix drops only the prefix.
  // number_unsigned prints the raw 64-bit pattern, so -1 comes out as 2^64-1. INT64_MIN checks
  // that the most negative value is printed whole. The octal prefix is a single leading 0 (8 gives
  // "010").
  const row_t rows[] = {
    {{nullptr, radix_hexadecimal, 0, 0}, -5, "-0x5"},
    {{nullptr, radix_hexadecimal, number_no_prefix, 0}, -5, "-5"},
    {{nullptr, radix_hexadecimal, number_unsigned, 0}, 255, "0xFF"},
    {{nullptr, radix_octal, 0, 0}, 8, "010"},
    {{nullptr, radix_decimal, 0, 0}, 0, "0"},
    {{nullptr, radix_decimal, number_unsigned, 0}, -1, "18446744073709551615"},
    {{nullptr, radix_decimal, 0, 0}, INT64_MIN, "-9223372036854775808"},
    {{&percent, radix_decimal, 0, 0}, 100, "%100"},
    {{&percent, radix_hexadecimal, 0, 0}, 16, "~0x10"},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(controller.format_number(uint64_t(row.value), row.format).toStdString(), row.text);
  }
  // 3 is none of the radix values the other formats use; format_number is expected to raise
  // internal error 70131, which interr_number catches and returns.
  EXPECT_EQ(interr_number([&] { (void)controller.format_number(1, {nullptr, 3, 0, 0}); }), 70131);
}

TEST(FormsControllerNumbers, EveryFormatReadsBackWhatItWrites)
{
  recording_model_t model;
  controller_t controller(&model);
  const int64_t values[] = {0, 1, 7, 8, 255, 4096, -1, -300, INT64_MAX, INT64_MIN + 1};
  // The loops run 3 radixes × 4 flag sets × 10 values = 120 round trips. With number_unsigned a
  // negative value is written as its 64-bit pattern and read back to the same bits, so the int64_t
  // comparison still holds.
  for ( const int radix : {int(radix_octal), int(radix_decimal), int(radix_hexadecimal)} )
    for ( const int flags : {0, int(number_unsigned), int(number_no_prefix), int(number_unsigned | number_no_prefix)} )
      for ( const int64_t value : values )
      {
        const number_format_t format {nullptr, radix, flags, 0};
        const QByteArray text = controller.format_number(uint64_t(value), format).toUtf8();
        SCOPED_TRACE(text.constData());
        uint64_t back = 0;
        EXPECT_TRUE(controller.parse_number(&back, format, text.constData()));
        EXPECT_EQ(int64_t(back), value);
      }
}

TEST(FormsControllerNumbers, AddressesAreHexadecimalAndAllOnesIsEmpty)
{
  recording_model_t model;
  controller_t controller(&model);
  // All ones is the empty address and formats as "". Other addresses are upper-case hexadecimal
  // with no prefix and no padding.
  EXPECT_EQ(controller.format_address(UINT64_MAX), "");
  EXPECT_EQ(controller.format_address(0x1F), "1F");
  EXPECT_EQ(controller.format_address(0xFFFFFFFFFFFFFFFEull), "FFFFFFFFFFFFFFFE");
  struct row_t
  {
    const char *text;
    bool ok;
    uint64_t value;
  };
  // The empty text and "zz" both fail; a failure must leave the sentinel 5 in place.
  const row_t rows[] = {{"1f", true, 0x1F}, {"DEADBEEF", true, 0xDEADBEEF}, {"", false, 0}, {"zz", false, 0}};
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.text);
    uint64_t value = 5;
    EXPECT_EQ(controller.parse_address(&value, row.text), row.ok);
    EXPECT_EQ(value, row.ok ? row.value : 5);
  }
}

// A field of that type, everything else default.
field_desc_t field_of(int type)
{
  // Only type is set; a test fills in whatever other members its case needs.
  field_desc_t field;
  field.type = type;
  return field;
}

// ---- Slots ----------------------------------------------------------------------------------------------

// A window of watched widgets over a model, made by the application's factory.
class FormsController : public ::testing::Test
{
protected:
  // The controller comes from the application's widget factory, and the unique_ptr takes ownership
  // of it. The window gets its layout here because add() puts each widget into window.layout().
  void SetUp() override
  {
    controller.reset(test_app().get_widget_factory()->new_form_controller(&model));
    ASSERT_NE(controller, nullptr);
    window.setLayout(new QVBoxLayout);
  }
  // Adds the widget to the window, watched as the field's.
  template <typename W>
  W *add(W *widget, field_desc_t *field)
  {
    // The window's layout reparents the widget into the window. watch binds it to the field
    // pointer, so the field must stay alive while the widget can still send events.
    window.layout()->addWidget(widget);
    controller->watch(widget, field);
    return widget;
  }
  // The window is made active and awaited so that key clicks and mouse clicks reach the watched
  // widgets.
  void show()
  {
    window.show();
    QApplication::setActiveWindow(&window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  }

  // Members are destroyed in reverse order: the window and its widgets go first, then the
  // controller, then the model it reports to.
  recording_model_t model;
  std::unique_ptr<controller_t> controller;
  QWidget window;
};

TEST_F(FormsController, TheFactoryMakesAControllerOverTheModel)
{
  EXPECT_EQ(controller->model(), &model);
  // A controller from the factory has no QObject parent, which is why the fixture owns it through
  // the unique_ptr.
  EXPECT_EQ(controller->parent(), nullptr);
  QLineEdit loose;
  EXPECT_EQ(controller->field_of(&loose), nullptr) << "nothing is watched at first";
}

TEST_F(FormsController, TypedTextBecomesTheValueOfStringsNumbersAndAddresses)
{
  field_desc_t text = field_of(field_string);
  field_desc_t number = field_of(field_number);
  number.number = 9;
  field_desc_t address = field_of(field_address);
  address.number = 9;
  field_desc_t with_history = field_of(field_string);
  with_history.history = "ControllerNames";
  auto *text_edit = add(new QLineEdit, &text);
  auto *number_edit = add(new QLineEdit, &number);
  auto *address_edit = add(new QLineEdit, &address);
  auto *editable = new QComboBox;
  editable->setEditable(true);
  auto *combo = add(editable, &with_history);
  show();

  QTest::keyClicks(text_edit, "abc");
  EXPECT_EQ(text.text, "abc");
  // Each of the three typed keys changes the text once, so the model hears of the field three
  // times.
  EXPECT_EQ(model.changed.size(), 3u);
  QTest::keyClicks(number_edit, "0x1f");
  EXPECT_EQ(number.number, 31u);
  QTest::keyClicks(address_edit, "g");
  // The address field starts at 9; an unparsable "g" fails parse_address and the value stays 9.
  EXPECT_EQ(address.number, 9u) << "a text that does not parse keeps the value";
  // After the backspace the field is empty, which also fails to parse. Typing "a0" then parses "a"
  // (0xA) and then "a0" (0xA0).
  QTest::keyClick(address_edit, Qt::Key_Backspace);
  QTest::keyClicks(address_edit, "a0");
  EXPECT_EQ(address.number, 0xA0u);
  model.changed.clear();
  QTest::keyClicks(combo->lineEdit(), "zed");
  EXPECT_EQ(with_history.text, "zed");
  // Only the combo box is watched, not its inner line edit. The controller maps the edit's changes
  // to the combo's field, while field_of on the line edit itself still gives null.
  EXPECT_EQ(model.changed, std::vector<field_desc_t *>(3, &with_history)) << "found through the combo box";
  EXPECT_EQ(controller->field_of(combo->lineEdit()), nullptr);
}

TEST_F(FormsController, CheckBoxesButtonsAndEmbeddedListsReachTheModel)
{
  field_desc_t box = field_of(field_check_box);
  field_desc_t button = field_of(field_button);
  field_desc_t not_a_button = field_of(field_string);
  double_chooser_t chooser;
  field_desc_t list = field_of(field_string);
  list.chooser = &chooser;
  auto *check = add(new QCheckBox("Box"), &box);
  auto *push = add(new QPushButton("Push"), &button);
  auto *other = add(new QPushButton("Other"), &not_a_button);
  auto *rows = add(static_cast<double_list_widget_t *>(chooser.create_embedded_widget("Pick", 1)), &list);
  show();

  // The point 8 pixels from the left edge is meant to hit the box's indicator.
  QTest::mouseClick(check, Qt::LeftButton, {}, QPoint(8, check->height() / 2)); // on its indicator
  EXPECT_EQ(box.checked, 1);
  // Space toggles the focused box back, so there are two changes in total: 1 and then 0.
  QTest::keyClick(check, Qt::Key_Space);
  EXPECT_EQ(box.checked, 0);
  EXPECT_EQ(model.changed, std::vector<field_desc_t *>(2, &box));

  QTest::mouseClick(push, Qt::LeftButton);
  QTest::mouseClick(other, Qt::LeftButton);
  // Both push buttons are watched, but only the one whose field type is field_button reaches
  // on_button_pressed.
  EXPECT_EQ(model.pressed, std::vector<field_desc_t *> {&button}) << "only a button field is pressed";

  model.changed.clear();
  const QRect first = rows->visualItemRect(rows->item(0));
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(model.changed, std::vector<field_desc_t *> {&list});
  // A second click on the selected row deselects it. With no selection left, no change is
  // reported.
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, first.center()); // deselected: no selection left
  EXPECT_EQ(model.changed.size(), 1u);
  chooser.state = 0x80;
  QTest::mouseClick(rows->viewport(), Qt::LeftButton, {}, first.center());
  EXPECT_EQ(model.changed.size(), 1u) << "bit 0x80 keeps the list's changes quiet";
}

TEST_F(FormsController, ColoursComeFromTheColourDialogAndTheResetButton)
{
  field_desc_t colour = field_of(field_color);
  auto *selector = add(new color_selector_t(nullptr, true), &colour);
  show();
  {
    modal_player_t player;
    player.on_next<QColorDialog>("the colour dialog", [](QColorDialog &dialog) {
      dialog.setCurrentColor(QColor(0x12, 0x34, 0x56));
      press_key(dialog, Qt::Key_Return);
    });
    QTest::mouseClick(selector->button(), Qt::LeftButton);
  }
  // The dialog's 0x12, 0x34, 0x56 (red, green, blue) is stored as 0x563412: blue in the high byte,
  // red in the low one.
  EXPECT_EQ(colour.color, 0x563412u) << "red in the low byte";
  ASSERT_TRUE(selector->reset_button()->isVisible());
  QTest::mouseClick(selector->reset_button(), Qt::LeftButton);
  EXPECT_EQ(colour.color, UINT32_MAX) << "no colour";
  EXPECT_EQ(model.changed, std::vector<field_desc_t *>(2, &colour));
}

// A file picker as the front end builds one: a line edit and a browse button side by side.
QWidget *new_file_picker()
{
  // The controller finds the picker's parts as children, the QLineEdit for the path and the
  // QPushButton for browsing, so only that structure matters.
  auto *picker = new QWidget;
  auto *row = new QHBoxLayout(picker);
  row->addWidget(new QLineEdit);
  row->addWidget(new QPushButton("..."));
  return picker;
}

TEST_F(FormsController, AFilePickerAsksForAFileThroughTheCore)
{
  recording_ui_callback_t ui;
  dialog_dispatcher_t dispatcher(ui);
  const char *tmp = std::getenv("TMPDIR");
  // TMPDIR is used when it is set, else /tmp. create_directories also succeeds when the folder
  // already exists from an earlier run.
  const std::filesystem::path folder = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "picker";
  std::filesystem::create_directories(folder);
  field_desc_t picker = field_of(field_file_picker);
  picker.for_saving = true;
  picker.text = (folder / "old.txt").string().c_str();
  picker.prompt = "Export to";
  QWidget *widget = add(new_file_picker(), &picker);
  auto *edit = widget->findChild<QLineEdit *>();
  show();

  modal_player_t player;
  player.on_next<QFileDialog>("the save dialog", [](QFileDialog &dialog) {
    EXPECT_EQ(dialog.windowTitle(), "Export to");
    EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
    // Only the file name of the field's path, not its folder, appears in the dialog's name edit.
    EXPECT_EQ(dialog.findChild<QLineEdit *>("fileNameEdit")->text(), "old.txt");
    auto *name = dialog.findChild<QLineEdit *>("fileNameEdit");
    // Ctrl+A selects the old name so the typed name replaces it, and Return accepts the dialog.
    QTest::keyClick(name, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(name, "new.txt");
    QTest::keyClick(name, Qt::Key_Return);
  });
  QTest::mouseClick(widget->findChild<QPushButton *>(), Qt::LeftButton);
  const std::string chosen = (folder / "new.txt").string();
  EXPECT_EQ(picker.text, chosen.c_str());
  EXPECT_EQ(edit->text().toStdString(), chosen);
  // The chosen path reaches both the field and the line edit, yet the model hears of it once. The
  // write to the edit does not count as a second change.
  EXPECT_EQ(model.changed, std::vector<field_desc_t *> {&picker}) << "the line edit was written quietly";

  // Editing the line edit by hand afterwards still goes through the watched slot: each key updates
  // the text and reports a change.
  QTest::keyClick(edit, Qt::Key_End);
  QTest::keyClick(edit, Qt::Key_Backspace);
  EXPECT_EQ(picker.text, chosen.substr(0, chosen.size() - 1).c_str());
  EXPECT_EQ(model.changed.size(), 2u);
}

// ---- The dialog ----------------------------------------------------------------------------------------

TEST_F(FormsController, DialogButtonsAcceptRejectAndShowHelpUnlessTheModelTakesThem)
{
  // The help log is shared application state, so it is cleared before the loop and again for each
  // row.
  test_app().helps_shown.clear();
  struct row_t
  {
    const char *what;
    int role;
    bool model_takes_it;
    int result; // -1: still open
    std::vector<int32_t> helps;
  };
  const row_t rows[] = {
    {"Yes accepts", role_yes, false, QDialog::Accepted, {}},
    {"OK accepts", role_ok, false, QDialog::Accepted, {}},
    {"No rejects", role_no, false, QDialog::Rejected, {}},
    {"Cancel rejects", role_cancel, false, QDialog::Rejected, {}},
    {"Help shows the model's topic", role_help, false, -1, {31}},
    {"the model takes the button", role_yes, true, -1, {}},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    test_app().helps_shown.clear();
    // Each row has its own model and dialog, so its events, dialog_buttons and finished lists
    // start empty.
    recording_model_t own;
    own.handles_dialog_buttons = row.model_takes_it;
    dialog_t dialog(&own, nullptr);
    ASSERT_NE(dialog.controller(), nullptr);
    auto *layout = new QVBoxLayout(&dialog);
    auto *button = new QPushButton("Button");
    layout->addWidget(button);
    field_desc_t field = field_of(field_dialog_button);
    field.role = row.role;
    dialog.controller()->watch(button, &field);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    // Showing the dialog reports model_event_show to the model before any button is pressed.
    EXPECT_EQ(own.events, std::vector<int> {model_event_show});
    QTest::mouseClick(button, Qt::LeftButton);
    // The model is always asked first, whatever the role; what it returns decides whether the
    // dialog acts on the role.
    EXPECT_EQ(own.dialog_buttons, std::vector<field_desc_t *> {&field});
    // The dialog stays open exactly for the rows marked -1: Help and a button the model took.
    EXPECT_EQ(dialog.isVisible(), row.result == -1);
    if ( row.result != -1 )
    {
      EXPECT_EQ(dialog.result(), row.result);
      EXPECT_EQ(own.finished, std::vector<bool> {row.result == QDialog::Accepted});
    }
    EXPECT_EQ(test_app().helps_shown, row.helps);
  }
}

TEST_F(FormsController, ADialogButtonOfAModelWithoutOpenDialogDoesNothing)
{
  field_desc_t field = field_of(field_dialog_button);
  field.role = role_yes;
  auto *button = add(new QPushButton("OK"), &field);
  show();
  QTest::mouseClick(button, Qt::LeftButton);
  // The controller sends a dialog button only to an open dialog over the same model. This window
  // is no dialog, so the model is never asked.
  EXPECT_TRUE(model.dialog_buttons.empty()) << "no open dialog serves this model";
  EXPECT_TRUE(open_dialogs().empty());
}

TEST_F(FormsController, AnAcceptedDialogPutsTheTextsIntoTheirHistories)
{
  recording_model_t own;
  auto dialog = std::make_unique<dialog_t>(&own, nullptr);
  // Constructing a dialog_t adds it to open_dialogs; destroying it removes it again.
  EXPECT_EQ(open_dialogs(), std::vector<dialog_t *> {dialog.get()});
  auto *layout = new QVBoxLayout(dialog.get());
  // Histories live as long as the process: each run of the test has one of its own.
  static int runs = 0;
  // The counter gives each run its own history name, so an entry left by an earlier run cannot
  // satisfy the check.
  const std::string history = "ControllerHistory" + std::to_string(++runs);
  field_desc_t named = field_of(field_string);
  named.history = history.c_str();
  field_desc_t plain = field_of(field_string);
  auto *combo = new QComboBox;
  combo->setEditable(true);
  auto *edit = new QLineEdit;
  layout->addWidget(combo);
  layout->addWidget(edit);
  dialog->controller()->watch(combo, &named);
  dialog->controller()->watch(edit, &plain);
  dialog->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
  QTest::keyClicks(combo->lineEdit(), "remembered");
  QTest::keyClicks(edit, "forgotten");
  // A rejected dialog stores nothing in the history but still reports finished(false) to the
  // model.
  dialog->reject();
  EXPECT_FALSE(find_input_history(history.c_str())->entries.contains("remembered")) << "only when accepted";
  dialog->accept();
  // After accept the combo's text is entry 0. The plain field has no history name, so its text
  // goes nowhere.
  EXPECT_EQ(find_input_history(history.c_str())->entries.value(0), "remembered");
  EXPECT_EQ(own.finished, (std::vector<bool> {false, true}));

  // A watched history field that died before the end is an internal error.
  delete combo;
  // With the combo gone, finishing as accepted finds the watched history field dead and raises
  // internal error 40345.
  EXPECT_EQ(interr_number([&] { dialog->controller()->on_dialog_finished(QDialog::Accepted); }), 40345);
  dialog.reset();
  EXPECT_TRUE(open_dialogs().empty());
}

TEST_F(FormsController, APopupInsideAFormDialogReachesItsModel)
{
  recording_model_t own;
  dialog_t dialog(&own, nullptr);
  auto *layout = new QVBoxLayout(&dialog);
  auto *edit = new QLineEdit;
  auto *label = new QLabel("Unbound");
  layout->addWidget(edit);
  layout->addWidget(label);
  field_desc_t field = field_of(field_string);
  dialog.controller()->watch(edit, &field);

  // The framework's popup filling, which the forms library's services reach.
  popup_menu_ctx_t popup(edit);
  (void)populate_widget_popup(&popup, edit, nullptr);
  (void)populate_widget_popup(&popup, label, nullptr);
  // Both widgets are inside the form dialog, so both calls reach its model. The watched edit comes
  // with its field; the unwatched label comes with a null field.
  ASSERT_EQ(own.popups.size(), 2u);
  EXPECT_EQ(own.popups[0].field, &field);
  EXPECT_EQ(own.popups[0].widget, edit);
  EXPECT_EQ(own.popups[0].popup, &popup);
  EXPECT_EQ(own.popups[1].field, nullptr) << "a widget bound to no field";
  EXPECT_EQ(own.popups[1].widget, label);

  QLineEdit outside;
  (void)populate_widget_popup(&popup, &outside, nullptr);
  // A widget with no form dialog around it produces no call, so the count stays at 2.
  EXPECT_EQ(own.popups.size(), 2u) << "no form dialog around it";
}

} // namespace
