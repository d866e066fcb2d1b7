// The sinks fed on threads of their own while the rules run on the main thread: the events go in
// batches, in the history's order, to a few threads, each holding some of the sinks, so every
// sink sees every event in order on one thread, as it would on the main thread alone.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "report/rules.h"
#include "report/sinks.h"

namespace vestrel::report {

class SinkThreads {
public:
    // `threads` 0 feeds the sinks on the calling thread; so it feeds `onCaller`, a sink that reads
    // the reading's name tables as it takes events (they grow on the calling thread). The sinks
    // outlive this.
    SinkThreads(const std::vector<std::unique_ptr<Sink>>& sinks, std::size_t threads,
                const Sink* onCaller = nullptr);
    SinkThreads(const SinkThreads&) = delete;
    SinkThreads& operator=(const SinkThreads&) = delete;
    ~SinkThreads();

    void Take(const Event& e) {
        if (threads_.empty()) {
            for (const auto& sink : sinks_) sink->Take(e);
            return;
        }
        if (onCaller_ != nullptr) onCaller_->Take(e);
        std::vector<Event>& batch = ring_[sent_ % ring_.size()];
        batch.push_back(e);
        if (batch.size() >= kBatch) Send();
    }

    // Returns once every event taken has gone through every sink; throws what a sink threw.
    void Finish();

private:
    static constexpr std::size_t kBatch = 1 << 13;
    // Batches in a ring, reused so that their memory stays warm: the one being filled, and those
    // the threads have still to take.
    static constexpr std::size_t kRing = 6;

    struct Feed {
        std::vector<Sink*> sinks;
        std::size_t done = 0;  // batches this feed has put through its sinks
    };

    void Send();
    void Run(Feed& feed);
    std::size_t Slowest() const;

    const std::vector<std::unique_ptr<Sink>>& sinks_;
    Sink* onCaller_ = nullptr;
    std::vector<std::vector<Event>> ring_;
    std::size_t sent_ = 0;  // batches handed to the threads
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Feed>> feeds_;
    std::exception_ptr failure_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vestrel::report
