#include "threads.h"

#include <chrono>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VK_PAUSE() _mm_pause()
#else
#define VK_PAUSE() std::this_thread::yield()
#endif

namespace vk {

namespace {
// How long a thread spins for the next job or the end of the current one
// before it sleeps: longer than the gaps within a step, short enough not to
// matter to a busy machine.
constexpr auto SPIN = std::chrono::microseconds(200);

template <class Pred> bool spinUntil(Pred done)
{
    const auto until = std::chrono::steady_clock::now() + SPIN;
    for (int k = 1;; ++k) {
        if (done()) return true;
        VK_PAUSE();
        if (k % 64 == 0) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::yield(); // let a thread this one waits for have the core
        }
    }
}
} // namespace

ThreadPool::~ThreadPool() { resize(0); }

void ThreadPool::resize(int workers)
{
    if ((int)threads_.size() == workers) return;
    {
        std::lock_guard<std::mutex> lk(m_);
        quit_ = true;
    }
    start_.notify_all();
    for (auto &t : threads_) t.join();
    threads_.clear();
    quit_ = false;
    // workers start from the current job count, so one started late never misses the next job
    const unsigned long gen = generation_.load();
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this, i, gen] { workerLoop(i + 1, gen); });
}

void ThreadPool::workerLoop(int index, unsigned long seen)
{
    for (;;) {
        if (!spinUntil([&] { return generation_.load(std::memory_order_acquire) != seen; })) {
            std::unique_lock<std::mutex> lk(m_);
            ++sleepers_;
            start_.wait(lk, [&] { return quit_ || generation_.load() != seen; });
            --sleepers_;
            if (quit_) return;
        }
        const std::function<void(int)> *job;
        {
            std::lock_guard<std::mutex> lk(m_);
            if (quit_) return;
            seen = generation_.load();
            job = job_;
        }
        std::exception_ptr err;
        try {
            (*job)(index);
        } catch (...) {
            err = std::current_exception();
        }
        if (err) {
            std::lock_guard<std::mutex> lk(m_);
            if (!error_) error_ = err;
        }
        if (pending_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> lk(m_);
            done_.notify_one();
        }
    }
}

void ThreadPool::run(int parts, const std::function<void(int)> &fn)
{
    if (parts <= 1) {
        fn(0);
        return;
    }
    resize(parts - 1);
    bool wake;
    {
        std::lock_guard<std::mutex> lk(m_);
        job_ = &fn;
        error_ = nullptr;
        pending_.store(parts - 1, std::memory_order_relaxed);
        generation_.fetch_add(1, std::memory_order_release);
        wake = sleepers_ > 0;
    }
    if (wake) start_.notify_all();
    std::exception_ptr mine;
    try {
        fn(0);
    } catch (...) {
        mine = std::current_exception();
    }
    if (!spinUntil([&] { return pending_.load(std::memory_order_acquire) == 0; })) {
        std::unique_lock<std::mutex> lk(m_);
        done_.wait(lk, [&] { return pending_.load() == 0; });
    }
    std::lock_guard<std::mutex> lk(m_);
    job_ = nullptr;
    if (mine) std::rethrow_exception(mine);
    if (error_) std::rethrow_exception(error_);
}

} // namespace vk
