// A bounded transfer in chunks: a core dump, a DTB, a module's bytes, and the
// firmware images, queue dumps and table walks to come. The caller's step
// asks the card for the chunk at an offset (one exchange) and says what the
// reply carries; the helper holds the card's word on lengths and on "more"
// to the rules, hands each accepted chunk to the sink, and ends the loop.
// What differs between messages is in the rules:
//
//   - a chunk longer than what arrived for it, than the chunk limit, or than
//     what is left of a known total: cut to fit (cut_long), or the transfer
//     fails (CARD_CHUNKS_LONG);
//   - an empty chunk while more is due: the transfer fails (CARD_CHUNKS_EMPTY),
//     or the same offset is asked again, at most empty_retries times in a row;
//   - a transfer that would grow past total_max fails (CARD_CHUNKS_TOO_LARGE).
//
// The transfer ends when a known total has arrived (a total of 0 asks for
// nothing), or when a chunk says no more follows. Every loop is bounded: each step adds data, or is one of a
// bounded number of empty answers.
//
//   card_chunks_rules_s rules{.chunk_max = DTB_CHUNK_MAX, .total = summary.size};
//   card_chunks_result_s r = card_chunks_get(rules,
//       [&](uint64_t offset, card_chunk_s* c) { ...one exchange...; c->data = rsp.data; c->len = rsp.len;
//                                               c->room = DTB_CHUNK_MAX; return true; },
//       [&](const uint8_t* data, uint64_t len, uint64_t offset) { memcpy(buf + offset, data, len); });
#pragma once

#include <cstddef>
#include <cstdint>

// One reply of the transfer, as the step read it.
struct card_chunk_s {
    const uint8_t* data = nullptr;
    uint64_t len = 0;   // bytes the chunk claims
    uint64_t room = 0;  // bytes that arrived for it (the reply past its header)
    bool more = true;   // the card announces another chunk
};

// card_chunks_rules_s::total of a transfer whose size is not known beforehand.
constexpr uint64_t CARD_CHUNKS_UNKNOWN = UINT64_MAX;

struct card_chunks_rules_s {
    uint64_t chunk_max = UINT64_MAX;       // no chunk may carry more
    uint64_t total = CARD_CHUNKS_UNKNOWN;  // the transfer's size when known beforehand
    uint64_t total_max = UINT64_MAX;  // a transfer that grows past it fails
    bool cut_long = false;            // a long chunk is cut to fit instead of failing the transfer
    uint32_t empty_retries = 0;       // empty chunks in a row asked again before the transfer fails
};

enum card_chunks_fault_e {
    CARD_CHUNKS_OK = 0,
    CARD_CHUNKS_STEP,       // the step failed (its exchange; the step holds the text)
    CARD_CHUNKS_LONG,       // a chunk longer than what arrived, the chunk limit or what is left
    CARD_CHUNKS_EMPTY,      // an empty chunk while more was due
    CARD_CHUNKS_TOO_LARGE,  // the transfer would pass total_max
};

struct card_chunks_result_s {
    card_chunks_fault_e fault = CARD_CHUNKS_OK;
    uint64_t done = 0;    // bytes handed to the sink
    uint64_t len = 0;     // the failing chunk's claim
    uint64_t room = 0;    // what arrived for it
    uint64_t chunks = 0;  // replies taken
    bool ok() const { return fault == CARD_CHUNKS_OK; }
};

// step(offset, card_chunk_s*) -> bool; sink(const uint8_t* data, uint64_t len,
// uint64_t offset) for every chunk taken, an empty last one too.
template <class Step, class Sink>
card_chunks_result_s card_chunks_get(const card_chunks_rules_s& rules, Step&& step, Sink&& sink) {
    card_chunks_result_s r;
    uint32_t empty_in_a_row = 0;
    for (;;) {
        if (rules.total != CARD_CHUNKS_UNKNOWN && r.done >= rules.total) return r;
        card_chunk_s c;
        if (!step(r.done, &c)) {
            r.fault = CARD_CHUNKS_STEP;
            return r;
        }
        r.chunks++;
        r.len = c.len;
        r.room = c.room;
        uint64_t fit = c.room < rules.chunk_max ? c.room : rules.chunk_max;
        if (rules.total != CARD_CHUNKS_UNKNOWN && rules.total - r.done < fit) fit = rules.total - r.done;
        uint64_t take = c.len;
        if (take > fit) {
            if (!rules.cut_long) {
                r.fault = CARD_CHUNKS_LONG;
                return r;
            }
            take = fit;
        }
        const bool due = rules.total != CARD_CHUNKS_UNKNOWN || c.more;
        if (take == 0 && due) {
            if (empty_in_a_row++ < rules.empty_retries) continue;
            r.fault = CARD_CHUNKS_EMPTY;
            return r;
        }
        empty_in_a_row = 0;
        if (take > rules.total_max || r.done > rules.total_max - take) {
            r.fault = CARD_CHUNKS_TOO_LARGE;
            return r;
        }
        sink(c.data, take, r.done);
        r.done += take;
        if (!c.more) return r;
    }
}
