// Card identity helpers: UUID texts, filling a card record from its BDF, and
// finding a card by its FRU MAC address.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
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

// The BDFs of the host's cards, in scan order, at most NIC_IPC_MAX_CARDS.
std::vector<std::string> card_bdf_list();

// A port or LIF UUID as the program shows them: a well-formed UUID in lower
// case; false after "ERROR - Invalid UUID \"<uuid>\"" (or the card UUID
// check's text) on stderr.
bool shown_uuid_validate(const std::string& uuid);

// What a list of UUIDs that each carry their card's FRU MAC address (port
// and LIF UUIDs) names: parse reads one item's MAC address (and keeps what
// else it needs of the item), false when the item names no card; take gets
// each item with its card. The list's blanks are dropped, an item given twice
// counts once, an empty item between commas is an invalid UUID; only lower
// case names a port or a LIF (the program shows them so). Each card that an
// item names is appended to *cards at its first mention; each card is asked
// for its address at most once. 0, or -1 after "ERROR - Invalid UUID
// \"<item>\"" or "ERROR - Failed to find <what> <item>" on stderr (the
// outputs are then not to be used). An empty list names nothing.
int32_t card_uuid_list_resolve(std::string list, const char* what,
                               const std::function<bool(const std::string& item, uint8_t mac[6])>& parse,
                               const std::function<void(const std::string& item, const card_s& card)>& take,
                               std::vector<card_s>* cards);

// Port UUID text: MAC bytes 0-3, 4-5, "4242-4242-0000", port number (8 digits).
void port_uuid_to_str(const uint8_t mac[6], uint32_t port, std::string* out);
