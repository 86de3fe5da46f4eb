#include "manifest/digest_workers.h"

#include <system_error>

#include "platform/memory.h"
#include "spki/file_digest.h"

namespace KvVesk2 {

DigestWorkers::DigestWorkers(unsigned threads, const std::uint64_t* crypto)
    : crypto_(crypto), maxWorkers_(threads) {
    workers_.reserve(threads);
}

DigestWorkers::~DigestWorkers() {
    Stop();
}

void DigestWorkers::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stop_ = true;
    }
    work_.notify_all();
    for (std::thread& worker : workers_) worker.join();
    workers_.clear();
    vesk2::MemCountFailuresOnThread(workerFailures_);
    workerFailures_ = 0;
}

void DigestWorkers::Hash(Job& job, const std::uint64_t* crypto) {
    job.outcome.length = sizeof job.outcome.digest;
    job.outcome.result = FileDigest(job.path, job.outcome.digest, &job.outcome.length, crypto);
}

void DigestWorkers::Work() {
    const std::uint64_t failures = vesk2::MemFailuresOnThread();
    for (;;) {
        Job* job = nullptr;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            work_.wait(lock, [this] { return stop_ || !pending_.empty(); });
            if (stop_) break;
            job = pending_.front();
            pending_.pop_front();
        }
        Hash(*job, crypto_);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            job->done = true;
        }
        done_.notify_one();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    workerFailures_ += vesk2::MemFailuresOnThread() - failures;
}

void DigestWorkers::StartWorker() {
    try {
        workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
        // The system gives no more threads: the check goes on with those it
        // has, or on the calling thread alone.
        maxWorkers_ = unsigned(workers_.size());
    }
}

std::size_t DigestWorkers::Add(const char16_t* path, WideText owned) {
    jobs_.push_back(Job{path, std::move(owned), {}, false});
    Job* job = &jobs_.back();
    // One more worker for each file until there are as many as allowed.
    if (workers_.size() < maxWorkers_) StartWorker();
    // Without workers the file is hashed when its outcome is asked for.
    if (workers_.empty()) return jobs_.size() - 1;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(job);
    }
    work_.notify_one();
    return jobs_.size() - 1;
}

const FileDigestOutcome& DigestWorkers::Outcome(std::size_t index) {
    Job& job = jobs_[index];
    if (workers_.empty()) {
        if (!job.done) {
            Hash(job, crypto_);
            job.done = true;
        }
        return job.outcome;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    done_.wait(lock, [&job] { return job.done; });
    return job.outcome;
}

}  // namespace KvVesk2
