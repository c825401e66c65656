// The suites' Qt message check: a Qt warning or critical message fails the test it comes in, from any thread,
// unless the test expects it; an expected message must come.
#include "tests/support/qt_message_check.h"

#include <QLoggingCategory>
#include <QtGlobal>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <thread>

namespace {

Q_LOGGING_CATEGORY(check_category, "akui.check")

TEST(QtMessageCheck, AMessageNoTestExpectsFailsTheTestFromAnyThread)
{
  EXPECT_NONFATAL_FAILURE(qWarning("a stray warning"), "a Qt warning that the test does not expect: a stray warning");
  EXPECT_NONFATAL_FAILURE_ON_ALL_THREADS(std::thread([] { qCritical("from a worker"); }).join(),
                                         "a Qt critical message that the test does not expect: from a worker");
  EXPECT_NONFATAL_FAILURE(qCWarning(check_category, "disk full"), "does not expect: akui.check: disk full");
}

TEST(QtMessageCheck, AnExpectedMessagePassesAndMustCome)
{
  {
    const expect_qt_message_t full("akui.check: disk full");
    const expect_qt_message_t worker("from a worker");
    qCWarning(check_category, "disk full on /dev/sda");
    std::thread([] { qCritical("from a worker, twice"); }).join();
    qWarning("from a worker, once more");
    EXPECT_EQ(full.seen(), 1);
    EXPECT_EQ(worker.seen(), 2);
  }
  EXPECT_NONFATAL_FAILURE({ const expect_qt_message_t never("never printed"); },
                          "the Qt message \"never printed\" was expected but never came");
  // Debug and info messages are no fault.
  qDebug("a debug line");
  qInfo("an info line");
}

} // namespace
