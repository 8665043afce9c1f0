// Card messages that command workers send themselves, outside the API: the
// commands' face of the card-message layer (nic_ipc/card_channel.h). When a
// command sends a message itself and when it calls the API instead is said at
// the head of cardmsg/card_msg.h. One channel per worker, one write and one
// read per exchange, and the failure texts every such message words the same
// way (card_msg_wording_cmd, unless the message's family or the exchange's
// options name another wording):
//
//   "ERROR - Failed to <verb>, err : <card errno>"
//   "ERROR - Failed to send <name>, err : <system error text>"
//   "ERROR - <name> IPC response size <received> doesn't match expected size <size>"
//   "ERROR - Failed to <verb>, status : <status word>"
//
// The message comes from the catalogue (cardmsg/*_msg.h); the exchange takes
// its declared records and nothing else, a request record out and a reply
// record back:
//
//   multiplane_bmp_get_rsp_s rsp{};
//   ctxt.error = card_ipc_request(ctxt.card, k_multiplane_bmp_get_msg, multiplane_bmp_get_req_s{}, &rsp);
//   ctxt.status = ctxt.error.empty() ? 0 : -1;
//
// A command's own words for a message go with the exchange: the message
// .worded(name, verb), a wording function in the options (opts.wording).
// Every text carries the card prefix and ends in a line feed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/runtime/card.h"
#include "cardmsg/jvx_device_msg.h"
#include "nic_ipc/card_channel.h"

// A worker's channel to its card; closed when it goes out of scope.
using card_ipc_channel_s = card_channel_s;

// Opens the channel to the card's grell or core function: "" or the open
// failure text.
std::string card_ipc_open(card_ipc_channel_s* ch, const card_s& card);

// Opens a worker's channel for its context (card, status, error): status 0
// and true, or status -1 and the open failure in error.
template <class Ctxt>
bool card_ipc_open_for(card_ipc_channel_s* ch, Ctxt& ctxt) {
    ctxt.error = card_ipc_open(ch, ctxt.card);
    ctxt.status = ctxt.error.empty() ? 0 : -1;
    return ctxt.status == 0;
}

// One exchange of a catalogue message on an open channel: req goes out, the
// reply comes back into *rsp. A reply shorter than the message declares
// fails, a longer one is accepted and its tail dropped; a reply with a status
// word must carry 0 or 11 in it (0 alone where the message says so). "" or
// the text of the first failed check, worded by opts.wording, else by the
// message's family, else as above. With IGNORE_IPC_ERR (unless opts.strict)
// the card errno and the send failure are not examined, but a failed
// exchange still fails the size check. *result (when given) gets what
// happened: the length of a reply whose length varies, the kind of failure.
template <class Req, class Rsp>
std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_msg_def_s<Req, Rsp>& msg,
                              const Req& req, Rsp* rsp, const card_msg_opts_s& opts = {},
                              card_msg_result_s* result = nullptr) {
    const card_msg_result_s r = card_msg_exchange(ch, msg, req, rsp, opts);
    if (result) *result = r;
    return card_msg_text(msg, r, card.uuid, card.bdf, opts.wording);
}
template <class Rsp>
std::string card_ipc_exchange(card_ipc_channel_s* ch, const card_s& card, const card_msg_def_s<void, Rsp>& msg,
                              Rsp* rsp, const card_msg_opts_s& opts = {}, card_msg_result_s* result = nullptr) {
    const card_msg_result_s r = card_msg_exchange(ch, msg, rsp, opts);
    if (result) *result = r;
    return card_msg_text(msg, r, card.uuid, card.bdf, opts.wording);
}

// Open, one exchange, close.
template <class Req, class Rsp>
std::string card_ipc_request(const card_s& card, const card_msg_def_s<Req, Rsp>& msg, const Req& req, Rsp* rsp,
                             const card_msg_opts_s& opts = {}) {
    card_ipc_channel_s ch;
    std::string err = card_ipc_open(&ch, card);
    if (!err.empty()) return err;
    return card_ipc_exchange(&ch, card, msg, req, rsp, opts);
}

// The card's DEVICE_INFO reply into rsp: the one selection read in this run
// when there is one (checked as the exchange checks a reply; a card costs one
// DEVICE_INFO per run), else exchanged on the open channel. msg words the
// failure texts. "" or the failure text.
std::string device_info_reply(card_ipc_channel_s* ch, const card_s& card,
                              const card_msg_def_s<void, device_info_get_rsp_s>& msg, device_info_get_rsp_s* rsp);

// A reply that is extra to what the worker shows (the health monitor line of
// show card): true when it arrived whole and passed every check, whatever
// IGNORE_IPC_ERR says; a card that cannot tell is shown without it.
template <class Req, class Rsp>
bool card_ipc_extra(card_ipc_channel_s* ch, const card_msg_def_s<Req, Rsp>& msg, const Req& req, Rsp* rsp) {
    return card_msg_exchange(ch, msg, req, rsp, {.strict = true}).ok();
}
