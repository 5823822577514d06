/*
 * Sizes the pool from a reported processor count and starts each thread through a starter callable
 * that runs run_worker. submit pushes a job under the mutex and wakes one worker. stop_and_join
 * sets stopping under the mutex, wakes all workers and joins them. Workers leave only once the
 * queue is empty, so jobs still queued at shutdown run first.
 */
#include "foundation/worker_pool.h"

#include <stdexcept>

namespace vuro {

unsigned worker_pool::worker_count_for(unsigned reported_concurrency) {
    // hardware_concurrency may report 0, which gives 2; a report of 16 gives 4.
    unsigned count = reported_concurrency < 2u ? 2u : reported_concurrency;
    return count > 4u ? 4u : count;
}

worker_pool::worker_pool()
    : worker_pool(std::thread::hardware_concurrency(),
                  [](worker_pool& pool) { return std::thread(run_worker, std::ref(pool)); }) {}

worker_pool::worker_pool(unsigned reported_concurrency, const thread_starter& start_thread) {
    const unsigned count = worker_count_for(reported_concurrency);
    workers.reserve(count);
    try {
        for (unsigned i = 0; i < count; ++i) {
            workers.push_back(start_thread(*this));
        }
    } catch (...) {
        // Workers already started must not outlive the constructor with no owner to stop them.
        stop_and_join();
        throw;
    }
}

worker_pool::~worker_pool() {
    stop_and_join();
}

void worker_pool::stop_and_join() {
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    for (std::thread& worker : workers) {
        if (worker.joinable()) {
            worker.join();
        }
    }
}

void worker_pool::submit(std::function<void()> job) {
    if (!job) {
        throw std::invalid_argument("worker_pool: an empty job cannot be queued");
    }
    {
        std::lock_guard lock(mutex);
        jobs.push_back(std::move(job));
    }
    wake.notify_one();
}

void run_worker(worker_pool& pool) {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(pool.mutex);
            pool.wake.wait(lock, [&] { return pool.stopping || !pool.jobs.empty(); });
            // The wait returns with an empty queue only when stopping is set, so this is the
            // worker's one exit.
            if (pool.jobs.empty()) {
                return;
            }
            job = std::move(pool.jobs.front());
            pool.jobs.pop_front();
        }
        job();
    }
}

} // namespace vuro
