// The Qt message check: Qt's message handler, the expectations that allow a message, and the check's install.
#include "tests/support/qt_message_check.h"

#include <QString>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

// The check's state: Qt's message handler is process-wide, so is what it consults.
std::mutex expectations_lock;
std::vector<expect_qt_message_t *> expectations; // innermost last; guarded by expectations_lock
std::atomic<int> unexpected_messages {0};        // outside every test
QtMessageHandler printing_handler = nullptr;     // the handler before the check's: it prints

} // namespace

// Whether an expectation allows the text; the innermost that does counts it.
bool qt_message_expected(const std::string &text)
{
  std::lock_guard guard(expectations_lock);
  const auto found = std::find_if(expectations.rbegin(), expectations.rend(), [&](const expect_qt_message_t *e) {
    return text.find(e->pattern_) != std::string::npos;
  });
  if ( found == expectations.rend() )
    return false;
  ++(*found)->seen_;
  return true;
}

namespace {

// The offscreen platform, where the widget tests run, has no window system: it says so for each window operation
// the program asks of it (raising a window, grabbing the keyboard, passing size hints on), which a display carries
// out. These are no fault of the program's.
bool offscreen_platform_limit(const std::string &text)
{
  static const bool offscreen = [] {
    const char *platform = std::getenv("QT_QPA_PLATFORM");
    return platform != nullptr && std::strcmp(platform, "offscreen") == 0;
  }();
  return offscreen && text.rfind("This plugin does not support ", 0) == 0;
}

std::string printed_text(const QMessageLogContext &context, const QString &message)
{
  std::string text;
  if ( context.category != nullptr && std::strcmp(context.category, "default") != 0 )
    text = std::string(context.category) + ": ";
  return text + message.toStdString();
}

void check_message(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
  if ( type == QtWarningMsg || type == QtCriticalMsg )
  {
    const std::string text = printed_text(context, message);
    if ( !offscreen_platform_limit(text) && !qt_message_expected(text) )
    {
      if ( testing::UnitTest::GetInstance()->current_test_info() == nullptr )
        unexpected_messages.fetch_add(1);
      ADD_FAILURE() << "a Qt " << (type == QtWarningMsg ? "warning" : "critical message")
                    << " that the test does not expect: " << text;
    }
  }
  printing_handler(type, context, message);
}

} // namespace

expect_qt_message_t::expect_qt_message_t(std::string pattern) : pattern_(std::move(pattern))
{
  std::lock_guard guard(expectations_lock);
  expectations.push_back(this);
}

expect_qt_message_t::~expect_qt_message_t()
{
  {
    std::lock_guard guard(expectations_lock);
    expectations.erase(std::find(expectations.begin(), expectations.end(), this));
  }
  EXPECT_GT(seen_.load(), 0) << "the Qt message \"" << pattern_ << "\" was expected but never came";
}

int run_with_qt_message_check(const std::function<int()> &run)
{
  printing_handler = qInstallMessageHandler(check_message);
  int result = run();
  (void)qInstallMessageHandler(printing_handler);
  if ( const int count = unexpected_messages.load(); count > 0 && result == 0 )
  {
    std::fprintf(stderr, "%d Qt warning(s) that no test expects came outside every test\n", count);
    result = 1;
  }
  return result;
}
