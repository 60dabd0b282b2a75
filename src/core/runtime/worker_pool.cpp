/*
 * Runs one job at a time across a fixed set of threads. run publishes the callable and part count
 * under mutex_, and workers claim indices through next_ under that lock. Each part is called
 * outside the lock, and the part that brings finished_ to parts_ wakes run. job_mutex_ keeps a
 * second caller from replacing a job in progress.
 */
#include "runtime/worker_pool.hpp"

#include <algorithm>

namespace velmarox {

WorkerPool::WorkerPool(unsigned threads) {
    // At least one thread is made, so run cannot wait forever on an empty pool.
    for (unsigned i = 0; i < std::max(threads, 1u); ++i) workers_.emplace_back([this] { work(); });
}

WorkerPool::~WorkerPool() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
}

void WorkerPool::run(std::size_t parts, const std::function<void(std::size_t)>& part) {
    if (parts == 0) return;
    std::lock_guard job(job_mutex_);
    std::unique_lock lock(mutex_);
    part_ = &part;
    parts_ = parts;
    next_ = 0;
    finished_ = 0;
    wake_.notify_all();
    done_.wait(lock, [this] { return finished_ == parts_; });
    part_ = nullptr;
}

void WorkerPool::work() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [this] { return stopping_ || (part_ != nullptr && next_ < parts_); });
        if (stopping_) return;
        const std::size_t index = next_++;
        const auto* part = part_;
        lock.unlock();
        (*part)(index);
        lock.lock();
        if (++finished_ == parts_) done_.notify_one();
    }
}

WorkerPool& process_worker_pool() {
    // Process-wide by design: one set of threads serves every scan for the program's lifetime.
    static WorkerPool pool(std::max(std::thread::hardware_concurrency(), 1u));
    return pool;
}

}  // namespace velmarox
