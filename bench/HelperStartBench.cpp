// Starting the web view's helper from a host that holds a lot of memory, as a DAW does: how long
// the starting thread (the host's message thread) waits for the start, and how long the host then
// takes to write once to each page of its memory, as its audio thread goes on writing its own.
// A start that copied the host (fork) grew with the host's size and left each page to fault at
// its next write.

#include "editor/webview/HelperProcess.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kHostBytes = size_t { 1 } << 30;

void HelperStartInAHostHolding1GiB (benchmark::State& state)
{
    static std::vector<unsigned char> hostMemory (kHostBytes, 1);
    const size_t pageSize = (size_t) sysconf (_SC_PAGESIZE);
    double rewriteSeconds = 0.0;

    for (auto _ : state)
    {
        int error = 0;
        const auto started = std::chrono::steady_clock::now();
        auto helper = HelperProcess::start ({ nullptr, 0, "/bin/true" }, { "true" }, {}, error);
        const auto returned = std::chrono::steady_clock::now();
        if (! helper.has_value())
        {
            state.SkipWithError (std::strerror (error));
            break;
        }
        for (size_t offset = 0; offset < hostMemory.size(); offset += pageSize)
            ++hostMemory[offset];
        rewriteSeconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - returned).count();
        state.SetIterationTime (std::chrono::duration<double> (returned - started).count());
        helper->waitForExit (-1);
    }
    state.counters["rewrite_ms"] = benchmark::Counter (1000.0 * rewriteSeconds / (double) state.iterations());
}
} // namespace

BENCHMARK (HelperStartInAHostHolding1GiB)->Iterations (10)->UseManualTime()->Unit (benchmark::kMillisecond);
