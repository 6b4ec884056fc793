/*
 * Runs a work function on frames across threads while a fixed set of buffers circulates: Acquire
 * takes a free one, Submit queues it, a worker in Run processes it and Done gives it back. One
 * mutex guards the queue, the free list and the failure mark. Finish lets the queue drain, joins
 * the threads and turns the lowest failed index into a count.
 */
#include "EncoderPool.h"

bool EncoderPool::Start(unsigned threadCount, size_t bufferBytes, Work work) {
    if (started) return false;
    this->work = work;
    // Two frames a thread: one being encoded while the next waits its turn.
    const unsigned count = threadCount ? 2 * threadCount : 1;
    try {
        buffers.resize(count);
        for (auto& b : buffers)
            b.resize(bufferBytes);
    } catch (...) {
        buffers.clear();
        return false;
    }
    for (auto& b : buffers)
        freeBuffers.push_back(b.data());
    started = true;
    for (unsigned i = 0; i < threadCount; i++) {
        try {
            threads.emplace_back(&EncoderPool::Run, this, i);
        } catch (...) {
            // Joins the threads already begun: destroying a std::thread that is still joinable
            // would terminate the program.
            Finish();
            started = false;
            return false;
        }
    }
    return true;
}

uint8_t* EncoderPool::Acquire() {
    std::unique_lock<std::mutex> hold(lock);
    // A failure ends the wait too and wins even over a free buffer, so the producer stops.
    bufferFree.wait(hold, [&] { return !freeBuffers.empty() || firstFailed != UINT32_MAX; });
    if (firstFailed != UINT32_MAX) return nullptr;
    uint8_t* buffer = freeBuffers.back();
    freeBuffers.pop_back();
    return buffer;
}

void EncoderPool::Submit(uint32_t index, uint8_t* buffer) {
    submitted = index + 1;
    if (threads.empty()) {
        Done(index, work(0, index, buffer), buffer);
        return;
    }
    {
        std::lock_guard<std::mutex> hold(lock);
        queue.push_back(Job{index, buffer});
    }
    jobReady.notify_one();
}

void EncoderPool::Done(uint32_t index, bool ok, uint8_t* buffer) {
    {
        std::lock_guard<std::mutex> hold(lock);
        // Workers finish out of order, so the lowest index is kept: frame 7 failing before frame 5
        // leaves 5.
        if (ok)
            completed++;
        else if (index < firstFailed)
            firstFailed = index;
        freeBuffers.push_back(buffer);
    }
    bufferFree.notify_all();
}

void EncoderPool::Run(unsigned worker) {
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> hold(lock);
            jobReady.wait(hold, [&] { return !queue.empty() || ending; });
            // Ending alone does not stop a worker: it leaves only once the queue is empty, so
            // queued frames still reach Done.
            if (queue.empty()) return;
            job = queue.front();
            queue.pop_front();
        }
        // After a failure the frames behind it are of no use: not written at all.
        bool failedBefore;
        {
            std::lock_guard<std::mutex> hold(lock);
            failedBefore = firstFailed < job.index;
        }
        Done(job.index, !failedBefore && work(worker, job.index, job.buffer), job.buffer);
    }
}

uint32_t EncoderPool::Finish() {
    if (!threads.empty()) {
        {
            std::lock_guard<std::mutex> hold(lock);
            ending = true;
        }
        jobReady.notify_all();
        for (auto& t : threads)
            t.join();
        threads.clear();
    }
    std::lock_guard<std::mutex> hold(lock);
    // With 10 submitted and 6 the lowest failure this gives 6, for frames 0 to 5; without a
    // failure firstFailed is UINT32_MAX, so submitted is returned.
    return firstFailed < submitted ? firstFailed : submitted;
}

bool EncoderPool::Failed() {
    std::lock_guard<std::mutex> hold(lock);
    return firstFailed != UINT32_MAX;
}

uint32_t EncoderPool::Completed() {
    std::lock_guard<std::mutex> hold(lock);
    return completed;
}
