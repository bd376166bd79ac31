// Linked into every benchmark program, which has no main() of its own: the engine starts as
// the player starts it, once, before any benchmark (the heap policy ahead of the programs'
// own static set-up, then the memory manager's default allocators on the main thread and the
// init callbacks); then each benchmark and its reference run their
// repetitions interleaved in a random order, and the medians are what the summary reads.
#include <benchmark/benchmark.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Host/HostMemoryPolicy.h"
#include "Runtime/Core/Memory/MemoryManager.h"
#include "Runtime/Core/Startup/InitCleanupRegistry.h"
#include "Runtime/Core/Threads/Thread.h"

namespace
{
// The distribution builds its benchmark library without NDEBUG, and the library then warns
// about its own build ahead of every run. That build only touches the library's bookkeeping
// between timed loops, not the code under test, so one line says that instead.
class BannerFilteringReporter : public benchmark::BenchmarkReporter
{
public:
    explicit BannerFilteringReporter(benchmark::BenchmarkReporter* inner) : m_Inner(inner) {}

    bool ReportContext(const Context& context) override
    {
        std::ostringstream err;
        m_Inner->SetOutputStream(&GetOutputStream());
        m_Inner->SetErrorStream(&err);
        const bool ok = m_Inner->ReportContext(context);
        m_Inner->SetErrorStream(&GetErrorStream());
        std::istringstream lines(err.str());
        for (std::string line; std::getline(lines, line);)
        {
            if (line.find("Library was built as DEBUG") != std::string::npos)
                line = "note: the distribution's benchmark library is a debug build; only its bookkeeping "
                       "between timed loops is affected";
            GetErrorStream() << line << '\n';
        }
        return ok;
    }
    void ReportRuns(const std::vector<Run>& runs) override { m_Inner->ReportRuns(runs); }
    void Finalize() override { m_Inner->Finalize(); }

private:
    std::unique_ptr<benchmark::BenchmarkReporter> m_Inner;
};

__attribute__((constructor(101))) void StartLikeThePlayer()
{
    ApplyHostMemoryPolicy();
}
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMainThread();
    GetMemoryManager().AttachThread(0);
    ExecuteInitCallbacks();

    // Defaults go first so that the same flags on the command line override them.
    static char repetitions[] = "--benchmark_repetitions=5";
    static char interleaving[] = "--benchmark_enable_random_interleaving=true";
    static char aggregates[] = "--benchmark_report_aggregates_only=true";
    std::vector<char*> args{argv[0], repetitions, interleaving, aggregates};
    for (int i = 1; i < argc; i++)
        args.push_back(argv[i]);
    args.push_back(nullptr);
    int count = int(args.size()) - 1;
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data()))
        return 1;
    BannerFilteringReporter reporter(benchmark::CreateDefaultDisplayReporter());
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // No cleanup pass: shared fixtures are function statics that are destroyed after main
    // and still use what the init callbacks made.
    return 0;
}
