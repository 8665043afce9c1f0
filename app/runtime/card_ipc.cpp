#include "app/runtime/card_ipc.h"

#include "base/card_prefix.h"

std::string card_ipc_open(card_ipc_channel_s* ch, const card_s& card) {
    // Card selection found the card's IPC functions already, and in this run
    // their device nodes too; a record without them (filled by hand) is
    // looked up from its BDF.
    const int32_t rc = !card.grell_node.empty() || !card.fwctl_node.empty()
                           ? card_channel_open_nodes(ch, card.grell_node.c_str(), card.fwctl_node.c_str())
                       : card.grell_bdf.empty() && card.core_bdf.empty()
                           ? card_channel_open(ch, card.bdf.c_str())
                           : card_channel_open_fns(ch, card.grell_bdf.c_str(), card.core_bdf.c_str());
    if (rc < 0) return nic_msg_format(card, "ERROR - Failed to open IPC connection\n");
    return "";
}

std::string device_info_reply(card_ipc_channel_s* ch, const card_s& card,
                              const card_msg_def_s<void, device_info_get_rsp_s>& msg, device_info_get_rsp_s* rsp) {
    if (!card.device_info) return card_ipc_exchange(ch, card, msg, rsp);
    *rsp = *card.device_info;
    return card_msg_text(msg, card_msg_reply_check(msg, *rsp, sizeof(*rsp)), card.uuid, card.bdf);
}
