// The client's UI callback through the real framework: boxes, standard output, wait boxes, requests, exits.
#include "client/app/akui_app.h"
#include "client/app/ui_dispatcher.h"
#include "core/process_exit.h"
#include "core/ui_callback.h"
#include "forms/form_widget.h"
#include "forms/inputs/form_dialog.h"
#include "tests/client/box_player.h"
#include "tests/client/client_session.h"
#include "tests/forms/modal_player.h"
#include "tests/ui/app/event_pump.h"
#include "ui/log_widget.h"
#include "ui/wait_box.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Sends code 24 the way the core does: the va_list travels by pointer.
int64_t send_message(int32_t kind, const char *format, ...)
{
  // The arguments are wrapped in a va_list, and its address is passed as the callback's last
  // argument.
  va_list va;
  va_start(va, format);
  const int64_t result = ui_callback(ui_code_message, kind, format, &va);
  va_end(va);
  return result;
}

// This request records whether run() was called on the GUI thread. It returns 42 so its result can
// be told apart from the 0 the callback gives for other codes.
struct counting_request_t final : exec_request_t
{
  int32_t run() override
  {
    ran_on_gui = QThread::currentThread() == QCoreApplication::instance()->thread();
    return 42;
  }
  bool ran_on_gui = false;
};

TEST(UiDispatcher, IsTheProcessCallback)
{
  // The process-wide callback pointer must be the dispatcher, so every call below goes through it.
  EXPECT_EQ(ui_callback, &ui_callback_dispatcher);
}

TEST(UiDispatcher, BoxKindsShowTheirBoxThenPrintTheText)
{
  const struct
  {
    int32_t kind;
    const char *title;
    QMessageBox::Icon icon;
  } cases[] = {
    {msg_kind_info, "Information", QMessageBox::Information},
    {msg_kind_warning, "Warning", QMessageBox::Warning},
  };
  for ( const auto &c : cases )
  {
    SCOPED_TRACE(c.title);
    // The player answers each message box and records its title, icon and text.
    box_player_t player;
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_message(c.kind, "%s %d", "message", c.kind), 0);
    const std::string out = testing::internal::GetCapturedStdout();
    ASSERT_EQ(player.seen.size(), 1u);
    EXPECT_EQ(player.seen[0].title, c.title);
    EXPECT_EQ(player.seen[0].icon, c.icon);
    EXPECT_EQ(player.seen[0].text, "message " + std::to_string(c.kind));
    // Standard output gets the formatted text exactly as given. No newline is added.
    EXPECT_EQ(out, "message " + std::to_string(c.kind));
  }
}

TEST(UiDispatcher, TextKindsOnlyPrint)
{
  for ( const int32_t kind : {4, 5, 8, 12, 40} )
  {
    SCOPED_TRACE(kind);
    box_player_t player;
    testing::internal::CaptureStdout();
    EXPECT_EQ(send_message(kind, "plain %d\n", kind), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "plain " + std::to_string(kind) + "\n");
    // A short wait lets a box that was posted late still be caught before the check.
    QTest::qWait(20);
    EXPECT_TRUE(player.seen.empty());
  }
}

TEST(UiDispatcher, ErrorAndFatalMessagesEndTheProcessAfterTheirBox)
{
  // The "threadsafe" style runs the death test in a fresh process, which the Qt threads of this
  // process call for.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for ( const int32_t kind : {msg_kind_error, msg_kind_fatal} )
  {
    SCOPED_TRACE(kind);
    // If send_message returned, the child would print and reach the end of the statement.
    // EXPECT_EXIT counts that as a failure, so only an exit with code 1 passes. The "" matcher
    // accepts any error output.
    EXPECT_EXIT(
      {
        box_player_t player;
        (void)send_message(kind, "it broke: %s", "disk");
        fprintf(stderr, "still running\n");
      },
      testing::ExitedWithCode(1), "");
  }
}

TEST(UiDispatcher, OneWaitBoxForShowReplaceAndHide)
{
  akui_app_t &app = *client_session().app;
  testing::internal::CaptureStdout();
  (void)send_message(msg_kind_wait_show, "NODELAY\nWorking on %s", "a");
  ASSERT_TRUE(pump_until([&] { return app.is_wait_dialog_visible(); }, 5s));
  // The box is kept so the check after the text change can show that the same dialog was reused.
  WaitDialog *box = app.wait_dialog();
  (void)send_message(msg_kind_wait_text, "NODELAY\nWorking on %s", "b");
  ASSERT_TRUE(pump_until([&] { return box->label()->text().contains(QStringLiteral("Working on b")); }, 5s));
  EXPECT_EQ(app.wait_dialog(), box);
  (void)send_message(msg_kind_wait_hide, "done\n");
  ASSERT_TRUE(pump_until([&] { return !app.is_wait_dialog_visible(); }, 5s));
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("Working on a"), std::string::npos);
  EXPECT_NE(out.find("Working on b"), std::string::npos);
  EXPECT_NE(out.find("done\n"), std::string::npos);
}

TEST(UiDispatcher, AWorkersBoxHoldsTheWorkerUntilItIsClosed)
{
  // The flag is atomic because the worker writes it while the GUI thread reads it.
  std::atomic<bool> returned {false};
  bool returned_while_open = true;
  bool answered = false;
  // The box runs modally inside the GUI thread's event processing: the player answers it from there, after a
  // while in which the worker must not go on.
  box_player_t player([&](message_box_t &box) {
    QTest::qWait(50);
    // This is read after 50ms with the box still open. False means the worker is still blocked in
    // send_message.
    returned_while_open = returned.load();
    QTest::keyClick(&box, Qt::Key_Return);
    answered = true;
  });
  std::thread worker([&] {
    (void)send_message(msg_kind_warning, "from the worker");
    returned = true;
  });
  // Pumping the GUI thread's events is what lets the worker's box open. Without the pump, the
  // worker would wait until the 10s limit.
  ASSERT_TRUE(pump_until([&] { return returned.load(); }, 10s));
  worker.join();
  EXPECT_TRUE(answered);
  EXPECT_FALSE(returned_while_open) << "the worker went on while its box was open";
}

TEST(UiDispatcher, RequestsRunOnTheGuiThread)
{
  counting_request_t here;
  // On the GUI thread the request runs directly, and its return value becomes the callback's
  // answer.
  EXPECT_EQ(ui_callback(ui_code_exec_request, static_cast<exec_request_t *>(&here), int32_t(0)), 42);
  EXPECT_TRUE(here.ran_on_gui);
  counting_request_t there;
  std::atomic<int64_t> result {0};
  // From a worker, the request is run on the GUI thread. The result starts at 0, which the request
  // never returns, so 0 means no answer yet.
  std::thread worker([&] { result = ui_callback(ui_code_exec_request, static_cast<exec_request_t *>(&there), 0); });
  ASSERT_TRUE(pump_until([&] { return result.load() != 0; }, 10s));
  worker.join();
  EXPECT_EQ(result.load(), 42);
  EXPECT_TRUE(there.ran_on_gui);
}

// The first text field of a form, with everything in it selected, as a user's Ctrl+A leaves it.
QLineEdit *selected_field(form_widget_t &form)
{
  // The first combo box with an editable line edit is taken as the form's text field.
  for ( const form_control_t &control : form.controls() )
    if ( auto *combo = qobject_cast<QComboBox *>(control.widget); combo != nullptr && combo->lineEdit() != nullptr )
    {
      combo->lineEdit()->setFocus(Qt::OtherFocusReason);
      // Ctrl+A selects the old value, so the typed text replaces it rather than being added to it.
      QTest::keyClick(combo->lineEdit(), Qt::Key_A, Qt::ControlModifier);
      return combo->lineEdit();
    }
  return nullptr;
}

bool on_gui_thread(const QObject &object)
{
  return object.thread() == QCoreApplication::instance()->thread();
}

// Each code that opens a window, sent by a worker thread through the dispatcher while the GUI thread runs its
// events: the window is made on the GUI thread and played there with keys, and the worker gets the answer.
TEST(UiDispatcher, EveryWindowCodeAWorkerSendsIsAnsweredOnTheGuiThread)
{
  const char *tmp = std::getenv("TMPDIR");
  const std::filesystem::path picked = std::filesystem::path(tmp != nullptr ? tmp : "/tmp") / "worker-pick.txt";
  // The file is created so the file dialog accepts the typed path as an existing file.
  std::ofstream(picked) << "x";
  bool window_on_gui_thread = false;
  const auto type_and_accept = [&](ui_form_dialog_t &dialog, const char *text) {
    window_on_gui_thread = on_gui_thread(dialog);
    QLineEdit *field = selected_field(*dialog.form());
    ASSERT_NE(field, nullptr);
    QTest::keyClicks(field, text);
    press_key(dialog, Qt::Key_Return);
  };
  struct row_t
  {
    const char *what;
    std::function<void(modal_player_t &)> play; // plays the window the code opens
    std::function<std::string()> send;          // on the worker: the answer, as text
    std::string answer;
  };
  const row_t rows[] = {
    {"28 question",
     [&](modal_player_t &player) {
       player.on_next<message_box_t>("the question", [&](message_box_t &box) {
         window_on_gui_thread = on_gui_thread(box);
         // Y answers the question, and the worker's question_printf returns 1.
         press_key(box, Qt::Key_Y);
       });
     },
     [] { return std::to_string(question_printf(0, "Go on from the %s?", "worker")); }, "1"},
    {"29 file name",
     [&](modal_player_t &player) {
       player.on_next<QFileDialog>("the file dialog", [&](QFileDialog &dialog) {
         window_on_gui_thread = on_gui_thread(dialog);
         auto *edit = dialog.findChild<QLineEdit *>("fileNameEdit");
         ASSERT_NE(edit, nullptr);
         edit->setFocus(Qt::OtherFocusReason);
         QTest::keyClicks(edit, QString::fromStdString(picked.string()));
         QTest::keyClick(edit, Qt::Key_Return);
         if ( dialog.isVisible() ) // a completion list took the first Return
           QTest::keyClick(edit, Qt::Key_Return);
       });
     },
     [] {
       const char *chosen = prompt_file_name(false, nullptr, "Pick a file for the %s", "worker");
       return std::string(chosen != nullptr ? chosen : "(none)");
     },
     picked.string()},
    {"30 form",
     [&](modal_player_t &player) {
       player.on_next<ui_form_dialog_t>("the form",
                                        [&](ui_form_dialog_t &dialog) { type_and_accept(dialog, "typed"); });
     },
     [] {
       qstring name = "old";
       // The form has one text field holding "old". After select-all and typing, the worker gets
       // result 1 and the name "typed".
       const int result = form_dialog_printf("Rename\n\n<~N~ame:q:0:20::>\n", &name);
       return std::to_string(result) + " " + name.c_str();
     },
     "1 typed"},
    {"32 text value",
     [&](modal_player_t &player) {
       player.on_next<ui_form_dialog_t>("the text form",
                                        [&](ui_form_dialog_t &dialog) { type_and_accept(dialog, "new"); });
     },
     [] {
       qstring value = "old";
       // The accepted value replaces "old", so the worker sees "1 new".
       const bool accepted = input_value_printf(&value, 0, "Name for the %s", "worker");
       return std::to_string(int(accepted)) + " " + value.c_str();
     },
     "1 new"},
  };
  for ( const row_t &row : rows )
  {
    SCOPED_TRACE(row.what);
    // The flag is reset so each row has to prove again that its own window was made on the GUI
    // thread.
    window_on_gui_thread = false;
    std::string answer;
    {
      // The player lives in this block until the worker has been joined, so it is still handling
      // windows for as long as the worker can open them.
      modal_player_t player;
      row.play(player);
      std::atomic<bool> answered {false};
      std::thread worker([&] {
        answer = row.send();
        answered = true;
      });
      // The player closes a window left open after its time limit, so the worker always comes back.
      EXPECT_TRUE(pump_until([&] { return answered.load(); }, 30s));
      worker.join();
    }
    EXPECT_EQ(answer, row.answer);
    EXPECT_TRUE(window_on_gui_thread);
  }

  // 116: the docked form is made on the GUI thread and handed to the worker. Its field's variable outlives it.
  std::atomic<void *> made {nullptr};
  std::atomic<bool> answered {false};
  qstring name = "docked";
  std::thread worker([&] {
    made = form_widget_printf("BUTTON YES NONE\nWorker's form\n\n<~N~ame:q:0:20::>\n", 0, &name);
    answered = true;
  });
  EXPECT_TRUE(pump_until([&] { return answered.load(); }, 30s));
  worker.join();
  // The QPointer becomes null once the form is deleted, which is how the wait below detects the
  // close.
  QPointer<form_widget_t> form = static_cast<form_widget_t *>(made.load());
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(on_gui_thread(*form));
  client_session().app->close_hosted_widget(form, close_widget_deferred);
  EXPECT_TRUE(pump_until(
    [&] {
      // A deferred close posts the deletion. Sending the DeferredDelete events directly lets the
      // deletion happen within the wait.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      return form.isNull();
    },
    5s));
}

TEST(UiDispatcher, ConfigurationDirectivesAreUnknownAndOtherCodesAnswerZero)
{
  // Configuration directives answer 1, even when the text is empty.
  EXPECT_EQ(ui_callback(ui_code_cfg_directive, "SOME_DIRECTIVE = 1"), 1);
  EXPECT_EQ(ui_callback(ui_code_cfg_directive, ""), 1);
  // Each listed code, including values like 9999 and -1, must answer 0 when called with null
  // arguments.
  for ( const int32_t code : {7, 11, 25, 27, 52, 53, 62, 89, 136, 137, 139, 165, 171, 177, 178, 9999, -1} )
    EXPECT_EQ(ui_callback(code, nullptr, nullptr, nullptr), 0) << code;
}

TEST(UiDispatcher, LogMessagesReachTheOutputWindow)
{
  const size_t before = client_session().log->entry_count();
  EXPECT_GT(log_printf("dispatched line %d\n", 7), 0);
  // The line reaches the log widget through queued events, so the test pumps until the log's entry
  // count grows.
  ASSERT_TRUE(pump_until([&] { return client_session().log->entry_count() > before; }, 5s));
}

} // namespace
