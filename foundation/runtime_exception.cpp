/*
 * Builds the what() text once, at construction, from the record's domain and message. Sleeps in
 * slices of at most 5 ms and checks the calling thread's task token before each slice, so a cancel
 * request is noticed within one slice.
 */
#include "foundation/runtime_exception.h"

#include <cerrno>
#include <ctime>

namespace vuro {

thread_local task_token* current_task_token = nullptr;

qorn_runtime_exception::qorn_runtime_exception(error_record&& error) : record(std::move(error)) {
    what_text.reserve(record.domain.size() + 2);
    what_text.append(record.domain);
    what_text.append(": ");
    what_text.append(record.message);
}

const char* qorn_runtime_exception::what() const noexcept {
    return what_text.c_str();
}

namespace {

void sleep_slice(int64_t slice_ms) {
    // Milliseconds become nanoseconds; a slice of at most 5 ms stays below one second, as tv_nsec
    // needs.
    timespec time{0, static_cast<long>(slice_ms * 1000000)};
    // The remainder is written back into the same value, so a retry sleeps only what is left.
    while (nanosleep(&time, &time) != 0 && errno == EINTR) {
    }
}

} // namespace

void sleep_cancellable(int64_t milliseconds) {
    task_token* const* token = &current_task_token;
    int64_t remaining = milliseconds;
    while (remaining > 0) {
        task_token* current = *token;
        if (current != nullptr && current->cancel_requested.load()) {
            // Marks the request as acted on before the throw leaves the loop.
            current->cancellation_taken.exchange(true);
            throw qorn_task_cancelled{};
        }
        // A 12 ms sleep runs slices of 5, 5 and 2 ms.
        const int64_t slice = remaining <= 5 ? remaining : 5;
        sleep_slice(slice);
        remaining -= slice;
    }
}

} // namespace vuro
