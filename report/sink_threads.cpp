/*
 * Hands batches from one sending thread to worker threads through a ring of slots. The sender
 * fills a slot and raises sent_; each worker runs the batch through its Feed and raises that
 * feed's done. mutex_ guards these counters, failure_ and stop_, while the batches are read
 * outside it, since a slot is refilled only when every feed is past it. Finish has to come before
 * the sinks' results are read or the object is destroyed.
 */
#include "report/sink_threads.h"

#include <algorithm>
#include <utility>

namespace vestrel::report {

void SinkThreads::Feed::Take(const EventBatch& batch) {
    if (batch.newFile) {
        clients_.clear();
        radios_.clear();
        causes_.clear();
    }
    // The tables grow over a file's chunks, so batches must come in order: after chunks with 3 and
    // 2 new clients, number 4 is the second chunk's second.
    clients_.insert(clients_.end(), batch.clients.begin(), batch.clients.end());
    radios_.insert(radios_.end(), batch.radios.begin(), batch.radios.end());
    causes_.insert(causes_.end(), batch.causes.begin(), batch.causes.end());
    for (const ReadEvent& r : batch.events) {
        const RadioIds& radio = radios_[r.radio];
        const CauseIds& cause = causes_[r.cause];
        Sighting s;
        s.client = clients_[r.client];
        s.point = radio.point;
        s.radio = radio.radio;
        s.kind = r.kind;
        s.cause = cause.cause;
        s.troubleCause = cause.trouble;
        s.connectionLost = r.connectionLost;
        s.signal = r.signal;
        s.t = r.time;
        if (r.kind == EventKind::Roamed) {
            const RadioIds& from = radios_[r.from];
            s.fromPoint = from.point;
            s.fromRadio = from.radio;
        }
        Event e = rules_.Apply(s);
        // The Sighting is given no band, so the event gets it once the rules have run.
        e.band = radio.band;
        for (Sink* sink : sinks_) sink->Take(e);
    }
}

SinkThreads::SinkThreads(const std::vector<std::unique_ptr<Sink>>& sinks, std::size_t threads,
                         const Rules& rules, const Sink* onCaller) {
    std::vector<Sink*> spread;
    Sink* caller = nullptr;
    for (const auto& sink : sinks) {
        if (sink.get() == onCaller) {
            caller = sink.get();
        } else {
            spread.push_back(sink.get());
        }
    }
    // No worker is left without a sink. If onCaller is the only sink, this gives 0 as well.
    threads = std::min(threads, spread.size());
    if (threads == 0) {
        // All of them on the calling thread, in their order.
        caller_ = std::make_unique<Feed>(rules);
        for (const auto& sink : sinks) caller_->Add(sink.get());
        return;
    }
    if (caller != nullptr) {
        caller_ = std::make_unique<Feed>(rules);
        caller_->Add(caller);
    }
    ring_.resize(kRing);
    for (std::size_t t = 0; t < threads; ++t) feeds_.push_back(std::make_unique<Feed>(rules));
    // Dealt out in turn: five sinks on two threads go 0, 2, 4 and 1, 3.
    for (std::size_t i = 0; i < spread.size(); ++i) feeds_[i % threads]->Add(spread[i]);
    // Started last, because Run uses the ring and the feeds at once.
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

// The caller must hold mutex_.
std::size_t SinkThreads::Slowest() const {
    std::size_t slowest = sent_;
    for (const auto& feed : feeds_) slowest = std::min(slowest, feed->done);
    return slowest;
}

void SinkThreads::Take(EventBatch&& batch) {
    // This must come before the batch is moved into the ring.
    if (caller_) caller_->Take(batch);
    if (threads_.empty()) return;
    {
        std::unique_lock lock(mutex_);
        // With six slots, sent_ 6 and the slowest feed at 0, the wait lasts until that feed has
        // done 1, which frees slot 0.
        changed_.wait(lock, [&] { return failure_ || Slowest() + ring_.size() > sent_; });
        if (failure_) std::rethrow_exception(failure_);
    }
    // Every feed is past the batch this slot held, and only this thread sends: the slot is free
    // until sent_ moves on. What it held is freed here, outside the lock.
    ring_[sent_ % ring_.size()] = std::move(batch);
    {
        std::lock_guard lock(mutex_);
        ++sent_;
    }
    changed_.notify_all();
}

void SinkThreads::Finish() {
    if (threads_.empty()) return;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || Slowest() == sent_; });
    if (failure_) std::rethrow_exception(failure_);
}

std::vector<OpenStay> SinkThreads::OpenStays() const {
    // Every feed's rules saw every event.
    return (feeds_.empty() ? *caller_ : *feeds_.front()).RulesSoFar().OpenStays();
}

void SinkThreads::Run(Feed& feed) {
    for (;;) {
        const EventBatch* batch = nullptr;
        {
            std::unique_lock lock(mutex_);
            changed_.wait(lock, [&] { return stop_ || feed.done < sent_; });
            // Stopping goes before waiting batches, so those not yet taken up are dropped.
            if (stop_) return;
            batch = &ring_[feed.done % ring_.size()];
        }
        try {
            feed.Take(*batch);
        } catch (...) {
            std::lock_guard lock(mutex_);
            // Only the first failure is kept, and it is never cleared: later calls of Take and
            // Finish throw it again.
            if (!failure_) failure_ = std::current_exception();
        }
        {
            std::lock_guard lock(mutex_);
            // Counted even after a failure, so the worker moves on to the next batch.
            ++feed.done;
        }
        changed_.notify_all();
    }
}

}  // namespace vestrel::report
