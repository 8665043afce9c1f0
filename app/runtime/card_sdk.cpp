/*
 * Maps the card's resource device through card_sdk_map and turns the result into 0, or -1 with an
 * error message for the card.
 */
#include "app/runtime/card_sdk.h"

#include "base/card_prefix.h"

int32_t card_sdk_init(card_s& card, std::string& error) {
    switch (card_sdk_map(card.rsc_bdf)) {
        case CARD_SDK_MAP_OK: return 0;
        case CARD_SDK_MAP_BARS_FAILED:
            error = nic_msg_format(card, "ERROR - Failed to initialize PAL with resource device " + card.rsc_bdf + "\n");
            return -1;
        // Any other failure names the card's own BDF rather than its resource device.
        default:
            error = nic_msg_format(card, "ERROR - Failed to initialize PAL, card BDF " + card.bdf + "\n");
            return -1;
    }
}
