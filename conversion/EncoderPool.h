// Frames handed from one producing thread (the one that talks to the Bink library) to a few
// threads that encode and write them. The producer fills buffers in frame order; the pool tells
// how many frames from the first on were all written, so a failure in one frame never leaves a
// gap before frames that did get written.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class EncoderPool {
  public:
    // Writes frame `index` from `frame` on worker number `worker`; false on failure.
    typedef std::function<bool(unsigned worker, uint32_t index, uint8_t* frame)> Work;

    EncoderPool() {}
    ~EncoderPool() { Finish(); }
    EncoderPool(const EncoderPool&) = delete;
    EncoderPool& operator=(const EncoderPool&) = delete;

    // threads 0 runs each frame's work inside Submit. False when buffers or threads cannot be
    // had (nothing runs then).
    bool Start(unsigned threads, size_t bufferBytes, Work work);
    // A free buffer of bufferBytes, waiting for one if all are busy; nullptr once a frame failed.
    uint8_t* Acquire();
    // Hands over a buffer from Acquire holding frame index; frames come as 0, 1, 2, ...
    void Submit(uint32_t index, uint8_t* buffer);
    // Waits until every submitted frame is done and ends the threads. Returns the number of
    // frames from 0 on that were all written.
    uint32_t Finish();

    bool Failed();
    // Frames done so far, in any order (for progress).
    uint32_t Completed();
    // Frames handed over so far.
    uint32_t Submitted() const { return submitted; }
    unsigned Threads() const { return static_cast<unsigned>(threads.size()); }

  private:
    struct Job {
        uint32_t index;
        uint8_t* buffer;
    };
    void Run(unsigned worker);
    void Done(uint32_t index, bool ok, uint8_t* buffer);

    Work work;
    std::vector<std::vector<uint8_t>> buffers;
    std::vector<uint8_t*> freeBuffers;
    std::deque<Job> queue;
    std::vector<std::thread> threads;
    std::mutex lock;
    std::condition_variable jobReady, bufferFree;
    bool started = false, ending = false;
    uint32_t submitted = 0, completed = 0;
    uint32_t firstFailed = UINT32_MAX;
};
