// The watchdog for work that must run on the GUI thread (widgets, the event loop): the work stays on the calling
// thread while the watchdog waits for it on a thread of its own.
#pragma once

#include "tests/support/watchdog.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

// Runs `work` on the calling thread; when it has not ended within `limit` (ten times that under the sanitizers)
// the watchdog ends the test process with status 3, as run_with_watchdog does.
inline void run_on_gui_thread_with_watchdog(std::string_view what, std::chrono::milliseconds limit,
                                            const std::function<void()> &work)
{
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  std::thread watcher([&, name = std::string(what)] {
    run_with_watchdog(name, limit, [&] {
      std::unique_lock lock(mutex);
      ended.wait(lock, [&] { return done; });
    });
  });
  work();
  {
    const std::lock_guard lock(mutex);
    done = true;
  }
  ended.notify_all();
  watcher.join();
}
