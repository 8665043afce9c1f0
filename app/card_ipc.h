// Card messages that command workers send themselves, outside the API: one
// channel per worker, one write and one read per exchange, and the failure
// texts every such message words the same way:
//
//   "ERROR - Failed to <verb>, err : <card errno>"
//   "ERROR - Failed to send <name>, err : <system error text>"
//   "ERROR - <name> IPC response size <received> doesn't match expected size <size>"
//   "ERROR - Failed to <verb>, status : <status word>"
//
//   constexpr card_ipc_msg_s k_msg{24, 0x10013, "MULTIPLANE_BMP_GET", "show Multiplane Bmp"};
//   multiplane_bmp_get_rsp_s rsp{};  // the request is its head
//   ctxt.error = card_ipc_request(ctxt.card, k_msg, &rsp, sizeof(multiplane_bmp_get_req_s));
//   ctxt.status = ctxt.error.empty() ? 0 : -1;
//
// Every text carries the card prefix and ends in a line feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/card.h"
#include "nic_ipc/nic_ipc.h"

struct card_ipc_msg_s {
    uint32_t endpoint;
    uint32_t opcode;   // version in bits 16-31, operation in bits 0-15
    const char* name;  // "DEVICE_INFO"
    const char* verb;  // "get NIC"
    bool status_word = true;     // the reply begins with an sdk::sdk_ret_t status word
    bool status_signed = false;  // its failure text shows the word as a signed number
};

// A worker's channel to its card; closed when it goes out of scope.
struct card_ipc_channel_s {
    nic_ipc_handle_s ipc;
    bool is_open = false;

    card_ipc_channel_s() = default;
    card_ipc_channel_s(const card_ipc_channel_s&) = delete;
    card_ipc_channel_s& operator=(const card_ipc_channel_s&) = delete;
    ~card_ipc_channel_s() {
        if (is_open) nic_ipc_close(&ipc);
    }
};

// Opens the channel to the card's grell or core function: "" or the open
// failure text.
std::string card_ipc_open(card_ipc_channel_s* ch, const card_s& card);

// One exchange in buf: the first req_len bytes go out, the reply (rsp_len
// bytes expected, no more accepted) comes back into buf. A reply with a status
// word (msg.status_word) must carry 0 or 11 in it. "" or the text
// of the first failed check. With IGNORE_IPC_ERR the card errno and the send
// failure are not examined, but a failed exchange still fails the size check.
// got, when given, receives the reply's length (-1: no reply), so that a
// caller can tell a status word the card sent from the request still in buf.
std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_ipc_msg_s& msg, void* buf,
                              size_t req_len, size_t rsp_len, int64_t* got = nullptr);

// The same for replies of varying length: at least rsp_min bytes (the size in
// the short-reply text), at most rsp_cap come back into buf; *rsp_len is the
// length that arrived.
std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_ipc_msg_s& msg, void* buf,
                              size_t req_len, size_t rsp_min, size_t rsp_cap, int64_t* rsp_len);

// One exchange whose failures the caller words itself (messages with texts of
// their own, replies of varying length): the first req_len bytes of buf go
// out, at most rsp_cap bytes come back into buf. The reply length, or -1 with
// *sys_err set; the card's errno in *card_err.
int64_t card_ipc_exchange_raw(card_ipc_channel_s* ch, const card_ipc_msg_s& msg, void* buf, size_t req_len,
                              size_t rsp_cap, uint32_t* card_err, int* sys_err);

// A reply record that holds its request at its head, exchanged on an open channel.
template <class Rsp>
std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_ipc_msg_s& msg, Rsp* rsp,
                              size_t req_len) {
    return card_ipc_exchange(ch, card, msg, rsp, req_len, sizeof(Rsp));
}

// Open, one exchange, close.
template <class Rsp>
std::string card_ipc_request(const card_s& card, const card_ipc_msg_s& msg, Rsp* rsp, size_t req_len) {
    card_ipc_channel_s ch;
    std::string err = card_ipc_open(&ch, card);
    if (!err.empty()) return err;
    return card_ipc_exchange(&ch, card, msg, rsp, req_len);
}
