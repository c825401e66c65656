// A form's text field ('t') and type field ('e'): a text area or a type editor in its labelled box that shows the
// record's text, reports each change to the form's callback and gives the edited text back, the text with its
// modified mark, the declaration with what the type service made of it.
#include "core/form_actions.h"
#include "core/ui_callback.h"
#include "forms/form_widget.h"
#include "forms/inputs/buddy_label.h"
#include "forms/inputs/form_dialog.h"
#include "forms/inputs/text_area_container.h"
#include "forms/inputs/type_editor_container.h"
#include "forms/text/text_area.h"
#include "forms/text/type_editor.h"
#include "forms/text_control_value.h"
#include "forms/type_control_value.h"
#include "tests/forms/form_widget_fixture.h"
#include "tests/forms/modal_player.h"
#include "tests/forms/support/dialog_dispatcher.h"
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/screenshots.h"
#include "tests/ui/app/test_app.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextCursor>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Global because record_changes is passed as a plain function pointer that can hold no state; both
// fixtures clear it in SetUp.
std::vector<int> changed_fields;

// Logs each positive field id in call order and skips zero and negative ids; it returns 1 on every
// call.
int record_changes(int field_id, form_actions_t &)
{
  if ( field_id > 0 )
    changed_fields.push_back(field_id);
  return 1;
}

class FormTextField : public ::testing::Test
{
protected:
  void SetUp() override
  {
    test_app().reset_test_state();
    changed_fields.clear();
  }

  // Declared before the dispatcher, which is built from it: members are initialised in declaration
  // order, so swapping the two would hand the dispatcher an unconstructed recorder.
  recording_ui_callback_t ui;
  dialog_dispatcher_t dispatcher {ui};
};

// Matches a button whose text is "OK" once the '&' mnemonic marks are removed, so "&OK" matches
// too; it clicks the first match only, and with none it records a failure and lets the test go on.
void press_ok(ui_form_dialog_t &dialog)
{
  for ( QPushButton *button : dialog.findChildren<QPushButton *>() )
    if ( button->text().remove(QLatin1Char('&')) == QStringLiteral("OK") )
    {
      QTest::mouseClick(button, Qt::LeftButton);
      return;
    }
  ADD_FAILURE() << "no OK button";
}

TEST_F(FormTextField, TheAreaShowsTheTextReportsEditsAndGivesTheTextBack)
{
  text_control_value_t notes;
  notes.text = "first line";
  QString shown;
  modal_player_t player;
  // The handler runs when the next form dialog opens, while form_dialog_printf below is still
  // waiting on it.
  player.on_next<ui_form_dialog_t>("the form", [&](ui_form_dialog_t &dialog) {
    auto *area = dialog.findChild<text_area_t *>();
    ASSERT_NE(area, nullptr);
    shown = area->toPlainText();
    area->setFocus(Qt::OtherFocusReason);
    // Ctrl+End puts the cursor after the last character, so the typed " more" gives "first line
    // more".
    QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(area, QStringLiteral(" more"));
    press_ok(dialog);
  });
  // "%/" takes record_changes as the form's callback, then "t1" takes &notes as text field 1; OK
  // makes the result positive.
  EXPECT_GT(form_dialog_printf("Notes\n\n%/<~N~otes:t1::40:::>\n\n", record_changes, &notes), 0);
  EXPECT_TRUE(player.done());
  EXPECT_EQ(shown.toStdString(), "first line");
  EXPECT_STREQ(notes.text.c_str(), "first line more");
  EXPECT_NE(notes.flags & text_flag_modified, 0);
  ASSERT_FALSE(changed_fields.empty());
  // Field 1 is the text field, so the first change reported comes from the typing.
  EXPECT_EQ(changed_fields.front(), 1);
}

TEST_F(FormTextField, AClearedTextIsReadBackEmptyWithStoredLengthZero)
{
  text_control_value_t notes;
  notes.text = "to be cleared";
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the form", [&](ui_form_dialog_t &dialog) {
    auto *area = dialog.findChild<text_area_t *>();
    ASSERT_NE(area, nullptr);
    area->setFocus(Qt::OtherFocusReason);
    // Ctrl+A selects the whole text and Delete removes it.
    QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(area, Qt::Key_Delete);
    press_ok(dialog);
  });
  EXPECT_GT(form_dialog_printf("Notes\n\n<~N~otes:t1::40:::>\n\n", &notes), 0);
  EXPECT_TRUE(player.done());
  EXPECT_TRUE(notes.text.empty());
  // Checks the stored length as well as the visible text, so no bytes stay behind the empty
  // string.
  EXPECT_EQ(notes.text.stored_length(), 0u);
}

TEST_F(FormTextField, AReadOnlyRecordGivesAReadOnlyAreaAndAnUntouchedTextIsNotMarked)
{
  text_control_value_t notes;
  notes.text = "fixed";
  notes.flags = text_flag_read_only;
  bool read_only = false;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the form", [&](ui_form_dialog_t &dialog) {
    auto *area = dialog.findChild<text_area_t *>();
    ASSERT_NE(area, nullptr);
    // Read inside the handler, while the dialog still exists.
    read_only = area->isReadOnly();
    press_ok(dialog);
  });
  EXPECT_GT(form_dialog_printf("Notes\n\n<~N~otes:t1::40:::>\n\n", &notes), 0);
  EXPECT_TRUE(read_only);
  EXPECT_STREQ(notes.text.c_str(), "fixed");
  // OK without any key leaves the text unmarked.
  EXPECT_EQ(notes.flags & text_flag_modified, 0);
}

// No key changes a read-only area, also where automatic indentation and the indent width would act on an editable
// one: the text comes back as it was and unmarked.
TEST_F(FormTextField, NoKeyChangesAReadOnlyAreaWithAutomaticIndentation)
{
  const struct
  {
    const char *name;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
  } rows[] = {
    {"Return", Qt::Key_Return, Qt::NoModifier},
    {"Shift+Return", Qt::Key_Return, Qt::ShiftModifier},
    {"Backspace", Qt::Key_Backspace, Qt::NoModifier},
    {"Tab", Qt::Key_Tab, Qt::NoModifier},
  };
  for ( const auto &row : rows )
  {
    SCOPED_TRACE(row.name);
    text_control_value_t notes;
    notes.text = "fixed text";
    // Automatic indentation and a tab width of 4 would make Return, Backspace and Tab act on an
    // editable area; read only must win over them.
    notes.flags = text_flag_read_only | text_flag_auto_indent | text_flag_tab_width;
    notes.tab_size = 4;
    QString shown;
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the form", [&](ui_form_dialog_t &dialog) {
      auto *area = dialog.findChild<text_area_t *>();
      ASSERT_NE(area, nullptr);
      area->setFocus(Qt::OtherFocusReason);
      // Keys do not move the cursor of a read-only area; a click does.
      QTextCursor end(area->document());
      // A cursor at the document's end; clicking the centre of its rectangle puts the area's own
      // cursor there, which the assertion checks before the key is sent.
      end.movePosition(QTextCursor::End);
      QTest::mouseClick(area->viewport(), Qt::LeftButton, Qt::NoModifier, area->cursorRect(end).center());
      ASSERT_EQ(area->textCursor().position(), end.position());
      QTest::keyClick(area, row.key, row.modifiers);
      // Taken before OK, so it is what the area shows right after the key.
      shown = area->toPlainText();
      press_ok(dialog);
    });
    EXPECT_GT(form_dialog_printf("Notes\n\n<~N~otes:t1::40:::>\n\n", &notes), 0);
    EXPECT_TRUE(player.done());
    EXPECT_EQ(shown.toStdString(), "fixed text");
    EXPECT_STREQ(notes.text.c_str(), "fixed text");
    EXPECT_EQ(notes.flags & text_flag_modified, 0);
  }
}

// OK on a text the user left as it was gives back the caller's bytes, however the area shows them: line ends the
// area turns into its own, and bytes that are not UTF-8. Typing and taking it back leaves the text untouched too.
TEST_F(FormTextField, AnUntouchedTextKeepsItsBytesWhateverTheAreaShows)
{
  // typed holds the keys as characters, with '\b' standing for Backspace.
  struct row_t
  {
    const char *what;
    std::string text;
    const char *typed; // keys typed at the end, or null
    std::string expected;
  };
  // The last row shows what an edit does: "a\r\nb" plus a typed "x" comes back as "a\nbx", the CR
  // LF turned into a lone LF; typing "x" and taking it back returns the untouched bytes instead.
  const row_t rows[] = {
    {"CR LF", "a\r\nb", nullptr, "a\r\nb"},
    {"a lone CR", "a\rb", nullptr, "a\rb"},
    {"not UTF-8", "caf\xe9", nullptr, "caf\xe9"},
    {"typed and taken back", "a\r\nb", "x\b", "a\r\nb"},
    {"typed", "a\r\nb", "x", "a\nbx"},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    text_control_value_t notes;
    // Built with an explicit length so every byte of the row, including ones that are not UTF-8,
    // reaches the record.
    notes.text = qstring(row.text.c_str(), row.text.size());
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the form", [&](ui_form_dialog_t &dialog) {
      auto *area = dialog.findChild<text_area_t *>();
      ASSERT_NE(area, nullptr);
      area->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(area, Qt::Key_End, Qt::ControlModifier);
      for ( const char *key = row.typed; key != nullptr && *key != 0; ++key )
        QTest::keyClick(area, *key == '\b' ? Qt::Key_Backspace : Qt::Key(QChar(*key).toUpper().unicode()));
      press_ok(dialog);
    });
    EXPECT_GT(form_dialog_printf("Notes\n\n<~N~otes:t1::40:::>\n\n", &notes), 0);
    EXPECT_TRUE(player.done());
    // Compared by length and bytes, so an added or dropped byte is caught.
    EXPECT_EQ(std::string(notes.text.c_str(), notes.text.size()), row.expected);
  }
}

// Return on an input field the user left as it was gives back the caller's value exactly: a preset longer than the
// field's limit (shown whole, not cut) and bytes that are not UTF-8. Typing and taking it back leaves it untouched.
TEST_F(FormTextField, AnUntouchedInputFieldKeepsItsValueWhateverItsLength)
{
  struct row_t
  {
    const char *what;
    std::string value;
    const char *typed; // keys typed at the end, or null
    std::string expected;
  };
  // Eight characters of prefix plus 992 give exactly 1,000, the limit in "q1:1000"; plus 1,104
  // they give 1,112, over it.
  const std::string long_path = "//depot/" + std::string(992, 'p');
  const std::string longer_path = "//depot/" + std::string(1104, 'p');
  // The row that edits the long path expects all 1,112 characters back with the last one replaced
  // by "x": the first 1,111 are kept, and the edited value is not cut to 1,000.
  const row_t rows[] = {
    {"1,000 characters", long_path, nullptr, long_path},
    {"1,112 characters", longer_path, nullptr, longer_path},
    {"typed and taken back", "caf\xe9", "x\b", "caf\xe9"},
    {"its last character typed over", longer_path, "\bx", longer_path.substr(0, longer_path.size() - 1) + "x"},
    {"not UTF-8", "caf\xe9", nullptr, "caf\xe9"},
    {"typed", "abc", "d", "abcd"},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    qstring current(row.value.c_str(), row.value.size());
    // Starts equal to the preset, so an untouched field must hand the same bytes back.
    qstring entered = current;
    int shown = 0;
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the form", [&](ui_form_dialog_t &dialog) {
      // The input field is an editable combo box; its line edit holds the text.
      auto *edit = dialog.findChild<QComboBox *>();
      ASSERT_NE(edit, nullptr);
      ASSERT_NE(edit->lineEdit(), nullptr);
      // Counts the UTF-16 units the field shows, compared below with the preset decoded from
      // UTF-8.
      shown = edit->lineEdit()->text().size();
      edit->setFocus(Qt::OtherFocusReason);
      QTest::keyClick(edit, Qt::Key_End);
      for ( const char *key = row.typed; key != nullptr && *key != 0; ++key )
        QTest::keyClick(edit, *key == '\b' ? Qt::Key_Backspace : Qt::Key(QChar(*key).toUpper().unicode()));
      // Return accepts the form without any button click.
      QTest::keyClick(edit, Qt::Key_Return);
    });
    // "%q" shows current in the form's text and "q1" binds entered; the form is expected to return
    // 1.
    EXPECT_EQ(form_dialog_printf("BUTTON YES Ok\nBUTTON NO NONE\nBUTTON CANCEL Cancel\nEnter new path or name\n"
                                 "Current name/path: %q\n <New name/path   :q1:1000 : 50:: >",
                                 &current, &entered),
              1);
    EXPECT_TRUE(player.done());
    if ( row.typed == nullptr )
    {
      // For the 1,000-character path this is 1,000; QString::fromUtf8 turns the stray byte of
      // "caf\xe9" into one replacement character, so that row expects 4.
      EXPECT_EQ(shown, QString::fromUtf8(row.value.c_str(), int(row.value.size())).size()) << "shown whole";
    }
    EXPECT_EQ(std::string(entered.c_str(), entered.size()), row.expected);
  }
}

// The text area and its container of a hosted form's only text field.
text_area_container_t *text_container(const hosted_form_t &hosted)
{
  // Looks up the container of the form's 't' field.
  return hosted.control<text_area_container_t>('t');
}

TEST_F(FormTextField, TheStatusLineFollowsTheCursorMovedWithKeys)
{
  // A container made on its own, outside any form, shows the zero position until its cursor moves.
  const text_area_container_t alone(QStringLiteral("Notes"), false);
  ASSERT_NE(alone.status_label(), nullptr);
  EXPECT_EQ(alone.status_label()->text(), "Line:0\tColumn:0") << "before the cursor ever moved";

  text_control_value_t notes;
  notes.text = "first\nsecond line";
  notes.flags = text_flag_auto_indent | text_flag_tab_width;
  notes.tab_size = 4;
  hosted_form_t hosted;
  ASSERT_TRUE(hosted.compile("Notes\n<~N~otes:t1::40:::>", {arg_text(&notes)}));
  ASSERT_TRUE(hosted.show());
  text_area_container_t *container = text_container(hosted);
  ASSERT_NE(container, nullptr);
  text_area_t *area = container->text_area();
  QLabel *status = container->status_label();
  // Compares pixel rows: the label's top edge lies below the area's bottom edge.
  EXPECT_GT(status->geometry().top(), area->geometry().bottom()) << "the status line stands below the area";
  area->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(area, Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(status->text(), "Line:1\tColumn:1");
  QTest::keyClick(area, Qt::Key_Down);
  // "second line" has 11 characters, so End puts the cursor after the last one, at column 12.
  QTest::keyClick(area, Qt::Key_End);
  EXPECT_EQ(status->text(), "Line:2\tColumn:12");
  QTest::keyClicks(area, QStringLiteral("!"));
  QTest::keyClick(area, Qt::Key_Return);
  QTest::keyClick(area, Qt::Key_Tab);
  EXPECT_EQ(status->text(), "Line:3\tColumn:5") << "lines are blocks; columns count from 1";
  QTest::keyClick(area, Qt::Key_Left, Qt::ShiftModifier);
  // Shift+Left moves the cursor one column back, selecting as it goes.
  EXPECT_EQ(status->text(), "Line:3\tColumn:4");
}

TEST_F(FormTextField, LineNumbersShowOnlyWhenTheRecordAsksForThem)
{
  for ( const bool numbered : {true, false} )
  {
    SCOPED_TRACE(numbered);
    text_control_value_t notes;
    notes.text = "one\ntwo\nthree";
    notes.flags = numbered ? text_flag_line_numbers : 0;
    hosted_form_t hosted;
    ASSERT_TRUE(hosted.compile("Numbers\n<~N~otes:t1::40:::>", {arg_text(&notes)}));
    ASSERT_TRUE(hosted.show());
    text_area_t *area = text_container(hosted)->text_area();
    int lines = 0;
    // Counts the visible margins named "lines" among the area's margin widgets; exactly one is
    // expected when the record asks for numbers, none otherwise.
    for ( const auto *margin : area->findChildren<text_area_margin_widget_t *>() )
      if ( margin->name() == "lines" && margin->isVisible() )
        ++lines;
    EXPECT_EQ(lines, numbered ? 1 : 0);
    EXPECT_EQ(area->sync_viewport_margins() > 0, numbered) << "the margin takes room at the left edge";
    // One screenshot per case, named after whether numbers are shown.
    save_screenshot(*hosted.dialog, numbered ? QStringLiteral("with-line-numbers") : QStringLiteral("plain"));
  }
}

TEST_F(FormTextField, TheFontIsTheFormsUnlessTheRecordAsksForTheTextInputDomain)
{
  // Set on the dialog before the form is compiled, so the form takes it as its own font.
  const QFont form_font(QStringLiteral("Serif"), 19);
  for ( const bool domain : {true, false} )
  {
    SCOPED_TRACE(domain);
    text_control_value_t notes;
    notes.text = "text";
    notes.flags = domain ? text_flag_domain_font : 0;
    hosted_form_t hosted;
    hosted.dialog->setFont(form_font);
    ASSERT_TRUE(hosted.compile("Fonts\n<~N~otes:t1::40:::>", {arg_text(&notes)}));
    ASSERT_TRUE(hosted.show());
    text_area_t *area = text_container(hosted)->text_area();
    const QFont domain_font = test_app().default_domain_font({"Text input", "", 0});
    // If the two fonts were equal, the check below could not tell which one the area took.
    ASSERT_NE(domain_font, hosted.form->font()) << "the test needs a form font unlike the domain's";
    EXPECT_EQ(area->font(), domain ? domain_font : hosted.form->font());

    text_control_value_t read;
    // Reading the field tells whether the record asked for the domain font.
    ASSERT_TRUE(hosted.form->actions().read_field_value(1, &read));
    EXPECT_EQ(read.flags & text_flag_domain_font, domain ? text_flag_domain_font : 0);
  }
}

TEST_F(FormTextField, ReadingRebuildsTheFlagsAndTheTabWidthWhileWritingKeepsTheModifiedMark)
{
  struct row_t
  {
    const char *what;
    uint16_t flags;
    uint16_t tab;
    uint16_t read_flags;
    uint16_t read_tab;
  };
  // Each row gives the flags and tab width a record is built with and those a read gives back;
  // only the first row reads a tab width back, the others read 0 whatever tab they were built
  // with.
  const row_t rows[] = {
    {"indentation, tab width and read only", 0x07, 4, 0x07, 4},
    {"options that do not read back, and the modified mark", 0xD8, 7, 0x10, 0},
    {"the modified mark alone", 0x10, 3, 0x10, 0},
    {"nothing", 0x00, 9, 0x00, 0},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    text_control_value_t notes;
    notes.text = "text";
    notes.flags = row.flags;
    notes.tab_size = row.tab;
    hosted_form_t hosted;
    ASSERT_TRUE(hosted.compile("Flags\n<~N~otes:t1::40:::>", {arg_text(&notes)}));
    form_actions_t &actions = hosted.form->actions();

    text_control_value_t read;
    // Every bit set and an odd tab beforehand, so anything the read does not overwrite shows up as
    // a mismatch.
    read.flags = 0xFFFF;
    read.tab_size = 99;
    ASSERT_TRUE(actions.read_field_value(1, &read));
    EXPECT_EQ(read.flags, row.read_flags);
    EXPECT_EQ(read.tab_size, row.read_tab);
    // A second read of the same field sees no modified mark, as the first read took it away.
    ASSERT_TRUE(actions.read_field_value(1, &read));
    EXPECT_EQ(read.flags & text_flag_modified, 0) << "reading clears the mark";

    // Writes the original record back, mark included in the rows that carry one, and the next read
    // matches the first read again.
    ASSERT_TRUE(actions.write_field_value(1, &notes));
    ASSERT_TRUE(actions.read_field_value(1, &read));
    EXPECT_EQ(read.flags, row.read_flags) << "a written record reads back as built";
  }
}

// A type service that takes every declaration: the type is number 77, named after the declaration's first word.
class naming_type_service_t : public type_service_t
{
public:
  // Records the flags, then takes the text up to its first space as the name, so "long written;"
  // gives "long"; a declaration without a space is taken whole, because find gives npos and substr
  // then runs to the end.
  bool parse_declaration(type_reference_t *out, const char *text, int flags) override
  {
    last_flags = flags;
    const std::string declaration = text;
    out->type_id = 77;
    out->name = qstring(declaration.substr(0, declaration.find(' ')));
    out->second = "from the service";
    return true;
  }
  // The flags of the latest parse, checked by the tests.
  int last_flags = 0;
};

class FormTypeField : public ::testing::Test
{
protected:
  void SetUp() override
  {
    test_app().reset_test_state();
    changed_fields.clear();
  }
  // The service a test installs is a local of that test, so it is taken out after each test and no
  // later test reaches it.
  void TearDown() override { set_type_service(nullptr); }

  recording_ui_callback_t ui;
  dialog_dispatcher_t dispatcher {ui};
};

TEST_F(FormTypeField, TheEditorShowsTheDeclarationReportsEditsAndGivesItBack)
{
  type_control_value_t type;
  type.declaration = "struct point";
  qvector<qstring> messages;
  // The field appends its parse messages through this pointer.
  type.messages = &messages;
  QString shown;
  QString label;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the form", [&](ui_form_dialog_t &dialog) {
    auto *container = dialog.findChild<type_editor_container_t *>();
    ASSERT_NE(container, nullptr);
    ASSERT_NE(container->label(), nullptr);
    label = container->label()->text();
    type_editor_t *editor = container->type_editor();
    ASSERT_NE(editor, nullptr);
    // Checked before any key is sent, so the focus is the one the dialog gave when it opened.
    EXPECT_TRUE(editor->hasFocus()) << "the only field starts with the focus";
    shown = editor->toPlainText();
    QTest::keyClick(editor, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(editor, QStringLiteral(" { int x; }"));
    press_ok(dialog);
  });
  EXPECT_GT(form_dialog_printf("Type\n\n%/<~T~ype:e1::40:::>\n\n", record_changes, &type), 0);
  EXPECT_TRUE(player.done());
  EXPECT_EQ(shown.toStdString(), "struct point");
  // The "~T~" mnemonic mark becomes an underlined letter in the label's rich text.
  EXPECT_EQ(label.toStdString(), "<u>T</u>ype");
  EXPECT_STREQ(type.declaration.c_str(), "struct point { int x; }");
  EXPECT_EQ(type.type_id, 0u) << "without a type system nothing parses";
  // With no service installed the edited declaration does not parse: the type id stays 0 and one
  // "Parse error" message is added.
  EXPECT_EQ(messages, (qvector<qstring> {"Parse error"}));
  ASSERT_FALSE(changed_fields.empty());
  EXPECT_EQ(changed_fields.front(), 1);
}

TEST_F(FormTypeField, TheCallbackWritesAndReadsTheRecordThroughTheService)
{
  naming_type_service_t service;
  // Installed before the form is built, so the editor is built with it; TearDown removes it.
  set_type_service(&service);
  type_control_value_t type;
  type.type_id = 5;
  type.name = "old";
  type.declaration = "int old;";
  hosted_form_t hosted;
  // A type record has its own kind, given here as a kind and pointer pair; the text between the
  // '#' marks becomes the editor's tool tip, and "e4" makes it field 4.
  ASSERT_TRUE(hosted.compile("Types\n<#the declaration#~D~eclaration:e4:::::>", {{form_arg_kind::type_record, &type}}));
  ASSERT_TRUE(hosted.show());
  form_actions_t &actions = hosted.form->actions();
  // field_widget gives the container as a plain widget, hence the qobject_cast, which is null for
  // a widget of another type.
  auto *container = qobject_cast<type_editor_container_t *>(actions.field_widget(4, nullptr));
  ASSERT_NE(container, nullptr);
  type_editor_t *editor = container->type_editor();
  EXPECT_EQ(editor->toPlainText(), "int old;");
  EXPECT_EQ(editor->toolTip(), "the declaration");
  EXPECT_EQ(editor->type_reference().type_id, 5u) << "built for the record's type";

  type_control_value_t written;
  written.type_id = 9;
  written.name = "written";
  written.declaration = "long written;";
  // Writing replaces both the shown declaration and the type the editor is built for, 5 becoming
  // 9.
  ASSERT_TRUE(actions.write_field_value(4, &written));
  EXPECT_EQ(editor->toPlainText(), "long written;");
  EXPECT_EQ(editor->type_reference().type_id, 9u);

  type_control_value_t read;
  read.parse_flags = 8;
  // Reading sends the shown declaration through the service: "long written;" comes back as type 77
  // named "long", with the service's second string.
  ASSERT_TRUE(actions.read_field_value(4, &read));
  EXPECT_STREQ(read.declaration.c_str(), "long written;");
  EXPECT_EQ(read.type_id, 77u);
  EXPECT_STREQ(read.name.c_str(), "long");
  EXPECT_STREQ(read.second.c_str(), "from the service");
  EXPECT_EQ(service.last_flags, 8) << "the record's flags, without 4 when 8 is set";

  // Relabelling takes the same "~" mnemonic marks as the form text.
  EXPECT_TRUE(actions.set_field_label(4, "~K~ind"));
  EXPECT_EQ(container->label()->text(), "<u>K</u>ind");
}

} // namespace
