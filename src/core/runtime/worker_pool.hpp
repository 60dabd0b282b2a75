#pragma once
// WorkerPool: a fixed set of threads that run the parts of one job in parallel while the
// caller waits. The library scan loads its files on it.

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace velmarox {

class WorkerPool {
public:
    explicit WorkerPool(unsigned threads);
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    unsigned size() const { return static_cast<unsigned>(workers_.size()); }
    // Calls `part(i)` once for every i in [0, parts) on the workers and returns when all are
    // done. Jobs from several callers run one after the other.
    void run(std::size_t parts, const std::function<void(std::size_t)>& part);

private:
    void work();

    std::mutex job_mutex_;  // one job at a time
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable done_;
    const std::function<void(std::size_t)>* part_ = nullptr;
    std::size_t parts_ = 0;
    std::size_t next_ = 0;
    std::size_t finished_ = 0;
    bool stopping_ = false;
    std::vector<std::jthread> workers_;
};

// The pool shared by the whole process, created on first use with one thread per core.
WorkerPool& process_worker_pool();

}  // namespace velmarox
