// The card handle checks, the per-card error text, and the common call: the
// API's face of the card-message layer (nic_ipc/card_channel.h), the one way
// an API operation sends a message to a card's firmware.
//
// Adding an operation: declare its wire records and its message in the
// catalogue (cardmsg/*_msg.h, see cardmsg/card_msg.h), then
//
//     device_role_get_req_s req{};
//     device_role_get_rsp_s rsp;
//     jvx_status_e st = jvx_card_msg(&handle, k_device_role_get_msg, req, &rsp, &err);
//     if (st == JVX_STATUS_OK) *role = static_cast<device_role_e>(rsp.role);
//
// An operation with checks of its own between the handle check and the
// exchange (a port UUID to decode, say) calls jvx_card_msg_validate, its
// checks, then jvx_card_msg_send. One with several exchanges on one channel
// calls jvx_card_msg_validate, jvx_card_msg_open, then jvx_card_msg_exchange
// per message. Each takes the message's declared records: a request record
// out, a reply record back (the byte forms are the typed forms' last step).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"
#include "base/text_field.h"
#include "nic_ipc/card_channel.h"

// Card UUID text: 8-4-4-4-12 hexadecimal digits, either case.
bool is_uuid_valid(const std::string& text);
// PCIe BDF text: dddd:bb:dd.f in hexadecimal, either case, literal dot.
bool is_bdf_valid(const std::string& text);

// Splits a port UUID (six card-identity bytes, 4242-4242-0000, the ifindex as
// eight hexadecimal digits). 0, or 11 for anything else.
jvx_status_e jvx_port_uuid_deconstruct(const std::string& port_uuid, uint32_t* ifindex, uint8_t bytes[6]);

// Checks the handle and fills its empty member from the host's PCI data.
// 0; 11 for missing or malformed texts; 255 when the card is not found.
jvx_status_e jvx_card_handle_validate(jvx_card_handle_s* handle);

// "NIC <uuid> (<bdf>) : <text>\n" and "NIC (<bdf>) : <text>\n".
std::string jvx_card_error_msg(const jvx_card_handle_s* handle, const std::string& text);
std::string jvx_card_error_msg(const std::string& bdf, const std::string& text);

// One card message: the catalogue's declaration (cardmsg/card_msg.h).
using jvx_msg_s = card_msg_s;

// The handle step of the common call: on failure *err is replaced by the
// per-card "ERROR - Invalid card handle" and the validation status returned.
jvx_status_e jvx_card_msg_validate(jvx_card_handle_s* handle, std::string* err);

// The exchange steps of the common call on a validated handle: open, one
// exchange, transport/size/status checks, close. On success the first
// rsp_len reply bytes are in rsp; on failure *err is replaced by the per-card
// text and rsp is untouched.
jvx_status_e jvx_card_msg_send(const jvx_card_handle_s& handle, const jvx_msg_s& msg, const void* req,
                               size_t req_len, void* rsp, size_t rsp_len, std::string* err);

// One channel kept for the exchanges of one operation (a walk, a read then a
// write); closed when it goes out of scope, on every path.
using jvx_card_channel_s = card_channel_s;

// While one lives, the calling thread's common calls (jvx_card_msg_send) to
// one card share a channel: opened by the first call, kept while the calls
// succeed, opened afresh after a failure or for another card. For a worker
// that makes many calls to its card (a QoS view reads seven tables per port);
// the exchanges stay the same, only the channel set-up per call goes.
// Scopes do not nest: an inner one stands aside for the outer. A worker that
// also sends messages of its own (app/runtime/card_ipc.h) sets bdf to its
// card's and sends them over ch: the API's calls then take that channel on.
class jvx_card_channel_keep {
  public:
    jvx_card_channel_keep();
    ~jvx_card_channel_keep();
    jvx_card_channel_keep(const jvx_card_channel_keep&) = delete;
    jvx_card_channel_keep& operator=(const jvx_card_channel_keep&) = delete;

    std::string bdf;  // the card the channel is open to
    jvx_card_channel_s ch;

  private:
    bool active_ = false;
};

// The open step of the common call on a validated handle.
jvx_status_e jvx_card_msg_open(const jvx_card_handle_s& handle, jvx_card_channel_s* ch, std::string* err);
// One exchange with the checks of the common call on an open channel; the
// same contract as jvx_card_msg_send (status: jvx_card_msg_result).
jvx_status_e jvx_card_msg_exchange(const jvx_card_handle_s& handle, jvx_card_channel_s* ch, const jvx_msg_s& msg,
                                   const void* req, size_t req_len, void* rsp, size_t rsp_len, std::string* err);

template <class T>
constexpr bool jvx_wire_record_v = std::is_trivially_copyable_v<T> && std::is_standard_layout_v<T>;

// The API's words for a failed exchange: the commands' texts, but a status
// word is shown as its status text ("ERROR - Failed to get NIC, status :
// Generic error").
std::string jvx_msg_wording(const card_msg_fail_s& fail);
// The status and the per-card text (into *err) of an exchange's result: 6 for
// the card's errno and a failed exchange, 15 for a short reply, the status
// word translated; 0 and *err untouched for a success.
jvx_status_e jvx_card_msg_result(const jvx_card_handle_s& handle, const jvx_msg_s& msg, const card_msg_result_s& r,
                                 std::string* err);

// The exchange steps of the common call with a request record, on a handle
// validated already.
template <class M, class Req, class Rsp>
    requires std::is_base_of_v<card_msg_s, M>
jvx_status_e jvx_card_msg_send(const jvx_card_handle_s& handle, const M& msg, const Req& req, Rsp* rsp,
                               std::string* err) {
    static_assert(jvx_wire_record_v<Req> && jvx_wire_record_v<Rsp>, "wire records are plain structs");
    card_msg_records_check<M, Req, Rsp>();
    return jvx_card_msg_send(handle, msg, &req, sizeof(Req), rsp, sizeof(Rsp), err);
}

// The common call with a request record.
template <class M, class Req, class Rsp>
    requires std::is_base_of_v<card_msg_s, M>
jvx_status_e jvx_card_msg(jvx_card_handle_s* handle, const M& msg, const Req& req, Rsp* rsp, std::string* err) {
    jvx_status_e status = jvx_card_msg_validate(handle, err);
    if (status != JVX_STATUS_OK) return status;
    return jvx_card_msg_send(*handle, msg, req, rsp, err);
}

// One exchange of request and reply records on an open channel.
template <class M, class Req, class Rsp>
    requires std::is_base_of_v<card_msg_s, M>
jvx_status_e jvx_card_msg_exchange(const jvx_card_handle_s& handle, jvx_card_channel_s* ch, const M& msg,
                                   const Req& req, Rsp* rsp, std::string* err) {
    static_assert(jvx_wire_record_v<Req> && jvx_wire_record_v<Rsp>, "wire records are plain structs");
    card_msg_records_check<M, Req, Rsp>();
    return jvx_card_msg_exchange(handle, ch, msg, &req, sizeof(Req), rsp, sizeof(Rsp), err);
}

// The common call for a message without request payload.
template <class M, class Rsp>
    requires std::is_base_of_v<card_msg_s, M>
jvx_status_e jvx_card_msg(jvx_card_handle_s* handle, const M& msg, Rsp* rsp, std::string* err) {
    static_assert(jvx_wire_record_v<Rsp>, "wire records are plain structs");
    card_msg_records_check<M, void, Rsp>();
    jvx_status_e status = jvx_card_msg_validate(handle, err);
    if (status != JVX_STATUS_OK) return status;
    return jvx_card_msg_send(*handle, msg, nullptr, 0, rsp, sizeof(Rsp), err);
}

// A count a card (or a listing) reports, limited to the room the record has;
// a negative count means none.
inline size_t jvx_count_clamp(int64_t count, size_t room) {
    if (count <= 0) return 0;
    return static_cast<uint64_t>(count) < room ? static_cast<size_t>(count) : room;
}
