// Card identity helpers: UUID texts, filling a card record from its BDF, and
// finding a card by its FRU MAC address.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/runtime/card.h"

// The UUID text of 16 bytes (lower case, 8-4-4-4-12). The text lives in one of
// four buffers of the calling thread, reused in turn: the fifth call of a
// thread overwrites the first result, so copy a text that must outlive four
// more calls.
const char* uuid_to_str(const uint8_t bytes[16]);

// True when uuid is a card UUID text (hexadecimal letters in either case).
// With print set, a rejected text is reported on stderr.
bool card_uuid_validate(const std::string& uuid, bool print);

// Fills *card for the card whose controller BDF is bdf: identity and function
// BDFs from the host's PCI data, the generation id over the card's IPC. 0, or
// -1 after a message on stderr; the record is then partly filled and unusable.
int32_t card_info_get(const char* bdf, card_s* card);

// The FRU MAC addresses card_find_by_mac has read, by BDF (none: the card
// gave no usable answer): a run that looks up several addresses asks each
// card once.
struct card_mac_cache_s {
    std::map<std::string, std::optional<std::array<uint8_t, 6>>> macs;
};

// card_info_get for each card BDF, the card messages side by side, every wait
// ending by the deadline: a silent card holds the others up only until then.
// Cards named in late are not asked again (they missed the command's deadline
// before). Nothing is printed.
struct card_read_s {
    card_s card;             // as far as it could be filled
    int32_t rc = 0;          // 0, or -1 with err
    bool timed_out = false;  // the card did not answer by the deadline
    std::string err;         // what card_info_get would print
    std::chrono::steady_clock::time_point ended;  // when its card message ended (not asked: when the reads began)
};
std::vector<card_read_s> card_info_read_all(const std::vector<std::string>& bdfs,
                                            std::chrono::steady_clock::time_point deadline,
                                            const std::vector<std::string>& late);

// Among the card BDFs given, in order, the first card whose FRU MAC address is
// mac fills *card. Cards that cannot be reached are skipped silently. 0, or -1
// (a message only when the matching card's record cannot be filled).
int32_t card_find_by_mac(card_s* card, const uint8_t mac[6], const std::vector<std::string>& bdfs,
                         card_mac_cache_s* cache = nullptr);

// Port UUID text: MAC bytes 0-3, 4-5, "4242-4242-0000", port number (8 digits).
void port_uuid_to_str(const uint8_t mac[6], uint32_t port, std::string* out);
