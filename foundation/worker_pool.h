#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vuro {

// A fixed pool of two to four threads taking jobs from one FIFO queue. Destroying the pool runs every
// queued job, then joins the threads. Must not be destroyed from one of its own jobs.
class worker_pool {
  public:
    using thread_starter = std::function<std::thread(worker_pool&)>;

    worker_pool();
    // For tests: the processor count to size the pool from and how each worker thread is started.
    worker_pool(unsigned reported_concurrency, const thread_starter& start_thread);
    ~worker_pool();

    worker_pool(const worker_pool&) = delete;
    worker_pool& operator=(const worker_pool&) = delete;

    // Queues a job; throws std::invalid_argument for an empty one. A job must not throw.
    void submit(std::function<void()> job);

    // The pool size for a reported processor count: at least 2, at most 4.
    static unsigned worker_count_for(unsigned reported_concurrency);

    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> jobs;
    bool stopping = false;
    std::vector<std::thread> workers;

  private:
    void stop_and_join();
};

// The body of every worker thread.
void run_worker(worker_pool& pool);

// An empty polymorphic object.
class standalone_token {
  public:
    standalone_token() = default;
    virtual ~standalone_token() = default;
};

} // namespace vuro
