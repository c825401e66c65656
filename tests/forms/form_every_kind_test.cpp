// One form with a field of every kind, shown as the core's form request shows it: every field gets its widget,
// shows its variable, reads it back unchanged when the user leaves it alone, and takes what the user typed,
// clicked or picked when the form is confirmed with OK.
#include "forms/type_control_value.h"

#include "core/form_actions.h"
#include "core/ui_callback.h"
#include "forms/form_widget.h"
#include "forms/inputs/form_dialog.h"
#include "forms/inputs/text_area_container.h"
#include "forms/inputs/type_editor_container.h"
#include "forms/text/text_area.h"
#include "forms/text/type_editor.h"
#include "forms/text_control_value.h"
#include "tests/forms/chooser_double.h"
#include "tests/forms/form_test_support.h"
#include "tests/forms/modal_player.h"
#include "tests/forms/support/dialog_dispatcher.h"
#include "tests/ui/app/screenshots.h"
#include "tests/ui/app/test_app.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace {

// Counts every call of the form callback; SetUp zeroes it, and the first test only needs it above
// zero.
int callback_calls = 0;
// The form callback, passed first to match the form's "%/"; it answers 1 to every code, so it
// never refuses OK or closing.
int count_calls(int, form_actions_t &)
{
  ++callback_calls;
  return 1;
}

// Counts clicks on the button fields; both Go (B38) and Link (k39) get press_button, and only Go
// is clicked, so the test expects exactly 1.
int button_presses = 0;
int press_button(int, form_actions_t &)
{
  ++button_presses;
  return 0;
}

// Two fields a line; field n has id n. The segment field ('S') has no text form, so it gets no widget.
const char every_kind_form[] = "Every kind\n"
                               "%/\n"
                               "A plain label, a dynamic one %40D and a rich one %41h\n"
                               "<~A~ buffer:A1:16:16::>        <~T~rimmed buffer:T2:16:16::>\n"
                               "<Te~x~t buffer:X3::16::>       <~S~tring:q4::16::>\n"
                               "<Tri~m~med string:y5::16::>    <Pass~w~ord:p6::16::>\n"
                               "<Ide~n~tifier:I7::16::>        <Identifier ~2~:i8::16::>\n"
                               "<~F~older:F9::16::>            <F~i~le:f10::16::>\n"
                               "<Address:$11::16::>            <Segment:S12::16::>\n"
                               "<Signed:D13::16::>             <Unsigned:u14::16::>\n"
                               "<Hex:N15::16::>                <Signed hex:n16::16::>\n"
                               "<Upper hex:M17::16::>          <Hex input:m18::16::>\n"
                               "<Octal:O19::16::>              <Signed octal:o20::16::>\n"
                               "<Radix:L21::16::>              <Signed radix:l22::16::>\n"
                               "<Binary:Y23::16::>             <Signed binary:s24::16::>\n"
                               "<Literal:H25::16::>            <C~o~lour:K26::::>\n"
                               "<Choice:b27:0:16::>            <Editable choice:b28:1:16::>\n"
                               "<~C~heck:c29>                  <~R~adio one:r32>\n"
                               "<C~h~eck two:c30>31>           <Radio t~w~o:r33>34>\n"
                               "<Rich text field:h42::20::>\n"
                               "<~L~ist:E35::::>\n"
                               "<T~y~pe:e36::40:::>\n"
                               "<N~o~tes:t37::40:::>\n"
                               "<~G~o:B38::> <Lin~k~:k39::>\n";

// The variables of the form, with the values written into it.
struct every_kind_values_t
{
  // The 'A' and 'T' buffer fields write into fixed char arrays, so these sizes bound what the form
  // may copy back.
  char a[16] = "alpha";
  char t[16] = "trimmed";
  // The 'X' field declares no buffer length in the form text, and this buffer is 1024 bytes.
  char x[1024] = "text";
  qstring q = "string";
  qstring y = "stripped";
  qstring p = "secret";
  qstring ident = "ident_two";
  qstring ident1 = "ident_one";
  char folder[260] = "/tmp/folder";
  char file[260] = "/tmp/file.txt";
  int64_t address = 0x401000;
  // The segment field 'S' gets no widget, so this value must come back as 0x10 untouched.
  int64_t segment = 0x10;
  int64_t d = -42;
  int64_t u = 42;
  int64_t n_hex = 0x1F;
  int64_t n_signed = -31;
  int64_t m_upper = 0xABC;
  int64_t m_input = 0xDEF;
  int64_t o = 15;
  int64_t o_signed = -8;
  int64_t l_radix = 255;
  int64_t l_signed = -255;
  int64_t y_binary = 5;
  int64_t s_binary = -5;
  // The literal field 'H' holds the character code of 'A' as a number.
  int64_t h_literal = 'A';
  int32_t colour = 0x0000FF;
  qvector<qstring> choices {"alpha", "beta", "gamma"};
  // The choice is an index into choices: 1 shows "beta", and one Key_Down moves it to 2, "gamma".
  int32_t choice = 1;
  qvector<qstring> editable_choices {"one", "two"};
  qstring editable = "typed";
  // One bit for each check box of the group: 2 means only "Check two" starts checked, and clicking
  // "Check" adds bit 0, giving 3.
  uint16_t checks = 2;
  // The index of the chosen radio button: 0 is "Radio one", and clicking "Radio two" makes it 1.
  uint16_t radio = 0;
  double_chooser_t chooser;
  qvector<uint64_t> selection {1};
  type_control_value_t type;
  text_control_value_t notes;
  // Shown by the label "%40D"; it is passed right after the callback because it comes next in the
  // form text.
  int64_t dynamic = 7;
  char rich[32] = "<b>bold</b>";
};

class FormEveryKind : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Clears the shared application state left by earlier tests before the counters are zeroed.
    test_app().reset_test_state();
    callback_calls = 0;
    button_presses = 0;
  }

  // Records what the core reports, so recorded_warnings can check the single warning the form is
  // expected to give.
  recording_ui_callback_t ui;
  // Built from ui, so it must be declared after ui; member initialisation follows declaration
  // order.
  dialog_dispatcher_t dispatcher {ui};
};

TEST_F(FormEveryKind, EveryFieldShowsItsWidgetReadsBackAndTakesTheUsersInputOnOk)
{
  every_kind_values_t v;
  v.type.declaration = "struct point;";
  v.notes.text = "first note";

  QString screenshot;
  modal_player_t player;
  // Registered before form_dialog_printf, which blocks in the modal dialog; the player runs this
  // handler once that dialog appears.
  player.on_next<ui_form_dialog_t>("the form of every kind", [&](ui_form_dialog_t &dialog) {
    form_widget_t &form = *dialog.form();
    std::set<char> kinds;
    // Every control is checked, including those the form builds itself, so that kinds ends up
    // holding each recorded kind letter.
    for ( const form_control_t &control : form.controls() )
    {
      kinds.insert(control.type);
      // 'S' has no text form, so a widget here would mean the builder made a field it cannot show.
      if ( control.type == 'S' )
        EXPECT_EQ(control.widget, nullptr) << "a segment has no text form";
      else
        EXPECT_NE(control.widget, nullptr) << "no widget for a field of kind '" << control.type << "'";
    }
    // Check boxes and radio buttons are recorded as 'C' and 'R', their groups as 'G' and 'g'.
    for ( const char kind : std::string(" $ABCDEFGHIKLMNORSTXYbefgiklmnopqstuy") )
      EXPECT_EQ(kinds.count(kind), 1u) << "no control of kind '" << kind << "'";

    // field_widget looks up a widget by the field id written in the form text, e.g. 4 for "q4".
    form_actions_t &actions = form.actions();
    // Input fields are combo boxes, so the lambda casts and yields null for any other widget.
    const auto combo = [&](int id) { return qobject_cast<QComboBox *>(actions.field_widget(id, nullptr)); };
    // What was written shows in the widgets.
    EXPECT_EQ(combo(4)->currentText(), "string");
    // The signed field 'D' shows -42 in decimal with its sign.
    EXPECT_EQ(combo(13)->currentText(), "-42");
    // The hex field 'N' shows 0x1F with its "0x" prefix, as written into n_hex.
    EXPECT_EQ(combo(15)->currentText(), "0x1F");
    EXPECT_EQ(combo(21)->currentText(), "255");
    EXPECT_EQ(combo(27)->currentText(), "beta");
    // The password field is a plain line edit, not a combo box.
    EXPECT_EQ(qobject_cast<QLineEdit *>(actions.field_widget(6, nullptr))->text(), "secret");
    auto *type = qobject_cast<type_editor_container_t *>(actions.field_widget(36, nullptr));
    auto *notes = qobject_cast<text_area_container_t *>(actions.field_widget(37, nullptr));
    // Both casts must succeed before they are dereferenced below, hence ASSERT rather than EXPECT.
    ASSERT_TRUE(type != nullptr && notes != nullptr);
    EXPECT_EQ(type->type_editor()->toPlainText(), "struct point;");
    EXPECT_EQ(notes->text_area()->toPlainText(), "first note");
    // The dynamic label %40D shows the current value of v.dynamic, 7.
    auto *dynamic = qobject_cast<QLabel *>(actions.field_widget(40, nullptr));
    ASSERT_NE(dynamic, nullptr);
    EXPECT_EQ(dynamic->text(), "7");

    // The user types, clicks and picks.
    QLineEdit *string_edit = combo(4)->lineEdit();
    // The field needs focus first; Ctrl+A then selects all, so the typed text replaces "string"
    // rather than adding to it.
    string_edit->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(string_edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(string_edit, "edited");
    QLineEdit *signed_edit = combo(13)->lineEdit();
    signed_edit->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(signed_edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(signed_edit, "-17");
    // With choice at 1 ("beta"), one Down key picks index 2 ("gamma").
    combo(27)->setFocus(Qt::OtherFocusReason);
    QTest::keyClick(combo(27), Qt::Key_Down);
    auto *check = qobject_cast<QAbstractButton *>(actions.field_widget(29, nullptr));
    auto *radio_two = qobject_cast<QAbstractButton *>(actions.field_widget(33, nullptr));
    ASSERT_TRUE(check != nullptr && radio_two != nullptr);
    // The click lands 6 pixels from the left edge at half height, on the indicator end of the
    // button.
    QTest::mouseClick(check, Qt::LeftButton, Qt::NoModifier, QPoint(6, check->height() / 2));
    QTest::mouseClick(radio_two, Qt::LeftButton, Qt::NoModifier, QPoint(6, radio_two->height() / 2));
    type_editor_t *editor = type->type_editor();
    editor->setFocus(Qt::OtherFocusReason);
    // Ctrl+End then Backspace drops the final ';' of "struct point;", and typing " { int x; };"
    // gives "struct point { int x; };".
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClicks(editor, " { int x; };");
    text_area_t *area = notes->text_area();
    area->setFocus(Qt::OtherFocusReason);
    // Ctrl+End puts the cursor after "first note", so the result is "first note, second".
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(area, ", second");
    auto *go = qobject_cast<QPushButton *>(actions.field_widget(38, nullptr));
    ASSERT_NE(go, nullptr);
    // Clicking Go runs press_button once, which the test checks after the dialog closes.
    QTest::mouseClick(go, Qt::LeftButton);
    // Taken before OK while the dialog is still on screen; the test later checks that a path came
    // back.
    screenshot = save_screenshot(dialog, "every-kind");

    // OK is the dialog's Yes button.
    QPushButton *ok = form.button_box()->button(QDialogButtonBox::Yes);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  // The arguments follow the order of the fields in the form text: callback, dynamic label, rich
  // label, then each field by id; the segment and the two buttons also take theirs.
  const int answer = form_dialog_printf(every_kind_form, &count_calls, &v.dynamic, v.rich, v.a, v.t, v.x, &v.q, &v.y,
                                        &v.p, &v.ident, &v.ident1, v.folder, v.file, &v.address, &v.segment, &v.d, &v.u,
                                        &v.n_hex, &v.n_signed, &v.m_upper, &v.m_input, &v.o, &v.o_signed, &v.l_radix,
                                        &v.l_signed, &v.y_binary, &v.s_binary, &v.h_literal, &v.colour, &v.choices,
                                        &v.choice, &v.editable_choices, &v.editable, &v.checks, &v.radio, &v.chooser,
                                        &v.selection, &v.type, &v.notes, &press_button, &press_button);
  // Fails if the dialog never appeared, so that the handler never ran.
  EXPECT_TRUE(player.done());
  EXPECT_EQ(answer, 1) << "confirmed with OK";
  EXPECT_FALSE(screenshot.isEmpty());
  // The segment field is the only thing the core complains about.
  EXPECT_EQ(recorded_warnings(ui), std::vector<std::string> {"form: bad input field type S"});
  EXPECT_GT(callback_calls, 0);
  EXPECT_EQ(button_presses, 1);

  // What the user changed.
  EXPECT_STREQ(v.q.c_str(), "edited");
  EXPECT_EQ(v.d, -17);
  EXPECT_EQ(v.choice, 2);
  // 2 from the start plus bit 0 from the click on "Check".
  EXPECT_EQ(v.checks, 3);
  EXPECT_EQ(v.radio, 1);
  EXPECT_STREQ(v.type.declaration.c_str(), "struct point { int x; };");
  EXPECT_EQ(v.type.type_id, 0u) << "nothing parses without a type system";
  EXPECT_STREQ(v.notes.text.c_str(), "first note, second");
  EXPECT_NE(v.notes.flags & text_flag_modified, 0);

  // Everything else read back as it was written.
  const every_kind_values_t before;
  EXPECT_STREQ(v.a, before.a);
  EXPECT_STREQ(v.t, before.t);
  EXPECT_STREQ(v.x, before.x);
  EXPECT_EQ(v.y, before.y);
  EXPECT_EQ(v.p, before.p);
  EXPECT_EQ(v.ident, before.ident);
  EXPECT_EQ(v.ident1, before.ident1);
  EXPECT_STREQ(v.folder, before.folder);
  EXPECT_STREQ(v.file, before.file);
  EXPECT_EQ(v.address, before.address);
  EXPECT_EQ(v.segment, before.segment) << "a field without a widget leaves its variable alone";
  EXPECT_EQ(v.u, before.u);
  EXPECT_EQ(v.n_hex, before.n_hex);
  EXPECT_EQ(v.n_signed, before.n_signed);
  EXPECT_EQ(v.m_upper, before.m_upper);
  EXPECT_EQ(v.m_input, before.m_input);
  EXPECT_EQ(v.o, before.o);
  EXPECT_EQ(v.o_signed, before.o_signed);
  EXPECT_EQ(v.l_radix, before.l_radix);
  EXPECT_EQ(v.l_signed, before.l_signed);
  EXPECT_EQ(v.y_binary, before.y_binary);
  EXPECT_EQ(v.s_binary, before.s_binary);
  EXPECT_EQ(v.h_literal, before.h_literal);
  EXPECT_EQ(v.colour, before.colour);
  EXPECT_EQ(v.editable, before.editable);
  EXPECT_EQ(v.selection, before.selection);
}

TEST_F(FormEveryKind, SignedBinaryFieldsTakeTheSignOfTheWholeValueAndOkKeepsIt)
{
  struct row_t
  {
    // The value written into the field.
    int64_t value;
    // The exact text the field must show for that value.
    const char *shown;
  };
  const row_t rows[] = {
    {0xFFFFFFFF, "0b11111111111111111111111111111111"},
    {0x80000000, "0b10000000000000000000000000000000"},
    {-1, "-0b1"},
    {-5, "-0b101"},
  };
  // A separate array because the form writes into it, while rows keeps the expected values.
  int64_t values[std::size(rows)];
  for ( size_t i = 0; i < std::size(rows); ++i )
    values[i] = rows[i].value;
  QStringList shown;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the binary form", [&shown](ui_form_dialog_t &dialog) {
    // Only the combo boxes that are found are pushed, so a missing widget shows up in the size
    // check after the dialog.
    for ( int id = 1; id <= 4; ++id )
      if ( auto *box = qobject_cast<QComboBox *>(dialog.form()->actions().field_widget(id, nullptr)) )
        shown << box->currentText();
    QPushButton *ok = dialog.form()->button_box()->button(QDialogButtonBox::Yes);
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
  });
  // Four signed binary fields ('s'), ids 1 to 4, each bound to one entry of values.
  EXPECT_EQ(form_dialog_printf("Binary\n<~A~:s1::40::>\n<~B~:s2::40::>\n<~C~:s3::40::>\n<~D~:s4::40::>\n", &values[0],
                               &values[1], &values[2], &values[3]),
            1);
  EXPECT_TRUE(player.done());
  // Four texts means every field had its combo box.
  ASSERT_EQ(shown.size(), 4);
  for ( size_t i = 0; i < std::size(rows); ++i )
  {
    EXPECT_EQ(shown[int(i)], QString::fromLatin1(rows[i].shown)) << i;
    // OK without an edit must keep even values wider than the shown text, such as 0xFFFFFFFF shown
    // unsigned.
    EXPECT_EQ(values[i], rows[i].value) << "OK on the unchanged field keeps " << rows[i].shown;
  }
}

// OK on a number field keeps what its text still shows: the text forms that show a part of the value (the low 32
// bits), a sign that a relative field would take as "subtract", or bytes that are not UTF-8 lose nothing. A
// relative input the user types still changes the value.
TEST_F(FormEveryKind, OkOnAnUnchangedNumberFieldKeepsTheValueExactly)
{
  struct row_t
  {
    const char *what;
    char type;
    bool relative;
    int64_t value;
    // Null makes the handler skip typing, so OK reads the field unchanged.
    const char *typed; // null: the user leaves the field as it is
    int64_t after;
  };
  const row_t rows[] = {
    {"relative n, negative", 'n', true, -5, nullptr, -5},
    {"relative D, negative", 'D', true, -5, nullptr, -5},
    {"relative H, negative", 'H', true, -5, nullptr, -5},
    {"H with a byte that is not UTF-8", 'H', false, 0x123456789, nullptr, 0x123456789},
    {"relative H with a byte that is not UTF-8", 'H', true, 0x123456789, nullptr, 0x123456789},
    {"s wider than 32 bits", 's', false, 0x123456789, nullptr, 0x123456789},
    {"s negative, wider than 32 bits", 's', false, -0x123456789, nullptr, -0x123456789},
    {"Y wider than 32 bits", 'Y', false, 0x123456789, nullptr, 0x123456789},
    {"relative O, negative", 'O', true, -8, nullptr, -8},
    {"relative M, negative", 'M', true, -5, nullptr, -5},
    {"relative n, typed minus", 'n', true, -5, "-3", -8},
    {"relative D, typed plus", 'D', true, -5, "+3", -2},
    {"s, typed", 's', false, 0x123456789, "0b101", 5},
    {"Y, typed", 'Y', false, 0x123456789, "0b101", 5},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    // A copy that the form writes into; row.after is compared with it afterwards.
    int64_t value = row.value;
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the number form", [&row](ui_form_dialog_t &dialog) {
      auto *box = qobject_cast<QComboBox *>(dialog.form()->actions().field_widget(1, nullptr));
      ASSERT_NE(box, nullptr);
      // Ctrl+A selects the shown text, so the typed input replaces it.
      if ( row.typed != nullptr )
      {
        box->setFocus(Qt::OtherFocusReason);
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(box, row.typed);
      }
      QPushButton *ok = dialog.form()->button_box()->button(QDialogButtonBox::Yes);
      ASSERT_NE(ok, nullptr);
      QTest::mouseClick(ok, Qt::LeftButton);
    });
    // For 'n' and relative this builds "Number\n<~V~alue:n1:+40:40::>\n": type letter, id 1, and a
    // "+" before the width for a relative field.
    const std::string form = std::string("Number\n<~V~alue:") + row.type + "1:" + (row.relative ? "+" : "")
                             + "40:40::>\n";
    EXPECT_EQ(form_dialog_printf(form.c_str(), &value), 1);
    EXPECT_TRUE(player.done());
    // For "relative n, typed minus": -5 with "-3" typed gives -8, so a typed sign is applied to
    // the value.
    EXPECT_EQ(value, row.after);
    // ui lives in the fixture for the whole loop, so empty here means no row has given a warning
    // so far.
    EXPECT_TRUE(recorded_warnings(ui).empty());
  }
}

} // namespace
