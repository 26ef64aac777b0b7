// How long a result that fails as it is put in place takes to be taken back
// where the earlier files are copied aside (a file system with neither
// exchanging renames nor hard links: FAT, exFAT): a set of new files over
// earlier files of the same names, whose last file cannot take its name;
// every earlier file before it has been replaced, and comes back from its
// copy, looked at first. The time from that failure to the job's error, the
// earlier files back. Sets of 2,000 files of 1 KB and of 20 files of 50 MB.
// The files go to the system's temporary folder or STOMIRA_BENCH_DIR (an
// exFAT stick mounted through FUSE, say), where copies are what the commit
// keeps anyway; elsewhere they are made to be kept by copies.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "OutputSet.h"
#include "SafeOutput.h"
#include "SetCommit.h"
#include "StmxErrors.h"

namespace {

std::string BenchBase() {
    const char* dir = std::getenv("STOMIRA_BENCH_DIR");
    return dir ? dir : "";
}

void WriteFile(const std::string& name, const std::vector<char>& bytes) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
        throw std::runtime_error("can't write " + name);
    ::fsync(fd);
    ::close(fd);
}

// Args: the files of the set, the bytes of each.
void BM_TakeBackFailedSetOfCopies(benchmark::State& state) {
    const int files = static_cast<int>(state.range(0));
    const std::vector<char> earlier(static_cast<size_t>(state.range(1)), 'e'), renewed(earlier.size(), 'n');
    for (auto _ : state) {
        const TBenchFolder folder("stomira-takeback", BenchBase());
        const auto name = [&](int i) { return folder.path + "e-" + std::to_string(i) + ".dat"; };
        for (int i = 0; i < files; ++i) WriteFile(name(i), earlier);
        const std::string last = name(files - 1);
        std::chrono::steady_clock::time_point failedAt{};
        UseExchangingRenames(false);
        SetCommitStepHook([&](TCommitStep step, const std::string& target) {
            if (step == TCommitStep::Link) return EPERM;  // no links here: copies
            if (step != TCommitStep::RenameIn || target != last) return 0;
            failedAt = std::chrono::steady_clock::now();
            return EIO;
        });
        bool failed = false;
        try {
            AsOneResult([&] {
                for (int i = 0; i < files; ++i) {
                    TSafeOutputFile out(name(i));
                    out.Write(renewed.data(), renewed.size());
                    out.Commit();
                }
            });
        } catch (const StmxError&) {
            failed = true;
        }
        const auto end = std::chrono::steady_clock::now();
        SetCommitStepHook(nullptr);
        UseExchangingRenames(true);
        if (!failed || failedAt == std::chrono::steady_clock::time_point{})
            throw std::runtime_error("the set did not fail as its last file was put in place (no room?)");
        state.SetIterationTime(std::chrono::duration<double>(end - failedAt).count());
    }
    state.counters["files"] = files;
    state.counters["MB_each"] = static_cast<double>(earlier.size()) / (1 << 20);
}
BENCHMARK(BM_TakeBackFailedSetOfCopies)
    ->Args({2000, 1024})
    ->Args({20, 50 << 20})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
