// The card's flash service (endpoint 12): the card information the firmware
// commands read, answered from settable per-card state:
//
//   cardemu ctl set 0 board_id 0x00010007
//
// The SOC running bank follows the device service's "fw_running" (1 A, 2 B,
// 3 gold), so that both services tell one story.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "api/jvx_device_msg.h"
#include "api/jvx_flash_msg.h"
#include "emu/emu.h"

namespace {

std::string board_id(const emu::card_topology&) { return "0x00010005"; }

std::string set_u32(emu::card_state&, const std::string& v) {
    char* end = nullptr;
    errno = 0;
    unsigned long long n = strtoull(v.c_str(), &end, 0);
    return !v.empty() && !*end && !errno && n <= 0xffffffffull && v[0] != '-' ? "" : "a number from 0 to 4294967295";
}

void card_info_get(emu::card_state& card, const emu::request&, emu::reply& rsp) {
    fwupdate_card_info_get_rsp_s r;
    memset(&r, 0, sizeof(r));
    r.version = 1;
    r.board_id = static_cast<uint32_t>(card.num("board_id"));
    r.asic = DEVICE_ASIC_OSTREL;
    switch (card.num("fw_running")) {
        case DEVICE_FW_PARTITION_B:
            r.soc_running = FWUPDATE_BANK_B;
            break;
        case DEVICE_FW_PARTITION_GOLD:
            r.soc_running = FWUPDATE_BANK_GOLD;
            break;
        default:
            r.soc_running = FWUPDATE_BANK_A;
            break;
    }
    r.soc_startup = r.soc_running;
    r.suc_running = r.suc_startup = r.soc_running == FWUPDATE_BANK_B ? FWUPDATE_BANK_B : FWUPDATE_BANK_A;
    rsp.set(r);
}

}  // namespace

EMU_HANDLER(JVX_EP_FLASH, FWUPDATE_CARD_INFO_GET_OPCODE, card_info_get);

EMU_STATE_KEY("board_id", board_id, set_u32);
