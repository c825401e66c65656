// The core's questions and text requests answered by real dialogs, through the core's own front functions and
// a dispatcher that calls the request functions as the client's does; the user is played with real events.
#include "forms/form_widget.h"
#include "forms/inputs/form_dialog.h"
#include "forms/inputs/input_requests.h"

#include "core/ui_callback.h"
#include "tests/forms/form_test_support.h"
#include "tests/forms/modal_player.h"
#include "tests/forms/support/dialog_dispatcher.h"
#include "tests/ui/app/test_app.h"
#include "ui/message_box.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

class InputRequests : public ::testing::Test
{
protected:
  // Shared application state is reset before each test. Hidden answers are reset before and after,
  // so an answer remembered in one test cannot answer another test's question.
  void SetUp() override
  {
    test_app().reset_test_state();
    test_app().boxes_enabled = true;
    test_app().reset_hidden_answers();
    test_app().helps_shown.clear();
  }
  void TearDown() override { test_app().reset_hidden_answers(); }

  recording_ui_callback_t ui;
  // Declared after ui, so ui is constructed before the dispatcher that takes it.
  dialog_dispatcher_t dispatcher {ui};
};

// Returns null when no button has exactly that text, mnemonic '&' included.
QAbstractButton *button_with_text(const QMessageBox &box, const QString &text)
{
  for ( QAbstractButton *button : box.buttons() )
    if ( button->text() == text )
      return button;
  return nullptr;
}

QStringList button_texts(const QMessageBox &box)
{
  QStringList texts;
  for ( const QAbstractButton *button : box.buttons() )
    texts.append(button->text());
  // Sorting makes the comparison independent of the order in which the box lays out its buttons;
  // the standard set sorts to "&Cancel", "&No", "&Yes".
  texts.sort();
  return texts;
}

// ---- Questions -----------------------------------------------------------------------------------------------

TEST_F(InputRequests, QuestionsAreAnsweredInABoxTitledPleaseConfirm)
{
  struct row_t
  {
    const char *what;
    const char *yes;
    const char *no;
    const char *cancel;
    int default_answer;
    QStringList buttons;
    std::function<void(message_box_t &)> act;
    int answer;
  };
  // Answers are 1 for Yes, 0 for No and -1 for Cancel. A default_answer of 0 makes No the Return
  // button.
  const QStringList standard = {"&Cancel", "&No", "&Yes"};
  // The caller's "~O~verwrite" becomes "&Overwrite": the tilde pair marks the mnemonic letter. The
  // null cancel label falls back to "&Cancel". Pressing K picks Keep, which sits in the No slot
  // and so answers 0.
  const row_t rows[] = {
    {"Yes by its mnemonic", nullptr, nullptr, nullptr, 0, standard, [](message_box_t &b) { press_key(b, Qt::Key_Y); },
     1},
    {"No by a click", nullptr, nullptr, nullptr, 1, standard,
     [](message_box_t &b) { QTest::mouseClick(button_with_text(b, "&No"), Qt::LeftButton); }, 0},
    {"Escape cancels", nullptr, nullptr, nullptr, 1, standard, [](message_box_t &b) { press_key(b, Qt::Key_Escape); },
     -1},
    {"Return takes the default No", nullptr, nullptr, nullptr, 0, standard,
     [](message_box_t &b) { press_key(b, Qt::Key_Return); }, 0},
    {"labels of the caller, a null one standard",
     "~O~verwrite",
     "~K~eep",
     nullptr,
     1,
     {"&Cancel", "&Keep", "&Overwrite"},
     [](message_box_t &b) { press_key(b, Qt::Key_K); },
     0},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    modal_player_t player;
    player.on_next<message_box_t>("the question", [&](message_box_t &box) {
      EXPECT_EQ(box.windowTitle(), "Please confirm");
      EXPECT_EQ(box.icon(), QMessageBox::Question);
      EXPECT_EQ(box.text(), "Replace a.txt?");
      EXPECT_EQ(button_texts(box), row.buttons);
      row.act(box);
    });
    // The format and its argument give the text "Replace a.txt?", which the box checks before the
    // act plays the user.
    EXPECT_EQ(question_buttons_printf(row.yes, row.no, row.cancel, row.default_answer, "Replace %s?", "a.txt"),
              row.answer);
  }
}

TEST_F(InputRequests, AWorkerThreadsQuestionIsShownOnTheGuiThreadAndWaitsForTheAnswer)
{
  modal_player_t player;
  bool shown_on_gui_thread = false;
  player.on_next<message_box_t>("the worker's question", [&](message_box_t &box) {
    shown_on_gui_thread = QThread::currentThread() == QCoreApplication::instance()->thread();
    EXPECT_EQ(box.windowTitle(), "Please confirm");
    EXPECT_EQ(box.text(), "Go on with 3 files?");
    press_key(box, Qt::Key_Y);
  });
  // Atomics because the worker writes these while the GUI thread reads them.
  std::atomic<int> answer {99};
  std::atomic<bool> finished {false};
  // The worker's question_printf blocks until the box is answered on the GUI thread. The box can
  // only appear if this thread keeps processing events, which pump_until does until finished is
  // set.
  std::thread worker([&] {
    answer = question_printf(0, "Go on with %d files?", 3);
    finished = true;
  });
  EXPECT_TRUE(pump_until([&] { return finished.load(); }));
  // Joined only after pumping: joining first would block the GUI thread the worker is waiting on.
  worker.join();
  EXPECT_EQ(answer, 1);
  EXPECT_TRUE(shown_on_gui_thread);
}

TEST_F(InputRequests, ATickedAnswerIsRememberedForTheSessionOnEveryThread)
{
  {
    modal_player_t player;
    player.on_next<message_box_t>("the question", [](message_box_t &box) {
      // The "AUTOHIDE SESSION" prefix gives the box a hide check box; ticking it and then
      // answering No stores 0 for the session.
      ASSERT_NE(box.hide_check_box(), nullptr);
      QTest::mouseClick(box.hide_check_box(), Qt::LeftButton);
      QTest::mouseClick(button_with_text(box, "&No"), Qt::LeftButton);
    });
    EXPECT_EQ(question_printf(1, "AUTOHIDE SESSION\nDelete the draft?"), 0);
  }
  // A player with no expected dialog fails the test if any box shows, so this second call must
  // return the stored 0 without one.
  modal_player_t no_box;
  EXPECT_EQ(question_printf(1, "AUTOHIDE SESSION\nDelete the draft?"), 0);
  std::atomic<int> answer {99};
  // The stored answer also serves a question asked from another thread.
  std::thread worker([&] { answer = question_printf(1, "AUTOHIDE SESSION\nDelete the draft?"); });
  EXPECT_TRUE(pump_until([&] { return answer.load() != 99; }));
  worker.join();
  EXPECT_EQ(answer, 0);
}

// ---- Text requests --------------------------------------------------------------------------------------------

// The control of the form's one field, of that type letter; null when the form has none.
const form_control_t *field_control(const form_widget_t &form, char type)
{
  // Returns the first control whose type letter matches; the form of a text request has one field.
  for ( const form_control_t &control : form.controls() )
    if ( control.type == type )
      return &control;
  return nullptr;
}

// The text of a field's label (its buddy label).
QString label_text(const form_control_t &control)
{
  // The buddy label is expected first in extra; with no extras, or no QLabel there, the text is
  // empty.
  auto *label = control.extra.empty() ? nullptr : qobject_cast<QLabel *>(control.extra.front());
  return label != nullptr ? label->text() : QString();
}

// Replaces the field's text as a user does: everything selected, the new text typed.
void retype(QComboBox &combo, const QString &text)
{
  // Focus goes to the edit first so the key events reach it; Ctrl+A selects the whole text so the
  // typed text replaces it.
  combo.lineEdit()->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(combo.lineEdit(), Qt::Key_A, Qt::ControlModifier);
  type_text(combo.lineEdit(), text);
}

TEST_F(InputRequests, TextRequestsOfEveryKindAskInAOneFieldForm)
{
  struct row_t
  {
    const char *what;
    int kind;
    char letter;
    const char *width; // the field's width subfield in the form text
    const char *initial;
    const char *typed;
    const char *answer;
  };
  // Trailing blanks and tabs are dropped from the answer ("abc  " gives "abc", "x y \t" gives "x
  // y"); text_kind_trimmed also drops leading ones ("  both  " gives "both"). The letter and width
  // columns are what the form text must carry for each kind.
  const row_t rows[] = {
    {"plain string", 0, 'q', "-1", "old", "abc  ", "abc"},
    {"the Output window's kind", 3, 'q', "-1", "", "x y \t", "x y"},
    {"identifier", text_kind_identifier, 'i', "-1", "id1", "name_2", "name_2"},
    {"file path, browsing to open", text_kind_file_path, 'f', "0", "/tmp/a.txt", "/tmp/b.txt  ", "/tmp/b.txt"},
    {"string trimmed at both ends", text_kind_trimmed, 'y', "-1", "", "  both  ", "both"},
    {"long text", text_kind_long_text, 'X', "1023", "", "long  ", "long"},
    {"folder path", text_kind_folder_path, 'F', "259", "/tmp", "/var ", "/var"},
    {"second identifier kind", text_kind_identifier_two, 'I', "-1", "", "Id", "Id"},
    {"the tree views' kind", 0x80, 'q', "-1", "n", "renamed", "renamed"},
    {"non-ASCII text keeps its bytes", 0, 'q', "-1", "", "Grüße ", "Grüße"},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    ui.clear();
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the text form", [&](ui_form_dialog_t &dialog) {
      EXPECT_EQ(dialog.windowTitle(), "Please enter a string");
      const form_control_t *control = field_control(*dialog.form(), row.letter);
      ASSERT_NE(control, nullptr);
      auto *combo = qobject_cast<QComboBox *>(control->widget);
      ASSERT_NE(combo, nullptr);
      // The prompt "Port: %d" with 8080 gives "Port: 8080", shown as "Port  8080".
      EXPECT_EQ(label_text(*control), "Port  8080") << "':' shows as a blank";
      EXPECT_EQ(combo->currentText(), QString::fromUtf8(row.initial));
      retype(*combo, QString::fromUtf8(row.typed));
      press_key(dialog, Qt::Key_Return);
    });
    qstring value = row.initial;
    EXPECT_TRUE(input_value_printf(&value, row.kind, "Port: %d", 8080));
    EXPECT_EQ(value, row.answer);
    const auto forms = ui.requests_of(ui_code_form_dialog);
    ASSERT_EQ(forms.size(), 1u);
    // For the plain string the field reads "<Port  8080:q:-1:80::>"; only the letter and the width
    // change between rows.
    EXPECT_EQ(forms[0].text, std::string("@0:0[]\nPlease enter a string\n\n <Port  8080:") + row.letter + ":"
                               + row.width + ":80::>\n\n");
  }
}

TEST_F(InputRequests, APathRequestTakesTheKeysTypedAsSoonAsItOpens)
{
  for ( const int kind : {int(text_kind_folder_path), int(text_kind_file_path)} )
  {
    SCOPED_TRACE(kind);
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the path form", [](ui_form_dialog_t &dialog) {
      // Typing goes to whatever has focus when the form opens, so the field must already hold it.
      type_at_focus(dialog, QStringLiteral("/typed/path"));
      press_key(dialog, Qt::Key_Return);
    });
    qstring value;
    EXPECT_TRUE(input_value_printf(&value, kind, "Where"));
    EXPECT_EQ(value, "/typed/path");
  }
}

TEST_F(InputRequests, ACancelledTextRequestKeepsTheValue)
{
  for ( const int kind : {0, int(text_kind_long_text)} )
  {
    SCOPED_TRACE(kind);
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the text form", [](ui_form_dialog_t &dialog) {
      // The typed text is discarded: Escape makes the request return false and the value stays
      // "kept".
      QTest::keyClicks(dialog.focusWidget(), "typed");
      press_key(dialog, Qt::Key_Escape);
    });
    qstring value = "kept";
    EXPECT_FALSE(input_value_printf(&value, kind, "Name"));
    EXPECT_EQ(value, "kept");
  }
}

TEST_F(InputRequests, PromptsThatWouldBreakTheFormShowAsTheirText)
{
  struct row_t
  {
    const char *prompt;
    const char *label;
  };
  // The '>' and ':' of "a > b: c" are blanked, giving "a   b  c". A leading "@0:12[]" line is
  // taken as a header, so only "Help me" is shown.
  const row_t rows[] = {
    {"Use 50%/day", "Use 50% /day"}, // "%/" would take the value as the form's callback
    {"C:\\dir\\", "C \\dir\\"},      // a backslash at the end would escape the field's colon
    {"a > b: c", "a   b  c"},
    {"@0:12[]\nHelp me", "Help me"},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.prompt);
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the text form", [&](ui_form_dialog_t &dialog) {
      const form_control_t *control = field_control(*dialog.form(), 'q');
      ASSERT_NE(control, nullptr);
      EXPECT_EQ(label_text(*control).trimmed(), QString::fromUtf8(row.label).trimmed());
      press_key(dialog, Qt::Key_Return);
    });
    qstring value = "v";
    EXPECT_TRUE(input_value_printf(&value, 0, "%s", row.prompt));
    // Return accepts the form as it opened, so the value comes back unchanged as "v".
    EXPECT_EQ(value, "v");
  }
}

TEST_F(InputRequests, TheHelpButtonOfATextRequestShowsItsTopic)
{
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the text form", [](ui_form_dialog_t &dialog) {
    QPushButton *help = dialog.form()->button_box()->button(QDialogButtonBox::Help);
    ASSERT_NE(help, nullptr);
    QTest::mouseClick(help, Qt::LeftButton);
    EXPECT_TRUE(dialog.isVisible()) << "help leaves the form open";
    press_key(dialog, Qt::Key_Escape);
  });
  qstring value;
  // The "@0:77[]" header gives the request help topic 77; the Help button shows it while the form
  // stays open, and Escape then answers false.
  EXPECT_FALSE(input_value_printf(&value, 0, "@0:77[]\nPort"));
  EXPECT_EQ(test_app().helps_shown, std::vector<int32_t> {77});
}

TEST_F(InputRequests, AValueLongerThanItsFieldIsRefusedNotCut)
{
  struct row_t
  {
    int kind;
    size_t refused; // bytes of a value the field cannot hold
    size_t fits;    // the longest it holds whole
  };
  // refused is the size of the first value that is turned down, fits the longest one that is kept
  // whole. For long text, 1023 bytes still fit the buffer but not the field's 1022 characters.
  const row_t rows[] = {
    {text_kind_file_path, 260, 259},   // the path buffer
    {text_kind_folder_path, 260, 259}, // the path buffer
    {text_kind_long_text, 1024, 1022}, // the text buffer
    {text_kind_long_text, 1023, 1022}, // the buffer holds it, the field's 1022 characters do not
    {text_kind_identifier, 32768, 32767},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(std::to_string(row.kind) + " " + std::to_string(row.refused));
    ui.clear();
    // "/" plus refused-1 letters gives a value of exactly refused bytes.
    const std::string too_long = "/" + std::string(row.refused - 1, 'p');
    {
      modal_player_t player; // a form showing the value cut fails the test
      qstring value = too_long.c_str();
      EXPECT_FALSE(input_value_printf(&value, row.kind, "Path"));
      EXPECT_EQ(value, too_long.c_str());
    }
    // The refusal happens before any form is requested and gives exactly one warning that contains
    // "too long".
    EXPECT_TRUE(ui.requests_of(ui_code_form_dialog).empty()) << "no form for a value it would cut";
    const std::vector<std::string> warnings = recorded_warnings(ui);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("too long"), std::string::npos);

    // The fitting value is built the same way, exactly fits bytes long, and OK must hand it back
    // uncut.
    const std::string fits = "/" + std::string(row.fits - 1, 'p');
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the form", [](ui_form_dialog_t &dialog) { press_key(dialog, Qt::Key_Return); });
    qstring value = fits.c_str();
    EXPECT_TRUE(input_value_printf(&value, row.kind, "Path"));
    EXPECT_EQ(value, fits.c_str()) << "OK on the value as it was keeps it whole";
  }
}

// A folder of the test process with one file in it.
struct browse_folder_t
{
  // Rebuilt in each test that needs it. The existing folder, and files rewritten with "x", make
  // repeated runs start the same way.
  browse_folder_t()
  {
    const char *tmp = std::getenv("TMPDIR");
    root = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "browse";
    std::filesystem::create_directories(root / "sub");
    std::ofstream(root / "chosen.txt") << "x";
    std::ofstream(root / "program") << "x"; // as most programs are named: no dot
  }
  std::filesystem::path root;
};

// Types a name into a widget-based file dialog and presses Return, as a user does.
void choose_in(QFileDialog &dialog, const QString &name)
{
  // The name edit is found by its object name, which Qt's widget-based file dialog has. The ASSERT
  // stops the helper if it is missing.
  auto *edit = dialog.findChild<QLineEdit *>("fileNameEdit");
  ASSERT_NE(edit, nullptr);
  edit->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(edit, name);
  // The first Return may be taken by a completion popup; the dialog then stays visible, and a
  // second Return reaches it.
  press_key(dialog, Qt::Key_Return);
  // A completion list that took the key is closed by it; the next Return reaches the dialog.
  if ( dialog.isVisible() )
    press_key(dialog, Qt::Key_Return);
}

TEST_F(InputRequests, PathRequestsBrowseWithTheRightDialog)
{
  const browse_folder_t folder;
  struct row_t
  {
    const char *what;
    int kind;
    char letter;
    bool folder; // a folder chooser, else a dialog that opens an existing file
    std::string initial;
    std::string typed;
    std::string answer;
  };
  // Each row's initial value points into the browse folder, and the expected answer is the entry
  // typed into the browse dialog.
  const row_t rows[] = {
    {"a file is opened, never saved", text_kind_file_path, 'f', false, (folder.root / "x.txt").string(), "chosen.txt",
     (folder.root / "chosen.txt").string()},
    {"a folder is chosen", text_kind_folder_path, 'F', true, folder.root.string(), "sub",
     (folder.root / "sub").string()},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the path form", [&](ui_form_dialog_t &dialog) {
      const form_control_t *control = field_control(*dialog.form(), row.letter);
      ASSERT_NE(control, nullptr);
      ASSERT_EQ(control->extra.size(), 2u);
      // extra[0] is the buddy label and extra[1] the browse button.
      auto *browse = qobject_cast<QPushButton *>(control->extra[1]);
      ASSERT_NE(browse, nullptr);
      QTest::mouseClick(browse, Qt::LeftButton);
      // The choice already fills the field's combo box before OK is pressed.
      EXPECT_EQ(qobject_cast<QComboBox *>(control->widget)->currentText().toStdString(), row.answer);
      // The browse button has the focus now, and Return would press it again: OK is clicked.
      QTest::mouseClick(dialog.form()->button_box()->button(QDialogButtonBox::Yes), Qt::LeftButton);
    });
    // Queued after the form: it plays the file dialog that the browse click opens from within the
    // form's handler.
    player.on_next<QFileDialog>("the browse dialog", [&](QFileDialog &dialog) {
      EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptOpen);
      // Both kinds open in AcceptOpen mode; a folder request shows only folders, and a file
      // request asks for an existing file.
      if ( row.folder )
        EXPECT_TRUE(dialog.testOption(QFileDialog::ShowDirsOnly));
      else
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
      choose_in(dialog, QString::fromStdString(row.typed));
    });
    qstring value = row.initial.c_str();
    EXPECT_TRUE(input_value_printf(&value, row.kind, "Where"));
    EXPECT_EQ(value, row.answer.c_str());
  }
}

// The entry a file dialog lists under that shown name, clicked as a user does, once its model has read it.
void click_listed(QFileDialog &dialog, const QString &shown)
{
  auto *view = dialog.findChild<QListView *>("listView");
  ASSERT_NE(view, nullptr);
  QModelIndex entry;
  // The file dialog's model fills in asynchronously, so the view is searched until the entry
  // appears or qWaitFor times out.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    const QModelIndex root = view->rootIndex();
    for ( int row = 0; row < view->model()->rowCount(root); ++row )
      if ( view->model()->index(row, 0, root).data().toString() == shown )
        entry = view->model()->index(row, 0, root);
    return entry.isValid();
  }))
    << shown.toStdString() << " is listed";
  // Scrolled into view so that the click point from visualRect lies inside the viewport.
  view->scrollTo(entry);
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, view->visualRect(entry).center());
}

// A name that is not UTF-8 is listed as Qt reads file names; chosen with a click, the field and the answer hold
// its bytes, for a file as for a folder, and of two names that differ only in such a byte the one clicked.
TEST_F(InputRequests, AFileOrFolderWhoseNameIsNotUtf8IsChosenByItsBytes)
{
  const browse_folder_t folder;
  // Each name holds a byte that is not valid UTF-8 on its own; the two twins differ only in that
  // byte.
  const std::string latin1_file = "caf\xE9-latin1.txt";
  const std::string latin1_folder = "dossier-\xE9t\xE9";
  const std::string twin = "twin-\xE8.txt";
  std::ofstream(folder.root / latin1_file) << "x";
  std::filesystem::create_directories(folder.root / latin1_folder);
  std::ofstream(folder.root / twin) << "x";
  std::ofstream(folder.root / "twin-\xE9.txt") << "x";
  struct row_t
  {
    const char *what;
    int kind;
    char letter;
    std::string name;
  };
  const row_t rows[] = {
    {"a file", text_kind_file_path, 'f', latin1_file},
    {"a folder", text_kind_folder_path, 'F', latin1_folder},
    {"one of two files that differ in a byte that is not UTF-8", text_kind_file_path, 'f', twin},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    ui.clear();
    modal_player_t player;
    player.on_next<ui_form_dialog_t>("the path form", [&](ui_form_dialog_t &dialog) {
      const form_control_t *control = field_control(*dialog.form(), row.letter);
      ASSERT_NE(control, nullptr);
      QTest::mouseClick(qobject_cast<QPushButton *>(control->extra.at(1)), Qt::LeftButton);
      QTest::mouseClick(dialog.form()->button_box()->button(QDialogButtonBox::Yes), Qt::LeftButton);
    });
    player.on_next<QFileDialog>("the browse dialog", [&](QFileDialog &dialog) {
      // QFile::decodeName turns the bytes into the name as Qt lists it in the view.
      click_listed(dialog, QFile::decodeName(QByteArray::fromStdString(row.name)));
      auto *buttons = dialog.findChild<QDialogButtonBox *>("buttonBox");
      ASSERT_NE(buttons, nullptr);
      QTest::mouseClick(buttons->button(QDialogButtonBox::Open), Qt::LeftButton);
      EXPECT_FALSE(dialog.isVisible()) << "the dialog took the choice";
      // A dialog still open is rejected so that the browse call, and the form around it, can
      // return.
      if ( dialog.isVisible() )
        dialog.reject();
    });
    qstring value = (row.letter == 'F' ? folder.root : folder.root / "x.txt").string().c_str();
    EXPECT_TRUE(input_value_printf(&value, row.kind, "Where"));
    // The answer must hold the original bytes of the clicked name, and no warning may be recorded.
    EXPECT_EQ(std::string(value.c_str()), (folder.root / row.name).string());
    EXPECT_TRUE(recorded_warnings(ui).empty());
  }
}

// The names a file dialog lists in its current folder, once its model has read them.
QStringList listed_names(QFileDialog &dialog, const QString &awaited)
{
  auto *view = dialog.findChild<QListView *>("listView");
  // Without a view or model the list is empty. Otherwise it waits until the awaited name appears
  // and returns whatever is listed then, even after a timeout.
  if ( view == nullptr || view->model() == nullptr )
    return {};
  QStringList names;
  (void)QTest::qWaitFor([&] {
    names.clear();
    const QModelIndex root = view->rootIndex();
    for ( int row = 0; row < view->model()->rowCount(root); ++row )
      names.append(view->model()->index(row, 0, root).data().toString());
    return names.contains(awaited);
  });
  return names;
}

// Browsing for a program from a file-path field shows the files without an extension too.
TEST_F(InputRequests, BrowsingFromAFilePathFieldListsFilesWithoutADot)
{
  const browse_folder_t folder;
  modal_player_t player;
  player.on_next<ui_form_dialog_t>("the path form", [&](ui_form_dialog_t &dialog) {
    const form_control_t *control = field_control(*dialog.form(), 'f');
    ASSERT_NE(control, nullptr);
    QTest::mouseClick(qobject_cast<QPushButton *>(control->extra.at(1)), Qt::LeftButton);
    press_key(dialog, Qt::Key_Escape);
  });
  player.on_next<QFileDialog>("the browse dialog", [&](QFileDialog &dialog) {
    // The single "All files (*)" filter is what lets "program", which has no dot, appear beside
    // "chosen.txt".
    EXPECT_EQ(dialog.nameFilters(), QStringList {"All files (*)"});
    const QStringList names = listed_names(dialog, "program");
    EXPECT_TRUE(names.contains("program")) << names.join(", ").toStdString();
    EXPECT_TRUE(names.contains("chosen.txt")) << names.join(", ").toStdString();
    press_key(dialog, Qt::Key_Escape);
  });
  qstring value = (folder.root / "x").string().c_str();
  // Both dialogs are closed with Escape, so the request is cancelled and returns false.
  EXPECT_FALSE(input_value_printf(&value, text_kind_file_path, "Program"));
}

} // namespace
