/*
 * spawn queues a task for a fixed set of workers, which run queued tasks in order outside the
 * lock. spawn_blocking runs a task on a detached thread counted in blocking_. The destructor sets
 * stopping_, waits for that count to reach zero, then wakes the workers, which drain the queue
 * before their jthreads join.
 */
#include "runtime/async_runtime.hpp"

#include <system_error>

namespace velmarox {

AsyncRuntime::AsyncRuntime(unsigned workers) {
    for (unsigned i = 0; i < workers; ++i) workers_.emplace_back([this] { work(); });
}

AsyncRuntime::~AsyncRuntime() {
    {
        std::unique_lock lock(mutex_);
        stopping_ = true;
        blocking_done_.wait(lock, [this] { return blocking_ == 0; });
    }
    ready_.notify_all();
}

void AsyncRuntime::spawn_blocking(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        ++blocking_;
    }
    try {
        // The lambda copies task, so if thread creation throws, task is still whole for the
        // fallback.
        std::thread([this, task] {
            task();
            // Notified under the lock: once the destructor sees zero, this thread touches nothing.
            std::lock_guard lock(mutex_);
            if (--blocking_ == 0) blocking_done_.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        {
            std::lock_guard lock(mutex_);
            --blocking_;
        }
        spawn(std::move(task));
    }
}

void AsyncRuntime::spawn(std::function<void()> task) {
    {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
    }
    ready_.notify_one();
}

void AsyncRuntime::work() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return stopping_ || !tasks_.empty(); });
            // Returns only on an empty queue, so tasks queued before stopping still run.
            if (tasks_.empty()) return;
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        task();
    }
}

}  // namespace velmarox
