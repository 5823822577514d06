#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <string>

namespace vuro {

// The structured payload of a runtime failure.
struct error_record {
    std::string domain;
    std::string message;
    int64_t code = 0;
    std::string module_id;
    std::string detail;
};

// The runtime's one exception type; what() is "<domain>: <message>".
class qorn_runtime_exception : public std::exception {
  public:
    explicit qorn_runtime_exception(error_record&& error);
    ~qorn_runtime_exception() override = default;

    const char* what() const noexcept override;

    error_record record;
    std::string what_text;
};

// Thrown by sleep_cancellable when the thread's task is asked to stop. It is deliberately outside the
// standard exception hierarchy so that handlers for std::exception let it pass.
class qorn_task_cancelled {};

// Cancellation flags of one task; either may be written from another thread.
struct task_token {
    std::atomic<bool> cancel_requested{false};
    std::atomic<bool> cancellation_taken{false};
};

// The token of the task running on this thread, or null.
extern thread_local task_token* current_task_token;

// Sleeps in slices of at most 5 ms, throwing qorn_task_cancelled before a slice when the thread's
// task has been asked to stop. Zero or less returns at once.
void sleep_cancellable(int64_t milliseconds);

} // namespace vuro
