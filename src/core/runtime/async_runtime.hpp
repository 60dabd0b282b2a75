#pragma once
// The asynchronous runtime: a small fixed pool of worker threads for tasks that must not block
// the main thread (the reveal command, the store's background upkeep).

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

private:
    void work();
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<std::function<void()>> tasks_;
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

}  // namespace velmarox
