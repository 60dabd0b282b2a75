#pragma once
// The asynchronous runtime: a small fixed pool of worker threads for tasks that must not block
// the main thread (the store's background upkeep), and a thread of its own for each task that
// waits on the outside world (the reveal command asking the file manager).

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmarox {

class AsyncRuntime {
public:
    explicit AsyncRuntime(unsigned workers = 2);
    ~AsyncRuntime();
    AsyncRuntime(const AsyncRuntime&) = delete;
    AsyncRuntime& operator=(const AsyncRuntime&) = delete;

    void spawn(std::function<void()> task);
    // Runs `task` on a new thread, so that however long it waits, no worker waits with it and
    // tasks do not wait for each other. Falls back to a worker when no thread can be made.
    void spawn_blocking(std::function<void()> task);

  private:
    void work();
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable blocking_done_;
    unsigned blocking_ = 0;  // threads of spawn_blocking still running
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace velmarox
