/*
 * Tests the worker pool by handing its constructor a thread starter that builds each worker, so a
 * test can count starts and ends, make a chosen start throw, or keep workers idle until the pool
 * stops. The tests reach straight into the pool's mutex, wake condition, stopping flag, job queue
 * and workers vector, and they take the mutex before reading the queue. Held workers call
 * run_worker only once stopping is set, so jobs submitted before destruction are still queued when
 * the destructor begins. Other tests cover sizing from the processor count, refusal of empty jobs,
 * and standalone_token's shape and virtual destructor.
 */
#include "foundation/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <type_traits>
#include <vector>

namespace vuro {
namespace {

// The token must be polymorphic, have a virtual destructor and be exactly one pointer in size;
// these fail at compile time rather than at run time.
static_assert(std::is_polymorphic_v<standalone_token>);
static_assert(std::has_virtual_destructor_v<standalone_token>);
static_assert(sizeof(standalone_token) == sizeof(void*));

// Starts real workers and counts the starts and the workers that have ended.
struct counted_starter {
    // Counts every call to the starter, including the one that throws.
    std::atomic<int> starts{0};
    // Bumped only after run_worker returns, so after the pool is gone it equals the number of
    // workers that finished.
    std::atomic<int> ended{0};
    // The start that throws, counting from 1; 0 for none.
    int failing_start = 0;

    worker_pool::thread_starter starter() {
        return [this](worker_pool& pool) {
            // Starts are numbered from 1, so the default failing_start of 0 never matches.
            const int start = ++starts;
            if (start == failing_start) {
                throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again),
                                        "thread start failed");
            }
            // The thread keeps a reference to the pool. The tests expect ended to match starts
            // once the pool is destroyed, so the pool must join each worker before it goes away.
            return std::thread([this, &pool] {
                run_worker(pool);
                ++ended;
            });
        };
    }
};

// A worker that takes no job until the pool is stopping, so every job submitted before the
// destructor is still queued when the destructor begins.
std::thread held_worker(worker_pool& pool) {
    return std::thread([&pool] {
        {
            std::unique_lock lock(pool.mutex);
            // Wakes only when stopping becomes true, so nothing queued earlier runs before the
            // destructor begins.
            pool.wake.wait(lock, [&pool] { return pool.stopping; });
        }
        run_worker(pool);
    });
}

size_t queued_jobs(worker_pool& pool) {
    std::lock_guard lock(pool.mutex);
    return pool.jobs.size();
}

TEST(WorkerPool, SizesThePoolFromTheReportedProcessorCount) {
    // worker_count_for clamps to the range 2 to 4. For example, 0 and 1 give 2, 3 gives 3, and 16
    // or UINT_MAX give 4. Each constructed pool must start and then end exactly that many workers.
    const std::vector<std::pair<unsigned, unsigned>> cases = {
        {0, 2}, {1, 2}, {2, 2}, {3, 3}, {4, 4}, {5, 4}, {16, 4}, {UINT_MAX, 4},
    };
    for (const auto& [reported, expected] : cases) {
        EXPECT_EQ(worker_pool::worker_count_for(reported), expected) << reported;
        counted_starter counter;
        {
            worker_pool pool(reported, counter.starter());
            EXPECT_EQ(pool.workers.size(), expected) << reported;
        }
        EXPECT_EQ(counter.starts.load(), static_cast<int>(expected)) << reported;
        EXPECT_EQ(counter.ended.load(), static_cast<int>(expected)) << reported;
    }
}

TEST(WorkerPool, DefaultPoolUsesTheHardwareConcurrency) {
    worker_pool pool;
    // hardware_concurrency may report 0; worker_count_for maps that to 2.
    EXPECT_EQ(pool.workers.size(), worker_pool::worker_count_for(std::thread::hardware_concurrency()));
}

TEST(WorkerPool, RunsASubmittedJobOnOneOfItsWorkers) {
    worker_pool pool;
    std::promise<std::thread::id> ran_on;
    pool.submit([&ran_on] { ran_on.set_value(std::this_thread::get_id()); });
    // Blocks until the job has run. The id must belong to a worker and not to the test thread,
    // which shows that submit does not run the job inline.
    const std::thread::id id = ran_on.get_future().get();
    std::set<std::thread::id> worker_ids;
    for (const std::thread& worker : pool.workers) {
        worker_ids.insert(worker.get_id());
    }
    EXPECT_EQ(worker_ids.count(id), 1u);
    EXPECT_NE(id, std::this_thread::get_id());
}

// A job submitted while every worker waits for work wakes one of them: it runs while the pool lives,
// not only when the destructor stops the pool.
TEST(WorkerPool, ASubmittedJobWakesAWaitingWorker) {
    std::promise<void> ran;
    std::future<void> ran_future = ran.get_future();
    std::atomic<int> waiting{0};
    worker_pool pool(2, [&waiting](worker_pool& p) {
        return std::thread([&waiting, &p] {
            {
                // Counted under the lock that the wait releases, so once the count is seen under that
                // lock, this worker is waiting.
                std::unique_lock lock(p.mutex);
                ++waiting;
                p.wake.wait(lock, [&p] { return p.stopping || !p.jobs.empty(); });
            }
            run_worker(p);
        });
    });
    // Spins while taking the pool's mutex. Seeing 2 under that lock means both workers are inside
    // wait, so the job can only run if submit wakes one of them. The 60-second wait below turns a
    // lost wake into a failure instead of a hang.
    for (;;) {
        std::lock_guard lock(pool.mutex);
        if (waiting.load() == 2) {
            break;
        }
    }
    pool.submit([&ran] { ran.set_value(); });
    EXPECT_EQ(ran_future.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

TEST(WorkerPool, DestroyingAnIdlePoolEndsEveryWorker) {
    counted_starter counter;
    { worker_pool pool(16, counter.starter()); }
    EXPECT_EQ(counter.starts.load(), 4);
    EXPECT_EQ(counter.ended.load(), 4);
}

TEST(WorkerPool, DestructorRunsEveryQueuedJobFirst) {
    std::atomic<int> done{0};
    auto pool = std::make_unique<worker_pool>(4, held_worker);
    ASSERT_EQ(pool->workers.size(), 4u);
    for (int i = 0; i < 100; ++i) {
        pool->submit([&done] { ++done; });
    }
    // 100 jobs queued and none done shows that no held worker has taken a job. reset must then run
    // all 100 before it returns.
    EXPECT_EQ(queued_jobs(*pool), 100u);
    EXPECT_EQ(done.load(), 0);
    pool.reset();
    EXPECT_EQ(done.load(), 100);
}

TEST(WorkerPool, OneWorkerRunsJobsInQueueOrder) {
    // Only the first start makes a real thread, so one worker takes every job.
    int starts = 0;
    std::vector<int> order;
    {
        worker_pool pool(
            2, [&starts](worker_pool& p) { return ++starts == 1 ? held_worker(p) : std::thread(); });
        for (int i = 0; i < 100; ++i) {
            pool.submit([&order, i] { order.push_back(i); });
        }
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i) {
        EXPECT_EQ(order[i], i);
    }
}

TEST(WorkerPool, JobsQueuedByAJobWhileStoppingStillRun) {
    std::atomic<int> done{0};
    {
        worker_pool pool(2, held_worker);
        // This job runs only after stopping is set, and it queues another job. A count of 2 shows
        // the destructor also runs jobs queued during the stop.
        pool.submit([&pool, &done] {
            pool.submit([&done] { ++done; });
            ++done;
        });
    }
    EXPECT_EQ(done.load(), 2);
}

TEST(WorkerPool, FailedThreadStartLeavesTheConstructorAfterJoiningStartedWorkers) {
    struct failure_case {
        unsigned reported;
        int failing_start;
    };
    // Each pair is {reported, failing_start}. With {4, 1} the failure comes before any worker
    // starts; with {4, 4} three workers are already running. There must be no start after the
    // failure, and every earlier worker must be joined.
    const std::vector<failure_case> cases = {{2, 2}, {4, 1}, {4, 2}, {4, 3}, {4, 4}};
    for (const failure_case& c : cases) {
        counted_starter counter;
        counter.failing_start = c.failing_start;
        try {
            worker_pool pool(c.reported, counter.starter());
            ADD_FAILURE() << "the constructor returned; failing start " << c.failing_start;
        } catch (const std::system_error& error) {
            EXPECT_EQ(error.code(), std::make_error_code(std::errc::resource_unavailable_try_again));
        }
        EXPECT_EQ(counter.starts.load(), c.failing_start) << "no start is tried after the failure";
        EXPECT_EQ(counter.ended.load(), c.failing_start - 1) << "every started worker was joined";
    }
}

TEST(WorkerPool, RefusesAnEmptyJob) {
    // Both a default function and one wrapping a null function pointer count as empty. submit must
    // throw this exact message and leave the queue empty.
    const std::vector<std::function<void()>> empty_jobs = {
        std::function<void()>(),
        std::function<void()>(static_cast<void (*)()>(nullptr)),
    };
    worker_pool pool(2, held_worker);
    for (const std::function<void()>& job : empty_jobs) {
        try {
            pool.submit(job);
            ADD_FAILURE() << "an empty job was accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), "worker_pool: an empty job cannot be queued");
        }
        EXPECT_EQ(queued_jobs(pool), 0u);
    }
}

TEST(StandaloneToken, DestroysThroughItsVirtualDestructor) {
    // The flag is set only if deleting through a base pointer reaches the derived destructor.
    struct derived_token : standalone_token {
        explicit derived_token(bool& destroyed) : destroyed(destroyed) {}
        ~derived_token() override { destroyed = true; }
        bool& destroyed;
    };
    bool destroyed = false;
    std::unique_ptr<standalone_token> token = std::make_unique<derived_token>(destroyed);
    token.reset();
    EXPECT_TRUE(destroyed);

    { standalone_token plain; }
    delete new standalone_token();
}

} // namespace
} // namespace vuro
