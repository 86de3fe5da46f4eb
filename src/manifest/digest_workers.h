// SPDX-License-Identifier: Apache-2.0
// File digests of a folder check computed by worker threads that live for
// the one check. The calling thread hands out the files in the order of its
// walk and takes their outcomes in the same order; a file's outcome is what
// SizedFileDigest gives it, on whichever thread it ran.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "manifest/body_object.h"
#include "platform/result.h"

namespace vesk2::manifest {

// A listed file's digest against the manifest's: SizedFileDigest's result and
// whether the digest it wrote is the listed one.
struct DigestCheck {
    vesk2::platform::Result result;
    bool matches = false;
};

// Hashes the file at `path` and compares the digest with `file`'s; a file
// whose size differs from the one `file` declares is not read and does not
// match.
DigestCheck CheckDigest(const char16_t* path, const BodyFile& file, const std::uint64_t* crypto);

class DigestWorkers {
  public:
    // Room for `capacity` files, hashed by up to `threads` workers, started
    // one per file added until there are that many; fewer when the system
    // refuses more threads, and with none the files are hashed on the
    // calling thread as their outcomes are asked for. `crypto` (may be
    // null) points to the crypto handle and must outlive the workers.
    // Throws std::bad_alloc.
    DigestWorkers(unsigned threads, std::size_t capacity, const std::uint64_t* crypto);
    // Stops the workers (files not yet hashed are dropped) and waits for
    // them; allocations that failed on them count as failed on this thread.
    ~DigestWorkers();
    DigestWorkers(const DigestWorkers&) = delete;
    DigestWorkers& operator=(const DigestWorkers&) = delete;

    // Queues the file at `path` against `file`; both must stay unchanged
    // until the workers are stopped, and `owned` (may be empty), which
    // `path` may point into, is kept until then. Puts the file's number
    // (0, 1, ... in order) in *added. At most `capacity` files: the memory
    // result for one more, as for a block that cannot be had.
    platform::Result Add(const char16_t* path, base::WideText owned, const BodyFile& file,
                         std::size_t* added);
    // Waits for the outcome of file `index`.
    DigestCheck Outcome(std::size_t index);
    // The path file `index` is read from.
    const char16_t* Path(std::size_t index) const { return jobs_[index].path; }
    // Wakes sleeping workers for the files queued but not yet handed out
    // (a worker is woken only once several wait).
    void Flush();

  private:
    struct Job {
        const char16_t* path = nullptr;
        const BodyFile* file = nullptr;
        base::WideText owned;
        DigestCheck check;
        std::atomic<bool> done{false};
    };
    void StartWorker();
    void Work();
    // The next queued job for a worker, or null when none is queued.
    Job* Claim();
    // Sleeps until job `index` is done.
    void WaitFor(std::size_t index);
    void Stop();

    const std::uint64_t* crypto_;
    unsigned maxWorkers_;
    // Sized once, so the workers index it while the calling thread fills it.
    std::unique_ptr<Job[]> jobs_;
    std::size_t capacity_;
    // Jobs filled (written by the calling thread) and taken by workers.
    std::atomic<std::size_t> queued_{0};
    std::atomic<std::size_t> claimed_{0};
    // Sleeping: workers without a job, and the calling thread waiting for
    // an outcome; each side wakes the other only when it sleeps.
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    std::atomic<unsigned> idleWorkers_{0};
    // The job the calling thread sleeps for, or none (all ones).
    std::atomic<std::size_t> awaited_{static_cast<std::size_t>(-1)};
    std::atomic<bool> stop_{false};
    // Guarded by mutex_: the failed allocations of workers that have ended.
    std::uint64_t workerFailures_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace vesk2::manifest
