/*
 * Reads a card's LIF list through the LIF get API and optionally filters it, and maps LIF UUIDs to
 * their cards. A card's MAC is read out of the last group of each LIF UUID. That reader goes to
 * card_uuid_list_resolve, whose per-item callback records each LIF UUID under its card's UUID.
 * lif_card_uuids later looks those lists up.
 */
#include "app/runtime/lif_cmd.h"

#include <array>
#include <cstdio>
#include <optional>

#include "app/runtime/card_info.h"
#include "app/runtime/card_workers.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/deadline.h"

namespace {

// The card's address out of a LIF UUID: the id bytes are not checked against
// anything, the fixed middle groups are; false when they do not read so.
bool lif_uuid_card_mac(const std::string& lif_uuid, uint8_t mac[6]) {
    // %*x skips the id group, the literal 00-0000-4242- must match, and the six %2hhx read the MAC
    // bytes. Fewer than six conversions means the text does not read as a LIF UUID.
    return sscanf(lif_uuid.c_str(), "%*x-%*2x00-0000-4242-%2hhx%2hhx%2hhx%2hhx%2hhx%2hhx", &mac[0], &mac[1], &mac[2],
                  &mac[3], &mac[4], &mac[5]) == 6;
}

}  // namespace

void card_lif_list_get(card_cmd_ctxt_s& ctxt, const std::vector<lif_filter_s>& filters,
                       std::vector<jvx_lif_info_s>* lifs) {
    jvx_lif_get_req_s req{{ctxt.card.uuid, ctxt.card.bdf}, {}};
    jvx_lif_get_rsp_s rsp;
    if (jvx_lif_get(&req, &rsp) != JVX_STATUS_OK) {
        ctxt.err = rsp.error;
        ctxt.rc = -1;
        return;
    }
    if (filters.empty()) {
        *lifs = std::move(rsp.lifs);
        return;
    }
    for (const lif_filter_s& f : filters) {
        for (const jvx_lif_info_s& lif : rsp.lifs) {
            // A hw_id of 0xFFFF and an empty lif_uuid each match anything, so a filter left at
            // both defaults takes the card's first LIF.
            if ((f.hw_id == 0xFFFF || f.hw_id == lif.desc.hw_id) && (f.lif_uuid.empty() || f.lif_uuid == lif.lif_uuid)) {
                lifs->push_back(lif);
                break;
            }
        }
    }
}

int32_t lif_card_find(const std::string& lif_uuid, card_s* card) {
    std::vector<card_s> cards;
    lif_card_map_t lif_map;
    // An empty text is an invalid UUID here, not an empty list.
    if (lif_uuid.empty() || lif_uuid.find_first_of(", ") != std::string::npos) {
        fprintf(stderr, "ERROR - Invalid UUID \"%s\"\n", lif_uuid.c_str());
        return -1;
    }
    if (lif_card_list_find(lif_uuid, &lif_map, &cards) != 0 || cards.empty()) return -1;
    *card = std::move(cards.front());
    return 0;
}

int32_t lif_card_list_find(std::string lif_uuids, lif_card_map_t* lif_map, std::vector<card_s>* cards) {
    return card_uuid_list_resolve(
        std::move(lif_uuids), "lif", lif_uuid_card_mac,
        [&](const std::string& item, const card_s& card) { (*lif_map)[card.uuid].push_back(item); }, cards);
}

const std::vector<std::string>& lif_card_uuids(const lif_card_map_t& lif_map, const std::string& card_uuid) {
    // A static empty list lets a card with no named LIFs get back a reference that stays valid
    // after the call.
    static const std::vector<std::string> none;
    auto it = lif_map.find(card_uuid);
    return it == lif_map.end() ? none : it->second;
}
