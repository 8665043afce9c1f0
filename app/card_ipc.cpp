#include "app/card_ipc.h"

#include "base/card_prefix.h"

std::string card_ipc_open(card_ipc_channel_s* ch, const card_s& card) {
    // Card selection found the card's IPC functions already; a record without
    // them (filled by hand) is looked up from its BDF.
    const int32_t rc = card.grell_bdf.empty() && card.core_bdf.empty()
                           ? card_channel_open(ch, card.bdf.c_str())
                           : card_channel_open_fns(ch, card.grell_bdf.c_str(), card.core_bdf.c_str());
    if (rc < 0) return nic_msg_format(card, "ERROR - Failed to open IPC connection\n");
    return "";
}

std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_msg_s& msg, void* buf,
                              size_t req_len, size_t rsp_len) {
    return card_msg_text(msg, card_msg_exchange(ch, msg, buf, req_len, buf, rsp_len), card.uuid, card.bdf);
}

std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_msg_s& msg, void* buf,
                              size_t req_len, size_t rsp_min, size_t rsp_cap, int64_t* rsp_len) {
    const card_msg_result_s r = card_msg_exchange(ch, msg, buf, req_len, buf, rsp_cap, {.rsp_min = rsp_min});
    // What came past rsp_cap was dropped: the caller holds rsp_cap bytes.
    *rsp_len = r.len > static_cast<int64_t>(rsp_cap) ? static_cast<int64_t>(rsp_cap) : r.len;
    return card_msg_text(msg, r, card.uuid, card.bdf);
}

std::string device_info_reply(card_ipc_channel_s* ch, const card_s& card, const card_msg_s& msg,
                              device_info_get_rsp_s* rsp) {
    if (!card.device_info) return card_ipc_exchange(ch, card, msg, rsp, 0);
    *rsp = *card.device_info;
    return card_msg_text(msg, card_msg_reply_check(msg, rsp, sizeof(*rsp), sizeof(*rsp)), card.uuid, card.bdf);
}
