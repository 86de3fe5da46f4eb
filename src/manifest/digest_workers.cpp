// SPDX-License-Identifier: Apache-2.0
#include "manifest/digest_workers.h"

#include <cstring>
#include <system_error>

#include "logging/log_sink.h"
#include "platform/memory.h"
#include "spki/file_digest.h"

namespace vesk2::manifest {
using base::WideText;
using spki::SizedFileDigest;

namespace {

// Files queued before a sleeping worker is woken: a wake-up per file would
// cost the calling thread, which walks the folder meanwhile, a system call
// per file of a folder of small files.
constexpr std::size_t kWakeBatch = 32;
// How far ahead the calling thread waits when a file's outcome is not
// ready: it sleeps until a later file is done, and then finds the files up
// to it mostly done, instead of waking at every file.
constexpr std::size_t kWaitAhead = 256;
constexpr std::size_t kNobody = static_cast<std::size_t>(-1);

}  // namespace

DigestCheck CheckDigest(const char16_t* path, const BodyFile& file, const std::uint64_t* crypto) {
    std::uint8_t digest[kBodyDigestLength];
    std::uint32_t length = sizeof digest;
    DigestCheck check;
    check.result = SizedFileDigest(path, file.size, digest, &length, crypto);
    check.matches = check.result.ok() && length == kBodyDigestLength &&
                    std::memcmp(digest, file.digest, length) == 0;
    return check;
}

DigestWorkers::DigestWorkers(unsigned threads, std::size_t capacity, const std::uint64_t* crypto)
    : crypto_(crypto), maxWorkers_(threads), jobs_(new Job[capacity]), capacity_(capacity) {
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
    vesk2::platform::MemCountFailuresOnThread(workerFailures_);
    workerFailures_ = 0;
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

DigestWorkers::Job* DigestWorkers::Claim() {
    std::size_t next = claimed_.load();
    while (next < queued_.load()) {
        if (claimed_.compare_exchange_weak(next, next + 1)) return &jobs_[next];
    }
    return nullptr;
}

void DigestWorkers::Work() {
    // What a worker might log would reach the caller's sink out of order
    // and on another thread: its lines go to the file log only.
    const vesk2::log::SinkSilence silence;
    const std::uint64_t failures = vesk2::platform::MemFailuresOnThread();
    while (!stop_) {
        Job* job = Claim();
        if (!job) {
            // Sleep until the calling thread queues more; it looks at the
            // count of idle workers after queuing, they at the queue after
            // counting themselves, so no queued job is slept over.
            std::unique_lock<std::mutex> lock(mutex_);
            ++idleWorkers_;
            while (!stop_ && claimed_.load() >= queued_.load()) work_.wait(lock);
            --idleWorkers_;
            continue;
        }
        job->check = CheckDigest(job->path, *job->file, crypto_);
        job->done = true;
        if (awaited_ == std::size_t(job - jobs_.get())) {
            std::lock_guard<std::mutex> lock(mutex_);
            done_.notify_one();
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    workerFailures_ += vesk2::platform::MemFailuresOnThread() - failures;
}

platform::Result DigestWorkers::Add(const char16_t* path, WideText owned, const BodyFile& file,
                                    std::size_t* added) {
    const std::size_t index = queued_.load(std::memory_order_relaxed);
    if (index >= capacity_) return platform::Result::Memory();
    Job& job = jobs_[index];
    job.path = path;
    job.file = &file;
    job.owned = std::move(owned);
    // One more worker for each file until there are as many as allowed.
    if (workers_.size() < maxWorkers_) StartWorker();
    // Without workers the file is hashed when its outcome is asked for.
    queued_ = index + 1;
    if (idleWorkers_ > 0 && index + 1 - claimed_ >= kWakeBatch) {
        std::lock_guard<std::mutex> lock(mutex_);
        work_.notify_one();
    }
    *added = index;
    return platform::kOk;
}

void DigestWorkers::Flush() {
    if (idleWorkers_ > 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        work_.notify_all();
    }
}

void DigestWorkers::WaitFor(std::size_t index) {
    if (jobs_[index].done) return;
    // As for the workers' sleep: the awaited file is named before the last
    // look, and a worker looks at the name after marking its file done.
    std::unique_lock<std::mutex> lock(mutex_);
    awaited_ = index;
    while (!jobs_[index].done) done_.wait(lock);
    awaited_ = kNobody;
}

DigestCheck DigestWorkers::Outcome(std::size_t index) {
    Job& job = jobs_[index];
    if (workers_.empty()) {
        if (!job.done) {
            job.check = CheckDigest(job.path, *job.file, crypto_);
            job.done = true;
        }
        return job.check;
    }
    if (!job.done) {
        Flush();
        const std::size_t last = queued_ - 1;
        WaitFor(index + kWaitAhead < last ? index + kWaitAhead : last);
        WaitFor(index);
    }
    return job.check;
}

}  // namespace vesk2::manifest
