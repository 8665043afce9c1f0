// Diagnostic messages of the emulator itself (endpoint 250), used by the
// transport tests: echo the request, answer with N pattern bytes, or answer
// the next of the card's scripted answers ("diag_script").
#include "emu/emu.h"

namespace {

constexpr uint32_t EP_DIAG = 250;

void diag_echo(emu::card_state&, const emu::request& req, emu::reply& rsp) {
    rsp.data.assign(req.data, req.data + req.len);
}

void diag_sized(emu::card_state&, const emu::request& req, emu::reply& rsp) {
    uint32_t n = req.as<uint32_t>();
    rsp.data.resize(n);
    for (uint32_t i = 0; i < n; i++) rsp.data[i] = static_cast<uint8_t>(i);
}

void diag_scripted(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    rsp.set(emu::script_next(card, "diag_script", 0));
}

}  // namespace

EMU_HANDLER(EP_DIAG, 0x10001, diag_echo);
EMU_HANDLER(EP_DIAG, 0x10002, diag_sized);
EMU_HANDLER(EP_DIAG, 0x10003, diag_scripted);

EMU_SCRIPT_KEY("diag_script");
