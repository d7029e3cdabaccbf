#include "threads.h"

namespace vk {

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
    const unsigned long gen = generation_;
    for (int i = 0; i < workers; ++i) threads_.emplace_back([this, i, gen] { workerLoop(i + 1, gen); });
}

void ThreadPool::workerLoop(int index, unsigned long seen)
{
    for (;;) {
        const std::function<void(int)> *job;
        {
            std::unique_lock<std::mutex> lk(m_);
            start_.wait(lk, [&] { return quit_ || generation_ != seen; });
            if (quit_) return;
            seen = generation_;
            job = job_;
        }
        std::exception_ptr err;
        try {
            (*job)(index);
        } catch (...) {
            err = std::current_exception();
        }
        std::lock_guard<std::mutex> lk(m_);
        if (err && !error_) error_ = err;
        if (--pending_ == 0) done_.notify_one();
    }
}

void ThreadPool::run(int parts, const std::function<void(int)> &fn)
{
    if (parts <= 1) {
        fn(0);
        return;
    }
    resize(parts - 1);
    {
        std::lock_guard<std::mutex> lk(m_);
        job_ = &fn;
        pending_ = parts - 1;
        error_ = nullptr;
        ++generation_;
    }
    start_.notify_all();
    std::exception_ptr mine;
    try {
        fn(0);
    } catch (...) {
        mine = std::current_exception();
    }
    std::unique_lock<std::mutex> lk(m_);
    done_.wait(lk, [&] { return pending_ == 0; });
    job_ = nullptr;
    if (mine) std::rethrow_exception(mine);
    if (error_) std::rethrow_exception(error_);
}

} // namespace vk
