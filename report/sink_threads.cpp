#include "report/sink_threads.h"

#include <algorithm>

namespace vestrel::report {

SinkThreads::SinkThreads(const std::vector<std::unique_ptr<Sink>>& sinks, std::size_t threads,
                         const Sink* onCaller)
    : sinks_(sinks) {
    std::vector<Sink*> spread;
    for (const auto& sink : sinks) {
        if (sink.get() == onCaller) {
            onCaller_ = sink.get();
        } else {
            spread.push_back(sink.get());
        }
    }
    threads = std::min(threads, spread.size());
    if (threads == 0) {
        onCaller_ = nullptr;  // all of them on the calling thread
        return;
    }
    ring_.resize(kRing);
    for (auto& batch : ring_) batch.reserve(kBatch);
    for (std::size_t t = 0; t < threads; ++t) feeds_.push_back(std::make_unique<Feed>());
    for (std::size_t i = 0; i < spread.size(); ++i) feeds_[i % threads]->sinks.push_back(spread[i]);
    for (const auto& feed : feeds_) threads_.emplace_back([this, f = feed.get()] { Run(*f); });
}

SinkThreads::~SinkThreads() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    changed_.notify_all();
    for (std::thread& t : threads_) t.join();
}

std::size_t SinkThreads::Slowest() const {
    std::size_t slowest = sent_;
    for (const auto& feed : feeds_) slowest = std::min(slowest, feed->done);
    return slowest;
}

// Hands the batch being filled to the threads and waits until the next one in the ring is free.
void SinkThreads::Send() {
    if (ring_[sent_ % ring_.size()].empty()) return;
    std::unique_lock lock(mutex_);
    ++sent_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return failure_ || Slowest() + ring_.size() > sent_; });
    if (failure_) std::rethrow_exception(failure_);
    ring_[sent_ % ring_.size()].clear();
}

void SinkThreads::Finish() {
    if (threads_.empty()) return;
    Send();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || Slowest() == sent_; });
    if (failure_) std::rethrow_exception(failure_);
}

void SinkThreads::Run(Feed& feed) {
    for (;;) {
        const std::vector<Event>* batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || feed.done < sent_; });
            if (stop_) return;
            batch = &ring_[feed.done % ring_.size()];
        }
        try {
            for (const Event& e : *batch) {
                for (Sink* sink : feed.sinks) sink->Take(e);
            }
        } catch (...) {
            std::lock_guard lock(mutex_);
            if (!failure_) failure_ = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            ++feed.done;
        }
        changed_.notify_all();
    }
}

}  // namespace vestrel::report
