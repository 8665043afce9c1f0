// The card's configuration preference mode (endpoint 18): 1 workload, 2
// provider. A card fresh from reset has none (0).
//
//   cardemu ctl set 0 config_preference 2
#include <string>

#include "cardmsg/jvx_card_svc_msg.h"
#include "emu/emu.h"
#include "sdk/include/sdk/sdk_ret.h"

namespace {

std::string none(const emu::card_topology&) { return "0"; }

// Any byte: a card may hold a code this host does not know.
std::string set_preference(emu::card_state&, const std::string& v) {
    return !v.empty() && v.size() <= 3 && v.find_first_not_of("0123456789") == std::string::npos && std::stoi(v) <= 255
               ? ""
               : "a number from 0 to 255";
}

void config_preference_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    card_config_preference_get_rsp_s r{};
    r.preference = static_cast<uint8_t>(card.num("config_preference"));
    rsp.set(r);
}

void config_preference_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    card_config_preference_update_rsp_s r{};
    const uint8_t mode = req.as<card_config_preference_update_req_s>().preference;
    if (req.len != sizeof(card_config_preference_update_req_s) ||
        (mode != CARD_CONFIG_PREFERENCE_WORKLOAD && mode != CARD_CONFIG_PREFERENCE_PROVIDER)) {
        r.status = sdk::SDK_RET_INVALID_ARG;
    } else {
        card.kv["config_preference"] = std::to_string(mode);
    }
    rsp.set(r);
}

}  // namespace

EMU_MSG_HANDLER(k_card_config_preference_get_msg, config_preference_get);
EMU_MSG_HANDLER(k_card_config_preference_update_msg, config_preference_update);
EMU_STATE_KEY("config_preference", none, set_preference);
