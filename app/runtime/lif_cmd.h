// The ground of the LIF commands and of every reader of a card's LIFs: how a
// LIF UUID names its card, how --lif selects cards and their LIFs, and the
// one reader of a card's LIF list.
//
// A LIF UUID carries the LIF's id in its first two bytes and its card's FRU
// MAC address in its last six (jvx_lif_uuid_from_id, api/jvx_util.h), so a
// LIF's card is found without asking every card for its LIFs. A LIF command
// selects its cards with a LIF form of card_cmd_select (CARD_SELECT_LIF for
// one LIF, CARD_SELECT_LIFS for lists; app/runtime/card_cmd.h), checks its
// --lif, --lif-hw-id, --card and --bdf with the LIF rules
// (app/runtime/card_flags.h), and gives each card's worker the LIF UUIDs
// --lif named on that card (lif_card_uuids), none meaning all.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/card_cmd.h"

// One LIF to keep of a card's list.
struct lif_filter_s {
    uint16_t hw_id = 0xFFFF;  // 0xFFFF: any
    std::string lif_uuid;     // empty: any
};

// The card's LIFs through the API's walk of its LIF chain (ctxt.card names
// the card). Without filters *lifs becomes the card's list, in the card's
// order; with filters, for each filter in turn a copy of the first LIF that
// matches it is appended (a filter that matches nothing adds nothing, two
// that match the same LIF add it twice). On failure ctxt.rc is -1 and
// ctxt.err the API's text (the card's prefix, a line feed); else ctxt.rc is
// left as it was.
void card_lif_list_get(card_cmd_ctxt_s& ctxt, const std::vector<lif_filter_s>& filters,
                       std::vector<jvx_lif_info_s>* lifs);

// The card that holds the LIF lif_uuid names, into *card. 0, or -1 after
// "ERROR - Invalid UUID \"<uuid>\"" or "ERROR - Failed to find lif <uuid>"
// on stderr.
int32_t lif_card_find(const std::string& lif_uuid, card_s* card);

// The cards of a comma-separated list of LIF UUIDs (card_uuid_list_resolve,
// app/runtime/card_info.h): each card at its first mention into *cards, and
// the LIF UUIDs of each card into *lif_map under the card's UUID. 0, or -1
// after the message on stderr (the outputs are then not to be used).
int32_t lif_card_list_find(std::string lif_uuids, lif_card_map_t* lif_map, std::vector<card_s>* cards);

// The LIF UUIDs the selection found on a card (none: empty, meaning all).
const std::vector<std::string>& lif_card_uuids(const lif_card_map_t& lif_map, const std::string& card_uuid);
