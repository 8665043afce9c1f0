// What the serdes captures share: reading one capture page by page (a GTA
// log section, a Y-K scan, ADC samples), and writing captured items to the
// file the command opened.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "app/runtime/port_cmd.h"
#include "base/card_chunks.h"
#include "base/card_prefix.h"

// One page as its reply brought it.
template <class T>
struct serdes_page_s {
    const T* items = nullptr;
    uint64_t count = 0;  // as the card claims it
    bool more = false;   // the card announces further items
};

// Empty pages that announce more, asked again in a row before the card fails:
// a card that keeps saying "more" and sends nothing would be asked forever.
constexpr uint32_t SERDES_PAGE_EMPTY_RETRIES = 3;

// How a capture reads: the items one page has room for, the most the capture
// keeps, and whether reaching that ends the capture (stop) or fails the card.
struct serdes_pages_rules_s {
    uint64_t room;
    uint64_t limit;
    bool stop;
    const char* item;   // "entry": "entry count 300 exceeds 250"
    const char* items;  // "entries": "no entries in 4 replies that announce more"
};

// Reads one capture from item 0 on: ask(first, serdes_page_s<T>*) makes one
// exchange from item first (false: the context's error is set), keep(items,
// n, at) takes the n items at position at. A page that claims more than its
// room fails the card. false with the context's error set (card prefix, line
// feed); the status is the caller's.
template <class T, class Ask, class Keep>
bool serdes_pages_get(port_cmd_ctxt_s& ctxt, const card_msg_s& msg, const serdes_pages_rules_s& rules, Ask&& ask,
                      Keep&& keep) {
    const std::string head = std::string("ERROR - Failed to ") + msg.verb + ", ";
    auto step = [&](uint64_t offset, card_chunk_s* c) {
        const uint64_t first = offset / sizeof(T);
        serdes_page_s<T> page;
        if (!ask(first, &page)) return false;
        if (page.count > rules.room) {
            ctxt.error = nic_msg_format(ctxt.card, head + rules.item + " count " + std::to_string(page.count) +
                                                       " exceeds " + std::to_string(rules.room) + "\n");
            return false;
        }
        uint64_t n = page.count;
        bool more = page.more;
        if (rules.stop && n >= rules.limit - first) {
            n = rules.limit - first;
            more = false;
        }
        c->data = reinterpret_cast<const uint8_t*>(page.items);
        c->len = c->room = n * sizeof(T);
        c->more = more;
        return true;
    };
    auto sink = [&](const uint8_t* data, uint64_t len, uint64_t offset) {
        keep(reinterpret_cast<const T*>(data), len / sizeof(T), offset / sizeof(T));
    };
    const card_chunks_rules_s chunk_rules{.total_max = rules.stop ? UINT64_MAX : rules.limit * sizeof(T),
                                          .empty_retries = SERDES_PAGE_EMPTY_RETRIES};
    const card_chunks_result_s r = card_chunks_get(chunk_rules, step, sink);
    switch (r.fault) {
        case CARD_CHUNKS_OK:
            return true;
        case CARD_CHUNKS_EMPTY:
            ctxt.error = nic_msg_format(ctxt.card, head + "no " + rules.items + " in " +
                                                       std::to_string(SERDES_PAGE_EMPTY_RETRIES + 1) +
                                                       " replies that announce more\n");
            return false;
        case CARD_CHUNKS_TOO_LARGE:
            ctxt.error = nic_msg_format(ctxt.card, head + "more than " + std::to_string(rules.limit) + " " +
                                                       rules.items + "\n");
            return false;
        default:
            return false;  // the step's text
    }
}

// Writes n items of size bytes each to the command's file, past anything
// its stream holds: the number of items written whole. errno tells why
// fewer were.
size_t serdes_file_items_write(FILE* f, const void* data, size_t size, size_t n);
