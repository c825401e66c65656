// The worklist tests' fixture.
#include "tests/client/worklist_fixture.h"

#include "forms/form_widget.h"
#include "forms/inputs/input_requests.h"
#include "forms/text/text_area.h"
#include "repo/packets_worklists.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QTest>

// The timer polls every 5 ms because each form runs its own modal event loop, and a QTimer's
// timeouts are delivered by whichever event loop is running in the thread, so the lambda runs from
// inside that modal run.
dialog_player_t::dialog_player_t(std::vector<step_t> steps) : steps_(std::move(steps))
{
  timer_.setInterval(5);
  QObject::connect(&timer_, &QTimer::timeout, [this] {
    // The cast gives null when the active modal widget is not a QDialog, and such a widget is
    // skipped like a missing one.
    auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
    // Only forms count: the wait box of a long request comes and goes by itself.
    if ( dialog == nullptr || !dialog->isVisible() || !dialog->isActiveWindow() || dialog == last_
         || dialog->findChild<form_widget_t *>() == nullptr )
      return;
    // last_ is set before the step runs, so a later tick, including one fired from a nested event
    // loop inside the step, does not act on the same dialog twice.
    last_ = dialog;
    // played_ advances before the step is called, so a further form that appears while the step is
    // still running gets the next step, not the same one.
    if ( played_ < steps_.size() )
    {
      const step_t step = steps_[played_++];
      step(*dialog);
    }
    else
    {
      // Escape ends the extra dialog's modal run, so the call that opened it returns and the test
      // cannot hang on it.
      ++unexpected_;
      QTest::keyClick(dialog, Qt::Key_Escape);
    }
  });
  timer_.start();
}

// The checks run when the player leaves scope, which is why the tests keep each player in an inner
// block that ends before they check the server's requests.
dialog_player_t::~dialog_player_t()
{
  timer_.stop();
  EXPECT_EQ(unexpected_, 0) << "a dialog came that the test did not expect";
  EXPECT_EQ(played_, steps_.size()) << "a dialog the test expected did not come";
}

// Compares the text with '&' removed, so a button labelled "&Commit" matches "Commit"; the first
// visible match in findChildren order wins, and hidden buttons never match.
QAbstractButton *worklist_button(QDialog &dialog, const char *text)
{
  for ( QPushButton *button : dialog.findChildren<QPushButton *>() )
    if ( button->isVisible() && button->text().remove(QLatin1Char('&')) == QString::fromUtf8(text) )
      return button;
  return nullptr;
}

void click_button(QDialog &dialog, const char *text)
{
  // ASSERT_NE returns only from this helper, so the calling step goes on after the failure is
  // recorded.
  QAbstractButton *button = worklist_button(dialog, text);
  ASSERT_NE(button, nullptr) << "no button " << text;
  QTest::mouseClick(button, Qt::LeftButton);
}

// The order is the order findChildren returns the areas in.
std::vector<text_area_t *> text_areas(QDialog &dialog)
{
  const QList<text_area_t *> found = dialog.findChildren<text_area_t *>();
  return {found.begin(), found.end()};
}

// A substring match with no visibility check, so "Force committing" also finds a box whose label
// says more after it.
QCheckBox *check_box_of(QDialog &dialog, const char *text)
{
  for ( QCheckBox *box : dialog.findChildren<QCheckBox *>() )
    if ( box->text().remove(QLatin1Char('&')).contains(QString::fromUtf8(text)) )
      return box;
  return nullptr;
}

// Focus first so the keys reach the area; Ctrl+A and Delete clear it, and an empty text leaves it
// cleared.
void type_text(text_area_t *area, const char *text)
{
  area->setFocus();
  QTest::keyClick(area, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(area, Qt::Key_Delete);
  // Line feeds are the Return key (the test helpers know no key for the character).
  const QStringList lines = QString::fromUtf8(text).split(QLatin1Char('\n'));
  for ( int i = 0; i < lines.size(); ++i )
  {
    if ( i > 0 )
      QTest::keyClick(area, Qt::Key_Return);
    QTest::keyClicks(area, lines[i]);
  }
}

namespace {

// Answers requests 30 and 116 with the form engine, as the application's dispatcher does.
int64_t real_form_dialog(va_list args)
{
  // The arguments are read in the request's order: the form text, then a pointer to the caller's
  // va_list; the engine walks a va_copy of it, so the list the pointer names is not advanced.
  const char *form = va_arg(args, const char *);
  va_list *inner = va_arg(args, va_list *);
  va_list copy;
  va_copy(copy, *inner);
  const int result = ask_form_request(form, copy);
  va_end(copy);
  return result;
}

// The same layout plus flags; the widget pointer goes back through the int64_t result, which is 0
// for a null widget.
int64_t real_form_widget(va_list args)
{
  const char *form = va_arg(args, const char *);
  const int32_t flags = va_arg(args, int32_t);
  va_list *inner = va_arg(args, va_list *);
  va_list copy;
  va_copy(copy, *inner);
  form_widget_t *widget = open_form_widget_request(form, flags, copy);
  va_end(copy);
  return int64_t(reinterpret_cast<intptr_t>(widget));
}

} // namespace

void answer_forms_with_the_engine(recording_ui_callback_t &ui)
{
  ui.handle_code(ui_code_form_dialog, real_form_dialog);
  ui.handle_code(ui_code_form_widget, real_form_widget);
}

// The base setup runs first, then the form handlers are registered on its ui, so every test's
// forms are played by the real engine.
void worklist_test_t::SetUp()
{
  file_command_test_t::SetUp();
  answer_forms_with_the_engine(ui);
}

// number stays -1 if adding the worklist fails; the EXPECT lets the test go on.
int32_t worklist_test_t::open_in_new_worklist(const char *description, const std::vector<std::string> &paths)
{
  arkive_with_events_t &facade = app().facade;
  int32_t number = -1;
  EXPECT_EQ(facade.add_worklist(&number, description), 0) << error_detail();
  qvector<qstring> list;
  for ( const std::string &path : paths )
  {
    list.push_back(qstring(path.c_str()));
    // Each local file gets the text "changed " plus its path.
    write_local(local(path.c_str()), "changed " + path);
  }
  EXPECT_EQ(facade.edit_files(list, number), 0) << error_detail();
  // Clearing the server's received requests and the ui's records here means later checks see only
  // what the test body caused.
  server.clear_received();
  ui.clear();
  return number;
}

worklist_info_t worklist_test_t::worklist_record(int32_t number)
{
  qvector<worklist_info_t> records;
  EXPECT_EQ(app().facade.get_worklists(&records, nullptr, nullptr, number), 0) << error_detail();
  EXPECT_EQ(records.size(), 1u);
  // With no record a default one is returned, so the caller gets a value after the failed EXPECT.
  return records.empty() ? worklist_info_t() : records[0];
}

qvector<worklist_file_t> worklist_test_t::worklist_files(int32_t number)
{
  qvector<worklist_file_t> files;
  EXPECT_EQ(app().facade.get_worklist_files(&files, "*", "ws", number), 0) << error_detail();
  return files;
}

// Flattens the received COMMIT_WORKLIST packets, in the order requests_of gives them, into plain
// structs with the description copied to std::string.
std::vector<worklist_test_t::commit_request_t> worklist_test_t::commit_requests() const
{
  std::vector<commit_request_t> out;
  for ( const commit_worklist_packet_t &packet : requests_of<commit_worklist_packet_t>(COMMIT_WORKLIST) )
    out.push_back({packet.description.c_str(), packet.worklist, packet.force});
  return out;
}

std::vector<std::pair<int32_t, std::string>> worklist_test_t::edit_worklist_requests() const
{
  std::vector<std::pair<int32_t, std::string>> out;
  for ( const code_text_packet_t &packet : requests_of<code_text_packet_t>(EDIT_WORKLIST) )
    out.emplace_back(packet.code, packet.text.c_str());
  return out;
}
