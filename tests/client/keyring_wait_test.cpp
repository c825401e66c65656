// The windows keep painting while a keyring call keeps the GUI thread waiting (the program's wait hook).
#include "client/app/startup.h"
#include "repo/credential_store.h"
#include "tests/support/private_keyring.h"

#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>

namespace {

using namespace std::chrono_literals;

// Notes whether it was painted while `waiting` was set.
class paint_probe_t : public QWidget
{
public:
  bool waiting = false;
  bool painted_while_waiting = false;

protected:
  void paintEvent(QPaintEvent *) override { painted_while_waiting = painted_while_waiting || waiting; }
};

TEST(KeyringWait, AWindowShownWhileTheKeyringHangsIsPainted)
{
  private_keyring_t keyring;
  ASSERT_TRUE(keyring.ready()) << keyring.failure();
  install_keyring_wait_hook();
  keyring.freeze(true);
  paint_probe_t probe;
  probe.resize(120, 80);
  QTimer::singleShot(200, &probe, [&probe] { probe.show(); });
  probe.waiting = true;
  generic_credential_t found;
  EXPECT_EQ(desktop_keyring({1000ms, 1000ms}).read("u@h:1/arkstore", &found), ETIMEDOUT);
  probe.waiting = false;
  keyring.freeze(false);
  set_keyring_wait_hook(nullptr);
  EXPECT_TRUE(probe.painted_while_waiting);
}

} // namespace
