// The files read on every core: each file is inflated, split into lines and read through its
// format on a worker thread (std::thread, one per core), while the main thread takes the files'
// results strictly in the history's order, so the figures are those of one reading after the
// other, byte for byte. At most as many files as workers are in flight at once, and a file's
// worker runs at most a few chunks of events ahead of the main thread, so memory stays bounded
// whatever the number and size of the files.
//
// A worker never touches the report's shared tables: it numbers the names of its own file by
// their spelling, and the main thread maps those numbers to the shared NameTables in the order
// the spellings first appear, which gives every name the number and the spelling it gets when
// the lines are taken one by one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "report/formats.h"
#include "report/line_source.h"
#include "report/observation.h"

namespace vestrel::report {

// Names first seen in a chunk of a file, in the order they were first seen: the spelling (bytes
// as written) and its encoding. Their numbers in the file go on from the chunk before.
using NewNames = std::vector<std::pair<std::string, TextEncoding>>;

// Radios likewise: the host and the interface as written (the host empty where the line names
// none), with their encoding.
struct NewRadio {
    std::string host;
    std::string interface;
    TextEncoding encoding = TextEncoding::Windows1251;
};
using NewRadios = std::vector<NewRadio>;

// What the first reading learns of one file, in pieces, so that a file of any length takes the
// same memory: each piece holds stamps and the names first seen since the piece before; the last
// one also the counts and what the file was.
struct FileSurvey {
    std::size_t format = 0;  // in Formats(), in every piece
    // Stamps in the order they first appear, each once within a piece (a day of stamps, every
    // second of it, fits in one): what the format's clock learns.
    std::vector<StampFields> stamps;
    NewNames clients;  // numbered on from the piece before
    NewRadios radios;  // likewise: the radios clients arrive at
    bool last = false;
    // In the last piece:
    std::uint64_t bytes = 0;  // of text read (after decompression)
    std::uint64_t lines = 0;
    std::uint64_t observations = 0;  // lines its format read
    bool cutShort = false;           // a compressed file that ends before its data does
    std::optional<StampFields> firstStamp;
    std::vector<std::int64_t> clientEvents;   // by the client's number in the file
    std::vector<std::int64_t> radioArrivals;  // connects and roams to, by the radio's number
};

// One observation of the second reading, with its time: what the rules take of it.
struct ReadEvent {
    LocalSeconds time = 0;
    std::uint32_t client = 0;  // numbers in the file, of the chunks' NewNames and NewRadios
    std::uint32_t radio = 0;   // where the client is after it: for "roamed to", the target
    std::uint32_t from = 0;    // "roamed to": the radio it left
    std::uint32_t cause = 0;
    std::optional<int> signal;
    EventKind kind = EventKind::Connect;
    bool connectionLost = false;  // RouterOS 7's reason for every disconnect
};

// A run of the second reading's events of one file, in the file's order.
struct EventChunk {
    NewNames clients;  // first seen in this chunk
    NewRadios radios;  // likewise, in the order the rules meet them (arriving, then left)
    NewNames causes;
    std::vector<ReadEvent> events;
    LocalSeconds earliest = 0;  // the events' earliest and latest times, when there are events
    LocalSeconds latest = 0;
    std::int64_t lines = 0;    // read for this chunk, skipped ones among them
    std::int64_t skipped = 0;  // no event line, unfinished, or without a date
    std::uint64_t offset = 0;  // how far into the file on disk
};

// The first reading of the file at `path`, handed on in pieces.
void SurveyFile(const std::string& path, const std::function<void(FileSurvey&&)>& emit);

// The second reading: at most `bytes` of text (where the first reading ended), each observation
// with its time from `clock` (called from several workers at once), handed on in chunks.
void ReadFileEvents(const std::string& path, std::uint64_t bytes, const Format& format,
                    const Clock& clock, std::size_t file,
                    const std::function<void(EventChunk&&)>& emit);

// Runs produce(k, emit) for k = 0 .. count-1 on up to `workers` threads and hands what each
// emits to consume(k, item) on the calling thread, in order of k and, within k, in the order
// emitted. produce(k) is started only while fewer than `workers` items of k's before it are
// unfinished, and its emit waits while `depth` of its items wait to be consumed. An exception of
// produce(k) is thrown here once the items of k emitted before it are consumed; one of consume
// stops the workers and goes on.
template <class Item>
void InOrder(std::size_t count, std::size_t workers, std::size_t depth,
             const std::function<void(std::size_t, const std::function<void(Item&&)>&)>& produce,
             const std::function<void(std::size_t, Item&)>& consume);

// Workers for reading `files` files: one per core the process may run on, no more than the
// files.
std::size_t ReadingWorkers(std::size_t files);

}  // namespace vestrel::report
