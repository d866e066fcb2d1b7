// The rules and the sinks fed on threads of their own while the main thread takes the files'
// chunks: each chunk goes whole, in the history's order, to a few threads, each holding some of
// the sinks and its own copy of the rules, so every sink sees every event in order on one thread,
// as it would on the main thread alone. The main thread only numbers a chunk's new names; the
// events themselves are touched by the threads, never copied on the way.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

#include "report/file_reading.h"
#include "report/rules.h"
#include "report/sinks.h"

namespace vestrel::report {

// A radio of the reading as its events need it: its point, its number and its band.
struct RadioIds {
    std::int32_t point = 0;
    std::int32_t radio = 0;
    std::string_view band;
};

// A cause of the reading, and whether its note is trouble.
struct CauseIds {
    std::size_t cause = 0;
    bool trouble = false;
};

// A chunk of one file's events with what the reading's tables made of the names it first used:
// the i-th new client of the file has the number clients[i] of the chunks so far, and so on.
struct EventBatch {
    bool newFile = false;  // the file's numbers start anew with this chunk
    std::vector<std::size_t> clients;
    std::vector<RadioIds> radios;
    std::vector<CauseIds> causes;
    std::vector<ReadEvent> events;
};

class SinkThreads {
public:
    // `threads` 0 feeds the sinks on the calling thread; so it feeds `onCaller`, a sink that reads
    // the reading's name tables as it takes events (they grow on the calling thread). Every feed
    // runs a copy of `rules` from its start. The sinks outlive this.
    SinkThreads(const std::vector<std::unique_ptr<Sink>>& sinks, std::size_t threads,
                const Rules& rules, const Sink* onCaller = nullptr);
    SinkThreads(const SinkThreads&) = delete;
    SinkThreads& operator=(const SinkThreads&) = delete;
    ~SinkThreads();

    void Take(EventBatch&& batch);

    // Returns once every event taken has gone through every sink; throws what a sink threw.
    void Finish();

    // After Finish: the clients present when the history ended.
    std::vector<OpenStay> OpenStays() const;

private:
    // Batches in a ring, the threads reading them in turn: a batch is replaced once every thread
    // is done with it.
    static constexpr std::size_t kRing = 6;

    // Sinks with their own copy of the rules and of the file's numbers.
    class Feed {
    public:
        explicit Feed(const Rules& rules) : rules_(rules) {}
        void Add(Sink* sink) { sinks_.push_back(sink); }
        void Take(const EventBatch& batch);
        const Rules& RulesSoFar() const { return rules_; }
        std::size_t done = 0;  // batches this feed has put through its sinks

    private:
        std::vector<Sink*> sinks_;
        Rules rules_;
        std::vector<std::size_t> clients_;
        std::vector<RadioIds> radios_;
        std::vector<CauseIds> causes_;
    };

    void Run(Feed& feed);
    std::size_t Slowest() const;

    std::unique_ptr<Feed> caller_;  // the sinks fed on the calling thread, if any
    std::vector<EventBatch> ring_;
    std::size_t sent_ = 0;  // batches handed to the threads
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::unique_ptr<Feed>> feeds_;
    std::exception_ptr failure_;
    bool stop_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vestrel::report
