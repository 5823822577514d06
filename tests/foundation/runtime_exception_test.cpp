/*
 * Checks that qorn_runtime_exception builds its what() text as "domain: message" and keeps the
 * full error_record. It checks that qorn_task_cancelled slips past handlers for std::exception.
 * Most of the file tests sleep_cancellable against the task_token installed on the calling thread:
 * it sleeps in slices of at most 5 ms, reads the token before each slice, and resumes after signal
 * interruptions. To see the slices, the file defines its own nanosleep that forwards to the C
 * library's. When a thread-local sleep_recorder is installed, that nanosleep first logs each
 * request and runs a hook.
 */
#include "foundation/runtime_exception.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace vuro {
namespace {

// Only the runtime exception must be catchable as std::exception. Cancellation must pass such
// handlers so it reaches a handler for qorn_task_cancelled itself, which
// PassesAStandardExceptionHandler checks at run time.
static_assert(std::is_base_of_v<std::exception, qorn_runtime_exception>);
static_assert(!std::is_base_of_v<std::exception, qorn_task_cancelled>);
// The cancellation type carries no data and no vtable; throwing it is a bare signal.
static_assert(std::is_empty_v<qorn_task_cancelled> && !std::is_polymorphic_v<qorn_task_cancelled>);

using clock_type = std::chrono::steady_clock;

// duration_cast truncates, so 16.9 ms reads as 16. The >= checks below therefore never pass on a
// rounded-up value.
int64_t elapsed_ms_since(clock_type::time_point start) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_type::now() - start).count();
}

// Installs a token on the calling thread for the lifetime of the guard.
class installed_token {
  public:
    // The destructor resets the pointer to null, not to any earlier token, so guards must not be
    // nested. Copying is deleted so two guards can't both clear the same slot.
    explicit installed_token(task_token& token) { current_task_token = &token; }
    ~installed_token() { current_task_token = nullptr; }
    installed_token(const installed_token&) = delete;
    installed_token& operator=(const installed_token&) = delete;
};

TEST(QornRuntimeException, WhatIsDomainColonBlankMessage) {
    struct what_case {
        std::string domain;
        std::string message;
        std::string expected;
    };
    // The expected text is domain, then ": ", then message, with nothing trimmed or escaped. Empty
    // parts still keep the separator, and colons inside a part are kept as they are.
    const std::vector<what_case> cases = {
        {"window.canvas", "window/canvas runtime window is not open for BeginFrame",
         "window.canvas: window/canvas runtime window is not open for BeginFrame"},
        {"", "", ": "},
        {"d", "", "d: "},
        {"", "m", ": m"},
        {"a: b", "c: d", "a: b: c: d"},
    };
    for (const what_case& c : cases) {
        // Code, module_id and detail are set to neutral values to show they play no part in
        // what().
        const qorn_runtime_exception error(error_record{c.domain, c.message, 0, "", ""});
        EXPECT_EQ(std::string(error.what()), c.expected);
        // The what_text field must hold the same string that what() returns.
        EXPECT_EQ(error.what_text, c.expected);
    }
}

TEST(QornRuntimeException, KeepsTheWholeRecord) {
    // The record is kept field for field, including a negative code.
    const qorn_runtime_exception error(
        error_record{"window.canvas", "failed", -42, "qorn_window_input_canvas", "more detail"});
    EXPECT_EQ(error.record.domain, "window.canvas");
    EXPECT_EQ(error.record.message, "failed");
    EXPECT_EQ(error.record.code, -42);
    EXPECT_EQ(error.record.module_id, "qorn_window_input_canvas");
    EXPECT_EQ(error.record.detail, "more detail");
}

TEST(QornRuntimeException, IsCaughtByAStandardExceptionHandler) {
    std::string caught;
    try {
        // The handler below sees the message through the base class, so what() must be the
        // overriding one.
        throw qorn_runtime_exception(
            error_record{"window.canvas", "boom", 0, "qorn_window_input_canvas", ""});
    } catch (const std::exception& error) {
        caught = error.what();
    }
    EXPECT_EQ(caught, "window.canvas: boom");
}

TEST(QornTaskCancelled, PassesAStandardExceptionHandler) {
    bool standard_handler_ran = false;
    bool cancelled_handler_ran = false;
    try {
        // The inner handler for std::exception cannot match, so the throw goes on to the outer
        // handler.
        try {
            throw qorn_task_cancelled{};
        } catch (const std::exception&) {
            standard_handler_ran = true;
        }
    } catch (const qorn_task_cancelled&) {
        cancelled_handler_ran = true;
    }
    EXPECT_FALSE(standard_handler_ran);
    EXPECT_TRUE(cancelled_handler_ran);
}

// The sleeps a thread asks for while a recorder is installed on it. Every call still sleeps through the
// C library's nanosleep.
struct sleep_recorder {
    // Each nanosleep request in nanoseconds, in call order.
    std::vector<int64_t> requested_ns;
    std::function<void()> on_sleep; // run as each recorded sleep begins
};

// This is thread_local, so only the thread that installed a recorder is logged. Calls from any
// other thread see null and are just forwarded.
thread_local sleep_recorder* active_sleep_recorder = nullptr;

// Same pattern as installed_token: it clears to null on destruction and must not be nested.
class installed_recorder {
  public:
    explicit installed_recorder(sleep_recorder& recorder) { active_sleep_recorder = &recorder; }
    ~installed_recorder() { active_sleep_recorder = nullptr; }
    installed_recorder(const installed_recorder&) = delete;
    installed_recorder& operator=(const installed_recorder&) = delete;
};

} // namespace
} // namespace vuro

// Stands in for the C library's nanosleep in this test program, to see the slices a sleep is made of.
extern "C" int nanosleep(const struct timespec* requested, struct timespec* remaining) {
    using nanosleep_function = int (*)(const struct timespec*, struct timespec*);
    // RTLD_NEXT finds the next nanosleep in lookup order, the C library's. The static local looks
    // it up once, on the first call.
    static const auto next = reinterpret_cast<nanosleep_function>(dlsym(RTLD_NEXT, "nanosleep"));
    if (vuro::active_sleep_recorder != nullptr) {
        // For example, {0, 5000000} is logged as 5000000.
        vuro::active_sleep_recorder->requested_ns.push_back(int64_t{requested->tv_sec} * 1000000000 +
                                                            requested->tv_nsec);
        // The hook runs before the real sleep. A cancel request it makes is in place while this
        // slice sleeps, so it is seen at the check before the next one.
        if (vuro::active_sleep_recorder->on_sleep) {
            vuro::active_sleep_recorder->on_sleep();
        }
    }
    // The real result and remaining time are passed back unchanged. EINTR therefore still reaches
    // sleep_cancellable, which the signal test relies on.
    return next(requested, remaining);
}

namespace vuro {
namespace {

TEST(SleepCancellable, SleepsAtLeastTheGivenTimeWithoutAToken) {
    // This fails loudly if an earlier test left a token installed on this thread.
    ASSERT_EQ(current_task_token, nullptr);
    const clock_type::time_point start = clock_type::now();
    EXPECT_NO_THROW(sleep_cancellable(16));
    EXPECT_GE(elapsed_ms_since(start), 16);
}

TEST(SleepCancellable, SleepsNormallyWhileTheTokenIsNotCancelled) {
    task_token token;
    installed_token guard(token);
    const clock_type::time_point start = clock_type::now();
    EXPECT_NO_THROW(sleep_cancellable(16));
    EXPECT_GE(elapsed_ms_since(start), 16);
    // Without a request, the sleep never marks the cancellation as taken.
    EXPECT_FALSE(token.cancellation_taken.load());
}

// The token is read before each slice, so even a one-slice sleep throws instead of returning.
TEST(SleepCancellable, ThrowsAtOnceWhenCancelledBeforeTheCall) {
    // The 16 ms case spans several slices and the 1 ms case only one; both must throw before any
    // sleeping.
    for (const int64_t milliseconds : {int64_t{16}, int64_t{1}}) {
        task_token token;
        token.cancel_requested = true;
        installed_token guard(token);
        EXPECT_THROW(sleep_cancellable(milliseconds), qorn_task_cancelled) << milliseconds;
        // Throwing marks the cancellation as taken but leaves the request flag set.
        EXPECT_TRUE(token.cancellation_taken.load());
        EXPECT_TRUE(token.cancel_requested.load());
    }
}

TEST(SleepCancellable, ZeroOrLessReturnsWithoutLookingAtTheToken) {
    // The most negative int64_t is included as the extreme of the non-positive range.
    for (int64_t milliseconds :
         {int64_t{0}, int64_t{-1}, int64_t{-1000}, std::numeric_limits<int64_t>::min()}) {
        task_token token;
        token.cancel_requested = true;
        installed_token guard(token);
        EXPECT_NO_THROW(sleep_cancellable(milliseconds)) << milliseconds;
        EXPECT_FALSE(token.cancellation_taken.load()) << milliseconds;
    }
}

TEST(SleepCancellable, ThrowsWhenCancelledFromAnotherThreadDuringTheSleep) {
    task_token token;
    installed_token guard(token);
    std::atomic<bool> sleeping{false};
    // The canceller waits for the flag, then waits 20 ms more, so the request comes well into the
    // sleep.
    std::thread canceller([&] {
        while (!sleeping.load()) {
            std::this_thread::yield();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        token.cancel_requested = true;
    });
    // Far longer than the test may take: only a request seen between slices ends it.
    const clock_type::time_point start = clock_type::now();
    sleeping = true;
    EXPECT_THROW(sleep_cancellable(120000), qorn_task_cancelled);
    const int64_t elapsed = elapsed_ms_since(start);
    // Joined before the token goes out of scope, because the canceller writes to it.
    canceller.join();
    EXPECT_GE(elapsed, 20);
    EXPECT_TRUE(token.cancellation_taken.load());
}

TEST(SleepCancellable, SleepsInSlicesOfAtMostFiveMilliseconds) {
    constexpr int64_t ms = 1000000;
    // Each length is split into 5 ms slices plus any remainder. For example, 16 ms becomes 5, 5, 5
    // and 1; 10 ms ends with no zero-length slice.
    const std::vector<std::pair<int64_t, std::vector<int64_t>>> cases = {
        {16, {5 * ms, 5 * ms, 5 * ms, 1 * ms}},
        {10, {5 * ms, 5 * ms}},
        {6, {5 * ms, 1 * ms}},
        {5, {5 * ms}},
        {1, {1 * ms}},
    };
    for (const auto& [milliseconds, expected] : cases) {
        task_token token;
        // A token is installed but never cancelled, so every slice runs.
        installed_token token_guard(token);
        sleep_recorder recorder;
        {
            // The recorder is removed at the end of this block, before the expectations run.
            installed_recorder recorder_guard(recorder);
            EXPECT_NO_THROW(sleep_cancellable(milliseconds)) << milliseconds;
        }
        EXPECT_EQ(recorder.requested_ns, expected) << milliseconds;
        EXPECT_FALSE(token.cancellation_taken.load()) << milliseconds;
    }
}

// The token is looked at before every slice, so a request made while a slice sleeps ends the sleep
// before the next one, however much time is left.
TEST(SleepCancellable, ARequestMadeDuringASliceEndsTheSleepBeforeTheNextSlice) {
    constexpr int64_t ms = 1000000;
    for (const int64_t milliseconds : {int64_t{16}, int64_t{6}}) {
        task_token token;
        installed_token token_guard(token);
        sleep_recorder recorder;
        // The request is made as the first slice begins. That 5 ms slice still completes, and the
        // check before the second throws, so one entry is logged for both 16 and 6 ms.
        recorder.on_sleep = [&token] { token.cancel_requested = true; };
        {
            installed_recorder recorder_guard(recorder);
            EXPECT_THROW(sleep_cancellable(milliseconds), qorn_task_cancelled) << milliseconds;
        }
        EXPECT_EQ(recorder.requested_ns, std::vector<int64_t>{5 * ms}) << milliseconds;
        EXPECT_TRUE(token.cancellation_taken.load()) << milliseconds;
    }
}

// Atomic, because the handler runs asynchronously and the test thread reads the count.
std::atomic<int> signals_handled{0};

void count_signal(int) {
    signals_handled.fetch_add(1);
}

// A signal ends nanosleep early with EINTR; the sleep goes on with what is left of the slice, so the
// whole time is still slept however often the thread is interrupted.
TEST(SleepCancellable, SleepsTheWholeTimeWhileSignalsInterruptIt) {
    struct sigaction handler = {};
    handler.sa_handler = count_signal;
    sigemptyset(&handler.sa_mask);
    // The handler interrupts the sleep and only counts.
    handler.sa_flags = 0; // no SA_RESTART: every signal interrupts the sleep
    struct sigaction previous = {};
    // The previous disposition is kept so it can be restored when the test ends.
    ASSERT_EQ(sigaction(SIGUSR1, &handler, &previous), 0);

    // Captured here so the interrupter signals this sleeping thread, not whichever thread the
    // process picks.
    const pthread_t sleeper = pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        while (!done.load()) {
            // A signal every 200 µs or so gives a 16 ms sleep many interruptions.
            pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });
    const int handled_before = signals_handled.load();
    const clock_type::time_point start = clock_type::now();
    EXPECT_NO_THROW(sleep_cancellable(16));
    const int64_t elapsed = elapsed_ms_since(start);
    // The counter is global, so only the increase during this sleep is counted.
    const int handled_during = signals_handled.load() - handled_before;
    // The interrupter is stopped before the old disposition comes back. A late SIGUSR1 under the
    // default action would end the process.
    done = true;
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);

    EXPECT_GT(handled_during, 0) << "the sleep was interrupted";
    EXPECT_GE(elapsed, 16);
}

// A token requesting cancellation is installed on this thread only. The other thread finds no
// token, sleeps its 6 ms without throwing, and leaves this token's cancellation untaken.
TEST(SleepCancellable, ReadsOnlyTheCallingThreadsToken) {
    task_token token;
    token.cancel_requested = true;
    installed_token guard(token);
    bool other_thread_token_was_null = false;
    bool other_thread_cancelled = false;
    std::thread other([&] {
        other_thread_token_was_null = current_task_token == nullptr;
        try {
            sleep_cancellable(6);
        } catch (const qorn_task_cancelled&) {
            other_thread_cancelled = true;
        }
    });
    other.join();
    EXPECT_TRUE(other_thread_token_was_null);
    EXPECT_FALSE(other_thread_cancelled);
    EXPECT_FALSE(token.cancellation_taken.load());
}

} // namespace
} // namespace vuro
