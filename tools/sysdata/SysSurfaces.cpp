/*
 * Produces, writes and summarises the system folder's surfaces. MakeSurfaces builds both
 * hemisphere solids on the calling thread, then hands the scalp and each hemisphere's preparation
 * to TTaskRunner. Each preparation queues its Colin and Average surface tasks once it is done.
 * Only after Run returns are the voxel links computed from the normal surfaces. WriteSurfaceFiles
 * writes the files in the order of SurfaceFileNames, and PrintSurfaceSummary reports counts,
 * percentiles and the stage times recorded by MakeSurfaces.
 */
#include "SysSurfaces.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace {

// Runs queued tasks on a fixed number of threads; a task may queue more.
// The first exception is rethrown by Run once every running task is done
// (tasks not started by then are dropped).
class TTaskRunner {
public:
    // At least one thread is used, even for a zero or negative count.
    explicit TTaskRunner(int threads) : threads_(std::max(1, threads)) {}
    void Add(std::function<void()> task) {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(task));
        // Wakes one idle worker. A task queued from inside a running task is still picked up,
        // because a non-zero running_ keeps the workers from leaving.
        wake_.notify_one();
    }
    void Run() {
        std::vector<std::thread> pool;
        // The first tasks must be queued before Run. Each worker leaves once the queue is empty
        // and no task is running.
        for (int t = 0; t < threads_; ++t) pool.emplace_back([this] { Work(); });
        for (auto& th : pool) th.join();
        if (error_) std::rethrow_exception(error_);
    }

private:
    void Work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            // A worker sleeps until there is work or nothing is running. An empty queue with
            // running_ at 0 means no task can add more, so the worker is done.
            wake_.wait(lock, [this] { return !queue_.empty() || running_ == 0; });
            // After an error, the queued tasks are dropped. Workers keep waiting for the running
            // tasks to finish, and the last one to leave notifies the rest so they leave too.
            if (queue_.empty() || error_) {
                queue_.clear();
                if (running_ == 0) {
                    wake_.notify_all();
                    return;
                }
                continue;
            }
            auto task = std::move(queue_.front());
            queue_.pop_front();
            ++running_;
            // The lock is released during the task so other workers can run and the task itself
            // can call Add.
            lock.unlock();
            try {
                task();
            } catch (...) {
                // Only the first exception is kept; later ones are dropped.
                std::lock_guard guard(mutex_);
                if (!error_) error_ = std::current_exception();
            }
            lock.lock();
            // Notifying all workers after each task lets a sleeping worker see running_ reach 0.
            --running_;
            wake_.notify_all();
        }
    }

    int threads_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> queue_;
    int running_ = 0;
    std::exception_ptr error_;
};

double SecondsSince(std::chrono::steady_clock::time_point t0) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

const char* const Side[2] = {"Left", "Right"};
const char* const Style[3] = {"Normal", "Inflated", "VeryInflated"};

}  // namespace

TSurfaceSet MakeSurfaces(const TSurfaceInputs& in, const TSurfaceSettings& settings, int threads) {
    TSurfaceSet s;
    // The enumerators index both seconds and names, and Stages is their count.
    enum { Solids, Prep0, Prep1, Colin0, Colin1, Average0, Average1, Scalp, Links, Stages };
    const char* names[Stages] = {"hemisphere solids",     "left solid and hull",  "right solid and hull",
                                 "Colin left surfaces",   "Colin right surfaces", "average left surfaces",
                                 "average right surfaces", "scalp",               "links"};
    // Each task writes only its own entries, so no lock guards this array.
    double seconds[Stages] = {};

    auto t0 = std::chrono::steady_clock::now();
    const TCortexInputs cortex{in.Grid, &in.T1, &in.Bet, &in.Aal, in.CsfLevel, in.GreyLevel};
    std::array<TMask, 2> solids = HemisphereSolids(cortex, threads);
    seconds[Solids] = SecondsSince(t0);

    THemisphereSolid prepared[2];
    TTaskRunner runner(threads);
    // The scalp first: it is one long task, the hemispheres split in three.
    runner.Add([&] {
        const auto t = std::chrono::steady_clock::now();
        s.Scalp = MakeScalp({in.Grid, &in.T1, in.Electrodes, in.SphereCentre, settings.LoopSteps});
        seconds[Scalp] = SecondsSince(t);
    });
    for (int h = 0; h < 2; ++h)
        runner.Add([&, h] {
            const auto t = std::chrono::steady_clock::now();
            prepared[h] = PrepareHemisphere(solids[h], in.Grid);
            // Frees the solid once its hemisphere is prepared; nothing reads it afterwards.
            TMask().swap(solids[h]);
            seconds[Prep0 + h] = SecondsSince(t);
            // Queued from inside the task, so both surface sets start only after prepared[h] is
            // complete. The two tasks may then read it at the same time.
            runner.Add([&, h] {
                const auto t = std::chrono::steady_clock::now();
                s.Colin.Hemisphere[h] = MakeHemisphereSurfaces(prepared[h], settings.Colin, h == 0);
                seconds[Colin0 + h] = SecondsSince(t);
            });
            runner.Add([&, h] {
                const auto t = std::chrono::steady_clock::now();
                s.Average.Hemisphere[h] = MakeHemisphereSurfaces(prepared[h], settings.Average, h == 0);
                seconds[Average0 + h] = SecondsSince(t);
            });
        });
    runner.Run();

    t0 = std::chrono::steady_clock::now();
    for (TBrainSurfaces* b : {&s.Colin, &s.Average}) {
        for (int h = 0; h < 2; ++h) {
            // The left hemisphere's links come first, then the right's, in one list per brain.
            // CountUnlinked judges that list against every voxel.
            const auto links = LinkVoxels(b->Hemisphere[h].Normal.V, in.Voxels, h == 0);
            b->Links.insert(b->Links.end(), links.begin(), links.end());
        }
        b->Unlinked = CountUnlinked(b->Links, in.Voxels.size());
    }
    seconds[Links] = SecondsSince(t0);
    for (int i = 0; i < Stages; ++i) s.StageSeconds.emplace_back(names[i], seconds[i]);
    return s;
}

const std::vector<std::string>& SurfaceFileNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (const char* brain : {"Colin", "Average"}) {
            for (const char* side : Side) {
                // Gives names such as LeftColinNormal.asc. Each brain has 9 names, which makes 21
                // in all with the three scalp files.
                for (const char* style : Style) n.push_back(std::string(side) + brain + style + ".asc");
                n.push_back(std::string(side) + brain + "SulcalDepth.asc");
            }
            n.push_back(std::string("InterpolTmx2") + brain + "Cortex.bin");
        }
        for (const char* f : {"NewSkinT.asc", "NewFlatSkinT.asc", "ScalpCurv.txt"}) n.push_back(f);
        return n;
    }();
    return names;
}

void WriteSurfaceFiles(const std::string& sysDir, const TSurfaceSet& s) {
    const std::pair<const char*, const TBrainSurfaces*> brains[] = {{"Colin", &s.Colin}, {"Average", &s.Average}};
    for (const auto& [brain, b] : brains) {
        const std::string who = std::string(brain) == "Colin" ? "Colin brain" : "Average brain (the Colin brain smoothed)";
        for (int h = 0; h < 2; ++h) {
            const THemisphereSurfaces& hs = b->Hemisphere[h];
            const TMesh* meshes[3] = {&hs.Normal, &hs.Inflated, &hs.VeryInflated};
            const char* style[3] = {"normal", "inflated", "very inflated"};
            for (int k = 0; k < 3; ++k)
                WriteMeshFile(sysDir + Side[h] + brain + Style[k] + ".asc",
                              who + ", " + (h ? "right" : "left") + " hemisphere, " + style[k] + " surface (MNI mm)",
                              *meshes[k]);
            WriteShadingFile(sysDir + Side[h] + brain + "SulcalDepth.asc", hs.Depth);
        }
        WriteLinkFile(sysDir + "InterpolTmx2" + brain + "Cortex.bin", b->Links);
    }
    // The viewers add 1 mm to every x of the two scalp files.
    WriteMeshFile(sysDir + "NewSkinT.asc", "Colin27 scalp (MNI mm, x less 1 mm)", s.Scalp.Scalp, -1);
    WriteMeshFile(sysDir + "NewFlatSkinT.asc", "Flat scalp map (mm, x right, y anterior, x less 1 mm)", s.Scalp.Flat, -1);
    WriteShadingFile(sysDir + "ScalpCurv.txt", s.Scalp.Curvature);
}

namespace {

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // Nearest rank: with 21 values and p = 0.05, the index is 0.05 · 20 + 0.5 = 1.5, truncated to
    // 1. p = 1 gives the largest value, and an empty list gives 0.
    return v[static_cast<size_t>(p * (v.size() - 1) + 0.5)];
}

}  // namespace

void PrintSurfaceSummary(std::FILE* out, const TSurfaceSet& s) {
    const std::pair<const char*, const TBrainSurfaces*> brains[] = {{"Colin", &s.Colin}, {"average", &s.Average}};
    for (const auto& [brain, b] : brains) {
        for (int h = 0; h < 2; ++h) {
            const THemisphereSurfaces& hs = b->Hemisphere[h];
            std::fprintf(out,
                         "  %s %s cortex: %zu vertices, %zu faces, genus %d (isosurface %d vertices); depth mm "
                         "p5/p50/p95 %.1f/%.1f/%.1f, max %.1f; inflated scale %.3f, very inflated %.3f\n",
                         brain, h ? "right" : "left", hs.Normal.V.size(), hs.Normal.F.size(), hs.Topology.Genus,
                         hs.SurfaceVertices, Percentile(hs.Depth, 0.05), Percentile(hs.Depth, 0.5),
                         Percentile(hs.Depth, 0.95), Percentile(hs.Depth, 1), hs.InflatedScale, hs.VeryInflatedScale);
        }
        std::fprintf(out, "  %s links: %zu records, unlinked voxels %d\n", brain, b->Links.size(), b->Unlinked);
    }
    const TScalpResult& sc = s.Scalp;
    std::vector<double> k(sc.Curvature);
    std::fprintf(out,
                 "  scalp: T1 > %d, thetamax %.0f degrees, %zu vertices, %zu faces; curvature 1/mm p5/p50/p95 "
                 "%.4f/%.4f/%.4f; electrodes to scalp mm median %.2f, largest %.2f\n",
                 sc.Threshold, sc.ThetaMax, sc.Scalp.V.size(), sc.Scalp.F.size(), Percentile(k, 0.05),
                 Percentile(k, 0.5), Percentile(k, 0.95), Percentile(sc.ElectrodeDistance, 0.5),
                 Percentile(sc.ElectrodeDistance, 1));
    std::fprintf(out, "  surface stages (s):");
    // The stages appear in MakeSurfaces' order, each with its seconds.
    for (const auto& [name, sec] : s.StageSeconds) std::fprintf(out, " %s %.1f;", name.c_str(), sec);
    std::fprintf(out, "\n");
}
