// A small pool of worker threads for the force and neighbour loops of the
// accelerated (/omp) styles. Work is split into a fixed number of parts, one
// per thread, so results depend on the thread count only, never on timing.
#ifndef VARNOK_THREADS_H
#define VARNOK_THREADS_H

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vk {

class ThreadPool {
public:
    ThreadPool() = default;
    ~ThreadPool();
    ThreadPool(const ThreadPool &) = delete;
    ThreadPool &operator=(const ThreadPool &) = delete;
    // Calls fn(0) .. fn(parts - 1), part 0 on the calling thread, and returns
    // when all are done. The first exception thrown by a part is rethrown.
    void run(int parts, const std::function<void(int)> &fn);

private:
    void resize(int workers);
    void workerLoop(int index, unsigned long seen);
    std::vector<std::thread> threads_;
    std::mutex m_;
    std::condition_variable start_, done_;
    const std::function<void(int)> *job_ = nullptr;
    // A step hands out several short jobs in a row: workers and the caller
    // spin briefly on these before they sleep, so a job starts and ends in
    // microseconds instead of a wake-up each.
    std::atomic<unsigned long> generation_{0};
    std::atomic<int> pending_{0};
    int sleepers_ = 0; // workers waiting on start_, guarded by m_
    bool quit_ = false;
    std::exception_ptr error_;
};

// The range [begin, end) of part t of n items split into parts pieces.
inline void partRange(size_t n, int parts, int t, size_t &begin, size_t &end)
{
    begin = n * (size_t)t / (size_t)parts;
    end = n * (size_t)(t + 1) / (size_t)parts;
}

} // namespace vk

#endif
