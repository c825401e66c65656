// The front functions reach the installed callback with the right codes, arguments and answers.
#include "core/ui_callback.h"

#include "core/process_exit.h"
#include "tests/support/recording_ui_callback.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(UiCallbackTest, MessageFrontsSendTheirCodesAndFormattedTexts)
{
  recording_ui_callback_t ui;
  ui.script(ui_code_log, 17);
  // The recorder is scripted to answer 17 to the log code, and log_printf must hand that answer
  // back as its own result; the expected texts below show %a printing a 64-bit value in uppercase
  // hex with no prefix, and %08a padding the value 1 to sixteen digits, not eight.
  EXPECT_EQ(log_printf("line %d %a\n", 5, uint64_t(0xAB)), 17);
  info_printf("note %s", "n");
  warning_printf("careful %08a", uint64_t(1));
  const auto requests = ui.requests();
  ASSERT_EQ(requests.size(), 3u);
  // Log requests carry kind 0, while info_printf and warning_printf share the message code and
  // differ only in their kind.
  struct expected_t
  {
    int32_t code;
    int32_t kind;
    const char *text;
  };
  const expected_t expected[] = {
    {ui_code_log, 0, "line 5 AB\n"},
    {ui_code_message, msg_kind_info, "note n"},
    {ui_code_message, msg_kind_warning, "careful 0000000000000001"},
  };
  // The size was asserted first, so indexing expected by i stays in bounds; streaming i names the
  // failing row.
  for ( size_t i = 0; i < requests.size(); ++i )
  {
    EXPECT_EQ(requests[i].code, expected[i].code) << i;
    EXPECT_EQ(requests[i].kind, expected[i].kind) << i;
    EXPECT_EQ(requests[i].text, expected[i].text) << i;
  }
}

TEST(UiCallbackTest, QuestionsAnswerScriptedOrDefault)
{
  recording_ui_callback_t ui;
  // Nothing is scripted yet, so the question returns its own default answer of 1; after scripting
  // -1, the second question returns -1 even though its default is 0.
  EXPECT_EQ(question_printf(1, "Delete %d files?", 3), 1) << "the user accepts the default";
  ui.script(ui_code_question, -1);
  EXPECT_EQ(question_buttons_printf("Keep", nullptr, "Stop", 0, "Conflict in %s", "a.c"), -1);
  const auto asked = ui.requests_of(ui_code_question);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].text, "Delete 3 files?");
  EXPECT_EQ(asked[0].default_answer, 1);
  EXPECT_EQ(asked[1].labels[0], "Keep");
  // A null button label is expected to reach the callback as an empty string, not to be skipped.
  EXPECT_EQ(asked[1].labels[1], "");
  EXPECT_EQ(asked[1].labels[2], "Stop");
  EXPECT_EQ(asked[1].text, "Conflict in a.c");
}

TEST(UiCallbackTest, FileNamesValuesAndForms)
{
  recording_ui_callback_t ui;
  // With no file scripted, the prompt returns null as the cancelled answer; once script_file is
  // set, the scripted path comes back.
  EXPECT_EQ(prompt_file_name(false, "*.cfg", "Open %s", "config"), nullptr) << "cancelled";
  ui.script_file("/tmp/out.txt");
  const char *chosen = prompt_file_name(true, "out.txt", "Save");
  ASSERT_NE(chosen, nullptr);
  EXPECT_STREQ(chosen, "/tmp/out.txt");
  const auto files = ui.requests_of(ui_code_ask_file);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_FALSE(files[0].for_saving);
  EXPECT_EQ(files[0].default_name, "*.cfg");
  EXPECT_EQ(files[0].text, "Open config");
  EXPECT_TRUE(files[1].for_saving);

  qstring value("initial");
  // A cancelled input returns false and must leave the string untouched; the request still records
  // the value as it was offered.
  EXPECT_FALSE(input_value_printf(&value, 3, "Name for %d", 1));
  EXPECT_EQ(value, "initial") << "cancel leaves the value";
  ui.script_value("typed");
  EXPECT_TRUE(input_value_printf(&value, 0, "Name"));
  EXPECT_EQ(value, "typed");
  const auto values = ui.requests_of(ui_code_input_value);
  ASSERT_EQ(values.size(), 2u);
  EXPECT_EQ(values[0].kind, 3);
  EXPECT_EQ(values[0].value, "initial");
  EXPECT_EQ(values[0].text, "Name for 1");

  ui.script(ui_code_form_dialog, 1);
  int field = 0;
  // The form dialog returns the scripted 1, while the widget form has no script and returns null;
  // only the widget request is checked here.
  EXPECT_EQ(form_dialog_printf("BUTTON YES*\nForm\n<#~H~ost:q10:64::>\n", &field), 1);
  EXPECT_EQ(form_widget_printf("Widget form", 8), nullptr);
  const auto widgets = ui.requests_of(ui_code_form_widget);
  ASSERT_EQ(widgets.size(), 1u);
  EXPECT_EQ(widgets[0].kind, 8);
  EXPECT_EQ(widgets[0].text, "Widget form");
}

TEST(UiCallbackTest, UnhandledCodeAnswersZeroAndDirectiveIsNotRecognised)
{
  recording_ui_callback_t ui;
  // An unknown code is answered with 0. A directive whose key is not recognised is expected to
  // return 1, and its full line is still recorded.
  EXPECT_EQ(ui_callback(999), 0);
  EXPECT_EQ(ui_callback(ui_code_cfg_directive, "UNKNOWN_KEY = 1"), 1);
  EXPECT_EQ(ui.requests_of(ui_code_cfg_directive)[0].text, "UNKNOWN_KEY = 1");
}

// The request records the thread it ran on, and its result 42 is what the exec request code must
// answer.
struct answer_request_t : exec_request_t
{
  int32_t run() override
  {
    ran_on = std::this_thread::get_id();
    return 42;
  }
  std::thread::id ran_on;
};

TEST(UiCallbackTest, ExecRequestsRunAndAnswerTheirResult)
{
  recording_ui_callback_t ui;
  answer_request_t request;
  EXPECT_EQ(ui_callback(ui_code_exec_request, static_cast<exec_request_t *>(&request), int32_t(0)), 42);
  // After running, the request's stamp is expected to hold the same value the call returned.
  EXPECT_EQ(request.stamp, 42u);
  // A request nobody waits for owns itself, as with the application's queue: it deletes itself when it has run.
  struct self_deleting_request_t : exec_request_t
  {
    explicit self_deleting_request_t(bool *gone) : gone_(gone) {}
    ~self_deleting_request_t() override { *gone_ = true; }
    // The object deletes itself inside run and touches no member afterwards; the flag lives
    // outside the object so the test can read it after deletion.
    int32_t run() override
    {
      delete this;
      return 0;
    }
    bool *gone_;
  };
  bool gone = false;
  // With exec_flag_no_wait, the call must return a positive value rather than run's 0, and the
  // request must already be gone when it returns.
  EXPECT_GT(ui_callback(ui_code_exec_request, static_cast<exec_request_t *>(new self_deleting_request_t(&gone)),
                        int32_t(exec_flag_no_wait)),
            0)
    << "a ticket";
  EXPECT_TRUE(gone) << "without a GUI thread the request ran at once, and is gone";
}

TEST(UiCallbackTest, WorkerThreadsReachTheCallback)
{
  recording_ui_callback_t ui;
  std::thread worker([] { log_printf("from worker %d", 2); });
  // The join comes before reading the recorder, so the worker's log request is certain to be
  // recorded.
  worker.join();
  const auto logs = ui.requests_of(ui_code_log);
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_EQ(logs[0].text, "from worker 2");
}

TEST(UiCallbackTest, WithoutCallbackFrontsAnswerCancelledOrDefault)
{
  // No recorder exists in this test, so the callback must be null and each front falls back on its
  // own. The captured text shows the log printed exactly as formatted, and the warning and both
  // questions printed with a newline. Each question returns its default, and every prompt reports
  // cancelled.
  ASSERT_EQ(ui_callback, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(log_printf("quiet %d", 1), 0);
  warning_printf("warned %s", "w");
  EXPECT_EQ(question_printf(0, "Sure?"), 0);
  EXPECT_EQ(question_printf(-1, "Really?"), -1);
  EXPECT_EQ(prompt_file_name(false, "", "File"), nullptr);
  qstring value("v");
  EXPECT_FALSE(input_value_printf(&value, 0, "Value"));
  EXPECT_EQ(form_dialog_printf("form"), 0);
  EXPECT_EQ(form_widget_printf("form", 0), nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "quiet 1warned w\nSure?\nReally?\n");
}

TEST(UiCallbackDeathTest, ErrorAndFatalKindsDoNotReturn)
{
  for ( int32_t kind : {msg_kind_error, msg_kind_fatal} )
  {
    // Each of the two kinds must end the process with exit code 1 after printing "stop" and the
    // kind's number, which the pattern accepts for either kind.
    EXPECT_EXIT(
      {
        recording_ui_callback_t ui;
        send_ui_message(kind, "stop %d", kind);
      },
      testing::ExitedWithCode(1), "stop [03]")
      << kind;
  }
}

} // namespace
