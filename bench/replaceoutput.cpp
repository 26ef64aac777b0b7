// How long the job's thread waits when an output replaces a large earlier
// file of its name, and when a large unfinished output is removed (a Stop):
// the commit and the discard against a plain rename over, and a plain
// removal of, a file of the same size, in the same run. The file system
// frees a file's blocks when it goes, seconds for several gigabytes; the
// outputs leave that to a thread of their own.
// And how long the job's thread goes without events when a large output
// whose data is not yet on the disk replaces an earlier file, and when a set
// of thousands of small files (per-epoch cross-spectra) replaces an earlier
// set: every file that replaces another is written out to the disk first.
// A set of new files is written out as well, before the job says it is
// finished; past the descriptors it may hold open, its files are written
// out together as they are complete.
// STOMIRA_BENCH_REPLACE_GB sets the size (default 2), STOMIRA_BENCH_SET_FILES
// the files of the set (default 5,000); the files go to the system's
// temporary folder or STOMIRA_BENCH_DIR.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <thread>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchFolder.h"
#include "CommitWaits.h"
#include "EventGaps.h"
#include "OutputSet.h"
#include "PendingFiles.h"
#include "SafeOutput.h"

namespace {

int64_t Bytes() {
    const char* gb = std::getenv("STOMIRA_BENCH_REPLACE_GB");
    return static_cast<int64_t>((gb ? std::atof(gb) : 2.0) * (int64_t(1) << 30));
}

std::string BenchBase() {
    const char* dir = std::getenv("STOMIRA_BENCH_DIR");
    return dir ? dir : "";
}

// A file of `bytes` written and on the disk (its blocks allocated).
void WriteLargeFile(const std::string& name, int64_t bytes) {
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("can't write " + name);
    const std::vector<char> block(size_t(16) << 20, 'x');
    for (int64_t at = 0; at < bytes; at += static_cast<int64_t>(block.size()))
        if (::write(fd, block.data(), block.size()) != static_cast<ssize_t>(block.size()))
            throw std::runtime_error("can't write " + name);
    ::fsync(fd);
    ::close(fd);
}

double SecondsOf(const std::function<void()>& f) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Waits until the folder's file system has `free` bytes again (the room of
// the files freed by the closing thread), so that runs do not overlap.
void WaitForRoom(const std::string& folder, uint64_t free) {
    for (int i = 0; i < 600; ++i) {
        std::error_code ec;
        if (std::filesystem::space(folder, ec).available + (uint64_t(64) << 20) >= free) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

void BM_ReplaceLargeOutput(benchmark::State& state) {
    const TBenchFolder folder("stomira-replace", BenchBase());
    const std::string target = folder.path + "image.stmx";
    const int64_t bytes = Bytes();
    const uint64_t free = std::filesystem::space(folder.path).available;
    double commit = 0, rename = 0, discard = 0, removal = 0;
    for (auto _ : state) {
        // A plain rename over the earlier file frees it there and then.
        WriteLargeFile(target, bytes);
        WriteLargeFile(target + ".new", 1);
        rename = SecondsOf([&] { ::rename((target + ".new").c_str(), target.c_str()); });
        WaitForRoom(folder.path, free);
        // The output's commit over it.
        WriteLargeFile(target, bytes);
        {
            TSafeOutputFile out(target);
            out.Write("x", 1);
            commit = SecondsOf([&] { out.Commit(); });
        }
        WaitForRoom(folder.path, free);
        // A large unfinished output removed, against a plain removal.
        WriteLargeFile(target, bytes);
        removal = SecondsOf([&] { ::unlink(target.c_str()); });
        WaitForRoom(folder.path, free);
        {
            TSafeOutputFile out(folder.path + "stopped.stmx");
            const std::vector<char> block(size_t(16) << 20, 'x');
            for (int64_t at = 0; at < bytes; at += static_cast<int64_t>(block.size())) out.Write(block.data(), block.size());
            ::sync();
            discard = SecondsOf([&] { out.Discard(); });
        }
        WaitForRoom(folder.path, free);
    }
    state.counters["GB"] = static_cast<double>(bytes) / (int64_t(1) << 30);
    state.counters["commit_s"] = commit;
    state.counters["plain_rename_s"] = rename;
    state.counters["discard_s"] = discard;
    state.counters["plain_unlink_s"] = removal;
}
BENCHMARK(BM_ReplaceLargeOutput)->Iterations(1)->Unit(benchmark::kSecond);

// A large output, its data not yet on the disk, committed over an earlier
// file: the rename would write that data out first on the calling thread.
// Without an events scope (a headless run) the commit renames at once, as
// every commit did before: its time is how long a job's window would stand
// still. With the job's events scope the data is written out on a thread of
// its own first: the longest stretch without events during the commit, and
// the commit's whole time.
void BM_CommitLargeOutputOverEarlierFile(benchmark::State& state) {
    const TBenchFolder folder("stomira-replace", BenchBase());
    const std::string target = folder.path + "image.txt";
    const int64_t bytes = Bytes();
    const uint64_t free = std::filesystem::space(folder.path).available;
    const std::vector<char> block(size_t(16) << 20, 'x');
    double unscoped = 0, scoped = 0, longestGapMs = 0;
    auto writeOutput = [&](TSafeOutputFile& out) {
        for (int64_t at = 0; at < bytes; at += static_cast<int64_t>(block.size())) out.Write(block.data(), block.size());
    };
    for (auto _ : state) {
        WriteLargeFile(target, bytes);
        {
            TSafeOutputFile out(target);
            writeOutput(out);
            unscoped = SecondsOf([&] { out.Commit(); });
        }
        ::sync();
        WaitForRoom(folder.path, free - static_cast<uint64_t>(bytes));
        {
            TSafeOutputFile out(target);
            writeOutput(out);
            TEventGaps gaps;
            longestGapMs = gaps.LongestMs([&](TProgress& progress) {
                const TEventsScope events(progress);
                scoped = SecondsOf([&] { out.Commit(); });
            });
        }
        ::sync();
        ::unlink(target.c_str());
        WaitForRoom(folder.path, free);
    }
    state.counters["GB"] = static_cast<double>(bytes) / (int64_t(1) << 30);
    state.counters["unscoped_commit_s"] = unscoped;
    state.counters["scoped_longest_gap_ms"] = longestGapMs;
    state.counters["scoped_commit_s"] = scoped;
}
BENCHMARK(BM_CommitLargeOutputOverEarlierFile)->Iterations(1)->Unit(benchmark::kSecond);

int SetFiles() {
    const char* n = std::getenv("STOMIRA_BENCH_SET_FILES");
    return n ? std::atoi(n) : 5000;
}

// A set of small files (16 KB each, the cross-spectra of one epoch) over an
// earlier set of the same names, their data not yet on the disk: the set's
// commit, headless and with the job's events scope, and the longest stretch
// without events in the latter.
void BM_CommitSetOverEarlierSet(benchmark::State& state) {
    const TBenchFolder folder("stomira-replaceset", BenchBase());
    const int files = SetFiles();
    const std::vector<char> bytes(16 << 10, 'c');
    auto name = [&](int i) { return folder.path + "e-" + std::to_string(i) + ".crss"; };
    for (int i = 0; i < files; ++i) {
        const int fd = ::open(name(i).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
            throw std::runtime_error("can't write " + name(i));
        ::close(fd);
    }
    ::sync();
    auto writeSet = [&] {
        for (int i = 0; i < files; ++i) {
            TSafeOutputFile out(name(i));
            out.Write(bytes.data(), bytes.size());
            out.Commit();
        }
    };
    double unscoped = 0, scoped = 0, longestGapMs = 0;
    for (auto _ : state) {
        {
            TOutputSet set;
            writeSet();
            unscoped = SecondsOf([&] { set.Commit(); });
        }
        ::sync();
        {
            TOutputSet set;
            writeSet();
            TEventGaps gaps;
            longestGapMs = gaps.LongestMs([&](TProgress& progress) {
                const TEventsScope events(progress);
                scoped = SecondsOf([&] { set.Commit(); });
            });
        }
        ::sync();
    }
    state.counters["files"] = files;
    state.counters["unscoped_commit_s"] = unscoped;
    state.counters["scoped_commit_s"] = scoped;
    state.counters["scoped_longest_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_CommitSetOverEarlierSet)->Iterations(1)->Unit(benchmark::kSecond);

// A process that writes `gigabytes` into the folder without waiting for the
// disk, as another program would beside the job (a recording being copied
// there); it runs until stopped, or to its end.
class TOtherWriter {
public:
    TOtherWriter(const std::string& folder, double gigabytes) : file_(folder + "other-program.dat") {
        pid_ = ::fork();
        if (pid_ != 0) return;
        const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        const std::vector<char> block(size_t(1) << 20, 'o');
        for (int64_t mb = 0; fd >= 0 && mb < static_cast<int64_t>(gigabytes * 1024); ++mb)
            if (::write(fd, block.data(), block.size()) <= 0) break;
        ::_exit(0);
    }
    ~TOtherWriter() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
        ::unlink(file_.c_str());
        ::sync();
    }
    TOtherWriter(const TOtherWriter&) = delete;
    TOtherWriter& operator=(const TOtherWriter&) = delete;

private:
    std::string file_;
    pid_t pid_ = -1;
};

// How a set of small new files is written out before it replaces earlier
// ones: 0 one syncfs of their file system, then each file's fdatasync (the
// system reports a write-out error to one caller of syncfs only); 1
// fdatasync of each on 4 workers; 2 the same on 8 workers, the writing of
// every file started first (what the commit does, CommitWaits.cpp).
double WriteOutSeconds(const std::vector<std::string>& names, const std::string& folder, int way) {
    const auto each = [&](int workers) {
        std::atomic<size_t> next{0};
        std::vector<std::thread> threads;
        for (int w = 0; w < workers; ++w)
            threads.emplace_back([&] {
                for (size_t i; (i = next++) < names.size();) {
                    const int fd = ::open(names[i].c_str(), O_RDONLY | O_CLOEXEC);
                    ::fdatasync(fd);
                    ::close(fd);
                }
            });
        for (std::thread& t : threads) t.join();
    };
    return SecondsOf([&] {
        if (way == 0) {
            const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
            ::syncfs(fd);
            ::close(fd);
            each(1);
        } else if (way == 1) {
            each(4);
        } else {
            for (const std::string& name : names) {
                const int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
                ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
                ::close(fd);
            }
            each(8);
        }
    });
}

// The ways to write out new files before they replace earlier ones, for a
// set of 13 small files (a statistics run's results) and one of thousands
// (per-epoch cross-spectra, STOMIRA_BENCH_SET_FILES), alone and while
// another process writes several gigabytes into the same file system
// (STOMIRA_BENCH_OTHER_GB, default 6): a sync of the whole file system
// waits for the other program's data too. Args: the way, the files (0: the
// many), the other writer (0 or 1).
void BM_WriteOutNewFiles(benchmark::State& state) {
    const TBenchFolder folder("stomira-writeout", BenchBase());
    const int way = static_cast<int>(state.range(0));
    const int files = state.range(1) > 0 ? static_cast<int>(state.range(1)) : SetFiles();
    const char* other = std::getenv("STOMIRA_BENCH_OTHER_GB");
    const double otherGB = state.range(2) ? (other ? std::atof(other) : 6.0) : 0.0;
    const std::vector<char> bytes(16 << 10, 'c');
    std::vector<std::string> names;
    for (int i = 0; i < files; ++i) names.push_back(folder.path + "e-" + std::to_string(i) + ".crss");
    double seconds = 0;
    for (auto _ : state) {
        ::sync();
        std::optional<TOtherWriter> writer;
        if (otherGB > 0) {
            writer.emplace(folder.path, otherGB);
            std::this_thread::sleep_for(std::chrono::seconds(2));  // its data piles up
        }
        for (const std::string& name : names) {
            const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                throw std::runtime_error("can't write " + name);
            ::close(fd);
        }
        seconds = WriteOutSeconds(names, folder.path, way);
    }
    state.counters["files"] = files;
    state.counters["other_GB"] = otherGB;
    state.counters["write_out_s"] = seconds;
}
BENCHMARK(BM_WriteOutNewFiles)
    ->ArgsProduct({{0, 1, 2}, {13, 0}, {0, 1}})
    ->ArgNames({"way", "files", "other"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A set of new files (16 KB each) committed into an empty folder with the
// job's events scope: every file is written out through the descriptor that
// wrote it before it takes its name, and the folder after, as the set
// replacing earlier files is. Alone and while another process writes
// several gigabytes into the same file system (STOMIRA_BENCH_OTHER_GB,
// default 6); beside it, the same files written and renamed without a
// write-out, as new names were committed before. Args: the files, the
// other writer (0 or 1).
void BM_CommitNewFiles(benchmark::State& state) {
    const TBenchFolder folder("stomira-newset", BenchBase());
    const int files = static_cast<int>(state.range(0));
    const char* other = std::getenv("STOMIRA_BENCH_OTHER_GB");
    const double otherGB = state.range(1) ? (other ? std::atof(other) : 6.0) : 0.0;
    const std::vector<char> bytes(16 << 10, 'c');
    double committed = 0, renamed = 0, longestGapMs = 0;
    for (auto _ : state) {
        for (const char* sub : {"plain/", "set/"}) std::filesystem::create_directories(folder.path + sub);
        ::sync();
        std::optional<TOtherWriter> writer;
        if (otherGB > 0) {
            writer.emplace(folder.path, otherGB);
            std::this_thread::sleep_for(std::chrono::seconds(2));  // its data piles up
        }
        renamed = SecondsOf([&] {
            for (int i = 0; i < files; ++i) {
                const std::string name = folder.path + "plain/e-" + std::to_string(i) + ".crss";
                const int fd = ::open((name + ".part").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
                if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
                    throw std::runtime_error("can't write " + name);
                ::close(fd);
                ::rename((name + ".part").c_str(), name.c_str());
            }
        });
        {
            TOutputSet set;
            for (int i = 0; i < files; ++i) {
                TSafeOutputFile out(folder.path + "set/e-" + std::to_string(i) + ".crss");
                out.Write(bytes.data(), bytes.size());
                out.Commit();
            }
            TEventGaps gaps;
            longestGapMs = gaps.LongestMs([&](TProgress& progress) {
                const TEventsScope events(progress);
                committed = SecondsOf([&] { set.Commit(); });
            });
        }
        writer.reset();
        for (const char* sub : {"plain/", "set/"}) std::filesystem::remove_all(folder.path + sub);
    }
    state.counters["files"] = files;
    state.counters["other_GB"] = otherGB;
    state.counters["commit_s"] = committed;
    state.counters["commit_longest_gap_ms"] = longestGapMs;
    state.counters["plain_write_rename_s"] = renamed;
}
BENCHMARK(BM_CommitNewFiles)
    ->ArgsProduct({{13, 1000, 5000}, {0, 1}})
    ->ArgNames({"files", "other"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// Writes a set of `files` new files (16 KB each) into the folder's "set/"
// as one result, with the job's events scope: the job's seconds (of them,
// those of the outputs before the set's commit) and its longest stretch
// without events.
void WriteSetJob(const TBenchFolder& folder, int files, double& seconds, double& outputSeconds,
                 double& longestGapMs) {
    const std::vector<char> bytes(16 << 10, 'c');
    std::filesystem::create_directories(folder.path + "set/");
    ::sync();
    TEventGaps gaps;
    longestGapMs = gaps.LongestMs([&](TProgress& progress) {
        const TEventsScope events(progress);
        seconds = SecondsOf([&] {
            AsOneResult([&] {
                outputSeconds = SecondsOf([&] {
                    for (int i = 0; i < files; ++i) {
                        TSafeOutputFile out(folder.path + "set/e-" + std::to_string(i) + ".crss");
                        out.Write(bytes.data(), bytes.size());
                        out.Commit();
                    }
                });
            });
        });
    });
    std::filesystem::remove_all(folder.path + "set/");
}

// A set of new files (16 KB each) written and committed into an empty folder
// with the job's events scope, the whole job timed: the descriptors the table
// may hold as the open-file limit of 1,024 or of 64 leaves them (384, none)
// or as many as the set has files. Past what may be held, the set's complete
// outputs are written out together and closed; where none may be, each is
// written out as it is complete. Args: the files, the descriptors that may be
// held (-1: all).
void BM_WriteSetPastHeldFiles(benchmark::State& state) {
    const TBenchFolder folder("stomira-heldset", BenchBase());
    const int files = static_cast<int>(state.range(0));
    const int mostHeld = static_cast<int>(state.range(1));
    double seconds = 0, outputSeconds = 0, longestGapMs = 0;
    for (auto _ : state) {
        SetMostHeldFiles(mostHeld < 0 ? files + 1 : mostHeld);
        WriteSetJob(folder, files, seconds, outputSeconds, longestGapMs);
        SetMostHeldFiles(-1);
    }
    state.counters["files"] = files;
    state.counters["most_held"] = mostHeld;
    state.counters["job_s"] = seconds;
    state.counters["longest_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_WriteSetPastHeldFiles)
    ->ArgsProduct({{5000}, {-1, 384, 0}})
    ->ArgNames({"files", "held"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

// A set where no descriptor may be held (an open-file limit that leaves
// none), as above: each output is written out alone as it is complete, and
// looks at the set's other files only when they hold descriptors, so that a
// set of 20,000 takes no more per output than one of 5,000. With disk 0 the
// write-outs return at once (the data stays in memory): what is timed is the
// outputs' own work, which the waits of a slow disk would hide. Args: the
// files, whether the disk writes them out.
void BM_WriteSetNoneHeld(benchmark::State& state) {
    const TBenchFolder folder("stomira-noneheld", BenchBase());
    const int files = static_cast<int>(state.range(0));
    const bool disk = state.range(1) != 0;
    double seconds = 0, outputSeconds = 0, longestGapMs = 0;
    for (auto _ : state) {
        SetMostHeldFiles(0);
        if (!disk)
            SetWriteOutCalls({[](int, off_t, off_t, unsigned) { return 0; }, [](int) { return 0; },
                              [](int) { return 0; }});
        WriteSetJob(folder, files, seconds, outputSeconds, longestGapMs);
        SetWriteOutCalls(SystemWriteOutCalls());
        SetMostHeldFiles(-1);
    }
    state.counters["files"] = files;
    state.counters["job_s"] = seconds;
    state.counters["ms_per_output"] = outputSeconds * 1000 / files;  // before the set's commit
    state.counters["commit_s"] = seconds - outputSeconds;
    state.counters["longest_gap_ms"] = longestGapMs;
}
BENCHMARK(BM_WriteSetNoneHeld)
    ->ArgsProduct({{5000, 20000}, {0, 1}})
    ->ArgNames({"files", "disk"})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
