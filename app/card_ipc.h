// Card messages that command workers send themselves, outside the API: the
// commands' face of the card-message layer (cardmsg/card_channel.h). One
// channel per worker, one write and one read per exchange, and the failure
// texts every such message words the same way (card_msg_wording_cmd, unless
// the message's family words its own):
//
//   "ERROR - Failed to <verb>, err : <card errno>"
//   "ERROR - Failed to send <name>, err : <system error text>"
//   "ERROR - <name> IPC response size <received> doesn't match expected size <size>"
//   "ERROR - Failed to <verb>, status : <status word>"
//
// The message comes from the catalogue (cardmsg/*_msg.h):
//
//   multiplane_bmp_get_rsp_s rsp{};  // the request is its head
//   ctxt.error = card_ipc_request(ctxt.card, k_multiplane_bmp_get_msg, &rsp, sizeof(multiplane_bmp_get_req_s));
//   ctxt.status = ctxt.error.empty() ? 0 : -1;
//
// Every text carries the card prefix and ends in a line feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/card.h"
#include "cardmsg/card_channel.h"
#include "cardmsg/jvx_device_msg.h"

// A worker's channel to its card; closed when it goes out of scope.
using card_ipc_channel_s = card_channel_s;

// Opens the channel to the card's grell or core function: "" or the open
// failure text.
std::string card_ipc_open(card_ipc_channel_s* ch, const card_s& card);

// One exchange in buf: the first req_len bytes go out, the reply comes back
// into buf, which holds rsp_len bytes; a reply shorter than that fails, a
// longer one is accepted and its tail dropped. A reply with a status word
// must carry 0 or 11 in it. "" or the text of the first failed check. With
// IGNORE_IPC_ERR the card errno and the send failure are not examined, but a
// failed exchange still fails the size check.
std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_msg_s& msg, void* buf,
                              size_t req_len, size_t rsp_len);

// The same for replies of varying length: at least rsp_min bytes (the size in
// the short-reply text) must come back into buf, which holds rsp_cap; a longer
// reply is cut to rsp_cap. *rsp_len is the length kept (-1: no reply).
std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_msg_s& msg, void* buf,
                              size_t req_len, size_t rsp_min, size_t rsp_cap, int64_t* rsp_len);

// A reply record that holds its request at its head, exchanged on an open channel.
template <class Rsp>
std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_msg_s& msg, Rsp* rsp,
                              size_t req_len) {
    return card_ipc_exchange(ch, card, msg, rsp, req_len, sizeof(Rsp));
}

// Request and reply records of a catalogue message, on an open channel.
template <class Req, class Rsp>
std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_msg_def_s<Req, Rsp>& msg,
                              const Req& req, Rsp* rsp) {
    return card_msg_text(msg, card_msg_exchange(ch, msg, req, rsp), card.uuid, card.bdf);
}
template <class Rsp>
std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_msg_def_s<void, Rsp>& msg,
                              Rsp* rsp) {
    return card_msg_text(msg, card_msg_exchange(ch, msg, rsp), card.uuid, card.bdf);
}

// The card's DEVICE_INFO reply into rsp: the one selection read in this run
// when there is one (checked as the exchange checks a reply; a card costs one
// DEVICE_INFO per run), else exchanged on the open channel. msg words the
// failure texts. "" or the failure text.
std::string device_info_reply(card_ipc_channel_s* ch, const card_s& card, const card_msg_s& msg,
                              device_info_get_rsp_s* rsp);

// A reply that is extra to what the worker shows (the health monitor line of
// show card): true when it arrived whole and passed every check, whatever
// IGNORE_IPC_ERR says; a card that cannot tell is shown without it.
template <class Req, class Rsp>
bool card_ipc_extra(card_ipc_channel_s* ch, const card_msg_def_s<Req, Rsp>& msg, const Req& req, Rsp* rsp) {
    return card_msg_exchange(ch, msg, req, rsp, {.strict = true}).ok();
}

// Open, one exchange, close.
template <class Rsp>
std::string card_ipc_request(const card_s& card, const card_msg_s& msg, Rsp* rsp, size_t req_len) {
    card_ipc_channel_s ch;
    std::string err = card_ipc_open(&ch, card);
    if (!err.empty()) return err;
    return card_ipc_exchange(&ch, card, msg, rsp, req_len);
}
