// One waitable handle type for the operating-system objects the core waits on: semaphores and threads.
#pragma once

#include <cstdint>

// What a wait came to. A failure is neither a signal nor a time-out: errno says what went wrong.
enum class wait_result_t
{
  signalled,
  timed_out,
  failed,
};

// Time-outs from this many milliseconds on (a century) wait without limit, as negative ones do: a deadline
// that far ahead does not fit the clocks.
constexpr int64_t WAIT_WITHOUT_LIMIT_FROM_MS = int64_t(100) * 365 * 24 * 3600 * 1000;

// A waitable object owned through a pointer. Promises: wait() never blocks longer than asked, and
// destroying the handle never kills the work behind it (a running thread keeps running, detached).
// Other kinds of waitable objects (for example a launched process) derive from it.
struct os_handle_t
{
  virtual ~os_handle_t() = default;
  // Whether the object was signalled within timeout_ms milliseconds (negative, or from WAIT_WITHOUT_LIMIT_FROM_MS
  // on: without limit), the time passed first, or the wait itself failed (errno set). A semaphore consumes one count
  // when it signals; a thread stays signalled once it has ended.
  [[nodiscard]] virtual wait_result_t wait(int64_t timeout_ms) = 0;
};

// Largest count a semaphore can hold.
constexpr uint32_t SEMAPHORE_MAX_COUNT = 0x7FFFFFFF;

// A counting semaphore with the given initial count (at most SEMAPHORE_MAX_COUNT); null on failure.
[[nodiscard]] os_handle_t *platform_semaphore_create(uint32_t initial_count);

// Adds one count; false when the handle is not a semaphore or the count is already at its maximum.
[[nodiscard]] bool platform_semaphore_release(os_handle_t *handle);

// Starts a thread running func(arg) at once with the default stack size. The handle signals when the
// function has returned. Stores the thread's kernel id in *thread_id. Null (with errno set) on failure.
[[nodiscard]] os_handle_t *platform_thread_start(int (*func)(void *), void *arg, uint32_t *thread_id);

// Kernel id of the calling thread.
uint32_t platform_current_thread_id();
