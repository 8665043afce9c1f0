#include "app/card_ipc.h"

#include <cerrno>
#include <cstring>

#include "app/entry.h"
#include "base/card_prefix.h"
#include "nic_ipc/nic_ipc_pci.h"
#include "sdk/include/sdk/sdk_ret.h"

std::string card_ipc_open(card_ipc_channel_s* ch, const card_s& card) {
    // Card selection found the card's IPC functions already; a record without
    // them (filled by hand) is looked up from its BDF.
    const int32_t rc = card.grell_bdf.empty() && card.core_bdf.empty()
                           ? nic_ipc_open(&ch->ipc, card.bdf.c_str())
                           : nic_ipc_open_fns(&ch->ipc, card.grell_bdf.c_str(), card.core_bdf.c_str());
    if (rc < 0) {
        return nic_msg_format(card, "ERROR - Failed to open IPC connection\n");
    }
    ch->is_open = true;
    return "";
}

int64_t card_ipc_exchange_raw(card_ipc_channel_s* ch, const card_ipc_msg_s& msg, void* buf, size_t req_len,
                              size_t rsp_cap, uint32_t* card_err, int* sys_err) {
    *card_err = 0;
    const int64_t len = nic_ipc_req_rsp(&ch->ipc, msg.endpoint, msg.opcode, buf, req_len, rsp_cap, card_err);
    *sys_err = len < 0 ? errno : 0;
    return len;
}

std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_ipc_msg_s& msg, void* buf,
                              size_t req_len, size_t rsp_len, int64_t* got) {
    int64_t len;
    std::string err = card_ipc_exchange(ch, card, msg, buf, req_len, rsp_len, rsp_len, &len);
    if (got) *got = len < 0 ? -1 : len;
    return err;
}

std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_ipc_msg_s& msg, void* buf,
                              size_t req_len, size_t rsp_len, size_t rsp_cap, int64_t* rsp_got) {
    uint32_t card_err = 0;
    int send_errno = 0;
    const int64_t len = card_ipc_exchange_raw(ch, msg, buf, req_len, rsp_cap, &card_err, &send_errno);
    *rsp_got = len;
    if (!g_ignore_ipc_err) {
        if (card_err != 0) {
            return nic_msg_format(card, std::string("ERROR - Failed to ") + msg.verb +
                                            ", err : " + std::to_string(card_err) + "\n");
        }
        if (len < 0) {
            char text[128];
            return nic_msg_format(card, std::string("ERROR - Failed to send ") + msg.name + ", err : " +
                                            strerror_r(send_errno, text, sizeof(text)) + "\n");
        }
    }
    // Compared signed: a failed exchange is a short reply also when IPC errors
    // are ignored, never a huge one over a buffer the card did not fill.
    if (len < static_cast<int64_t>(rsp_len)) {
        return nic_msg_format(card, std::string("ERROR - ") + msg.name + " IPC response size " + std::to_string(len) +
                                        " doesn't match expected size " + std::to_string(rsp_len) + "\n");
    }
    if (!msg.status_word || rsp_len < sizeof(uint32_t)) return "";
    uint32_t status;
    memcpy(&status, buf, sizeof(status));
    if (status != sdk::SDK_RET_OK && status != sdk::SDK_RET_NOOP) {
        const std::string word =
            msg.status_signed ? std::to_string(static_cast<int32_t>(status)) : std::to_string(status);
        return nic_msg_format(card, std::string("ERROR - Failed to ") + msg.verb + ", status : " + word + "\n");
    }
    return "";
}
