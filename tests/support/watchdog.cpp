// A watchdog for tests of work that must end.
#include "tests/support/watchdog.h"

#include "tests/support/test_scale.h"

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

void run_with_watchdog(std::string_view what, std::chrono::milliseconds limit, const std::function<void()> &work)
{
  // Shared with the worker: a worker still running when the process ends must not touch freed state.
  struct shared_t
  {
    std::mutex mutex;
    std::condition_variable ended;
    bool done = false;
  };
  auto shared = std::make_shared<shared_t>();
  std::thread worker([shared, &work] {
    work();
    const std::lock_guard lock(shared->mutex);
    shared->done = true;
    shared->ended.notify_all();
  });
  const auto allowed = sanitized_build ? limit * 10 : limit;
  std::unique_lock lock(shared->mutex);
  if ( !shared->ended.wait_for(lock, allowed, [&] { return shared->done; }) )
  {
    std::fprintf(stderr, "watchdog: %.*s did not end within %lld ms\n", int(what.size()), what.data(),
                 static_cast<long long>(allowed.count()));
    std::fflush(stderr);
    std::_Exit(3);
  }
  lock.unlock();
  worker.join();
}
