// The tests' recording UI callback plays the application's dispatcher also in its threads: another thread's
// GUI-thread request, and its request of a code that may touch widgets, are answered on the GUI thread while the
// sender waits.
#include "tests/support/recording_ui_callback.h"
#include "tests/ui/app/event_pump.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

bool on_gui_thread()
{
  return QThread::currentThread() == QCoreApplication::instance()->thread();
}

struct where_request_t : exec_request_t
{
  int32_t run() override
  {
    ran_on_gui = on_gui_thread();
    return 7;
  }
  std::atomic<bool> ran_on_gui {false};
};

TEST(RecordingUiCallback, AWorkersRequestsAreAnsweredOnTheGuiThreadWhileItWaits)
{
  recording_ui_callback_t ui;
  std::atomic<bool> form_on_gui {false};
  ui.handle_code(ui_code_form_dialog, [&](va_list) -> int64_t {
    form_on_gui = on_gui_thread();
    return 1;
  });
  where_request_t request;
  std::atomic<int64_t> request_answer {0};
  std::atomic<int> form_answer {0};
  std::atomic<bool> done {false};
  std::thread worker([&] {
    request_answer = ui_callback(ui_code_exec_request, static_cast<exec_request_t *>(&request), int32_t(0));
    form_answer = form_dialog_printf("Rename\n\n<~N~ame:q:0:20::>\n");
    done = true;
  });
  EXPECT_TRUE(pump_until([&] { return done.load(); }));
  worker.join();
  EXPECT_EQ(request_answer, 7);
  EXPECT_TRUE(request.ran_on_gui);
  EXPECT_EQ(form_answer, 1);
  EXPECT_TRUE(form_on_gui);
  EXPECT_EQ(ui.requests_of(ui_code_form_dialog).size(), 1u);
}

} // namespace
