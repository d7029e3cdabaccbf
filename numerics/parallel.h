// Runs the independent outer loop of a direct sum on the global thread pool.
#pragma once

#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

// Parallel runs the outer loops on the global thread pool, Sequential in the
// calling thread. Both give bitwise equal results: every output index is
// computed by the same code, whichever thread runs it.
enum class SumExecution { Parallel, Sequential };

namespace numerics {

// Calls body(begin, end) over consecutive ranges covering [0, count). workPerIndex
// is a rough cost per index: small jobs stay in the calling thread.
template<class Body>
void forEachRange(std::size_t count, double workPerIndex, SumExecution exec, const Body &body)
{
    const int threads = QThread::idealThreadCount();
    if (exec == SumExecution::Sequential || threads < 2 || count < 2
        || static_cast<double>(count) * workPerIndex < 65536.0) {
        body(std::size_t(0), count);
        return;
    }
    // Many small chunks, so that uneven costs (short lags are long sums) balance.
    const std::size_t chunks = std::min<std::size_t>(count, static_cast<std::size_t>(threads) * 16);
    const std::size_t step = (count + chunks - 1) / chunks;
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (std::size_t b = 0; b < count; b += step)
        ranges.emplace_back(b, std::min(count, b + step));
    QtConcurrent::blockingMap(ranges, [&body](const std::pair<std::size_t, std::size_t> &rg) {
        body(rg.first, rg.second);
    });
}

template<class Body>
void forEachIndex(std::size_t count, double workPerIndex, SumExecution exec, const Body &body)
{
    forEachRange(count, workPerIndex, exec, [&body](std::size_t begin, std::size_t end) {
        for (std::size_t i = begin; i < end; ++i)
            body(i);
    });
}

} // namespace numerics
