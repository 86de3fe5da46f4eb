// File digests of a folder check computed by worker threads that live for
// the one check. The calling thread hands out the files in the order of its
// walk and takes their outcomes in the same order; a file's outcome is what
// FileDigest gives it, on whichever thread it ran.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

#include "manifest/body_object.h"

namespace KvVesk2 {

struct FileDigestOutcome {
    // FileDigest's result and the digest it wrote.
    std::uint32_t result = 0;
    std::uint32_t length = 0;
    std::uint8_t digest[kBodyDigestLength] = {};
};

class DigestWorkers {
  public:
    // Workers for up to `threads` threads, started one per file added until
    // there are that many; fewer when the system refuses more threads, and
    // with none the files are hashed on the calling thread as their
    // outcomes are asked for. `crypto` (may be null) points to the crypto
    // handle and must outlive the workers. Throws std::bad_alloc.
    DigestWorkers(unsigned threads, const std::uint64_t* crypto);
    // Stops the workers (files not yet hashed are dropped) and waits for
    // them; allocations that failed on them count as failed on this thread.
    ~DigestWorkers();
    DigestWorkers(const DigestWorkers&) = delete;
    DigestWorkers& operator=(const DigestWorkers&) = delete;

    // Queues the file at `path`, which must stay unchanged until the
    // workers are stopped; `owned` (may be empty) is a text to keep until
    // then, which `path` may point into. Returns the file's number (0, 1,
    // ... in order). Throws std::bad_alloc.
    std::size_t Add(const char16_t* path, WideText owned = {});
    // Waits for the outcome of file `index`.
    const FileDigestOutcome& Outcome(std::size_t index);

    unsigned WorkerCount() const { return unsigned(workers_.size()); }

  private:
    struct Job {
        const char16_t* path;
        WideText owned;
        FileDigestOutcome outcome;
        bool done = false;
    };
    void StartWorker();
    void Work();
    void Stop();
    static void Hash(Job& job, const std::uint64_t* crypto);

    const std::uint64_t* crypto_;
    unsigned maxWorkers_;
    // Only the calling thread adds to or indexes the jobs; a deque keeps the
    // addresses the workers were handed.
    std::deque<Job> jobs_;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    // Guarded by mutex_: the jobs not yet taken, the stop request, the
    // failed allocations of the workers that have ended.
    std::deque<Job*> pending_;
    bool stop_ = false;
    std::uint64_t workerFailures_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace KvVesk2
