// The multiplane status word of the card's pipeline service (endpoint 24):
// plane status bitmap in bits 0-7, epoch in bits 8-15.
//
//   cardemu ctl set 0 multiplane 0x0305     planes 0 and 2 up, epoch 3
#include <cerrno>
#include <cstdlib>
#include <string>

#include "cardmsg/jvx_pipeline_msg.h"
#include "emu/emu.h"

namespace {

// Cards differ, so a view that mixes up cards shows it.
std::string default_multiplane(const emu::card_topology& t) {
    return std::to_string(((t.index + 1) & 0xff) << 8 | (0x0f >> (t.index % 4)));
}

std::string set_multiplane(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    unsigned long n = strtoul(v.c_str(), &end, 0);
    return !v.empty() && !*end && !errno && n <= 0xffff && v[0] != '-' ? "" : "a number from 0 to 0xffff";
}

void multiplane_bmp_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    multiplane_bmp_get_rsp_s r{};
    r.bmp = static_cast<uint16_t>(card.num("multiplane"));
    rsp.set(r);
}

void multiplane_bmp_update(emu::card_state& card, const emu::request& req, emu::reply& rsp) {
    card.kv["multiplane"] = std::to_string(req.as<multiplane_bmp_update_req_s>().bmp);
    rsp.set(uint32_t{0});
}

}  // namespace

EMU_MSG_HANDLER(k_multiplane_bmp_get_msg, multiplane_bmp_get);
EMU_MSG_HANDLER(k_multiplane_bmp_update_msg, multiplane_bmp_update);
EMU_STATE_KEY("multiplane", default_multiplane, set_multiplane);
