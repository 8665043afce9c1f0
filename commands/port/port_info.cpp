/*
 * Reads each requested port's info record from a card and turns the record's numeric codes into
 * display text. port_info_get_cb walks the context's ifindexes over one channel and appends a
 * port_info_s per answered port. A second pass then asks for transceiver firmware versions, only
 * for ports whose status is 0. Most *_to_str functions share code_text, which indexes a sized name
 * table and falls back to a default for out-of-range or unnamed codes; xcvr_type_to_str instead
 * searches a sparse list of codes. The last helpers pick the loopback and down-reason values out
 * of the record's fields.
 */
#include "commands/port/port_info.h"

#include <cstdio>
#include <cstring>
#include <iterator>

#include "api/jvx_common.h"
#include "app/runtime/card_ipc.h"
#include "app/runtime/ip_addr.h"
#include "cardmsg/jvx_flash_msg.h"

namespace {

// The text of a code from a table of names; a code beyond it, or without a
// name, gets the table's other text.
template <size_t N>
const char* code_text(const char* const (&names)[N], uint32_t code, const char* other) {
    // N is the table's length, so the bound is checked before the index. For example,
    // port_speed_to_str(8) gives "400G", while 0 (a null slot) and 12 (past N = 10) both give
    // "default".
    return code < N && names[code] ? names[code] : other;
}

void xcvr_versions_get(card_ipc_channel_s* ch, port_info_get_ctxt_s& ctxt, port_info_s& rec) {
    xcvr_version_get_rsp_s rsp{};
    // Asks by the physical port the info reply named, not by the ifindex.
    const xcvr_version_get_req_s req{static_cast<uint8_t>(rec.body.physical_port)};
    // Uses the same card channel as the info exchanges.
    std::string err = card_ipc_exchange(ch, ctxt.card, k_xcvr_version_get_msg, req, &rsp);
    if (!err.empty()) {
        // Kept as the worker's last word on the card, which still succeeds.
        ctxt.error = std::move(err);
        return;
    }
    // versions_valid is set only after both texts are filled, so a failed exchange leaves them
    // empty and the flag false.
    rec.fw_active = jvx_text_field(rsp.active);
    rec.fw_inactive = jvx_text_field(rsp.inactive);
    rec.versions_valid = true;
}

}  // namespace

void port_info_get_cb(port_info_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    // With no channel, port_infos stays empty.
    if (!port_worker_begin(&ch, ctxt)) return;
    // Reserved up front, so the emplace_back calls below never reallocate.
    ctxt.port_infos.reserve(ctxt.ifindexes.size());
    for (uint32_t ifindex : ctxt.ifindexes) {
        port_info_s& rec = ctxt.port_infos.emplace_back();
        rec.ifindex = ifindex;
        // Only the PORT_INFO_XCVR_DETAIL bit of xcvr_detail is sent.
        const port_info_get_req_s req{ifindex, static_cast<uint8_t>(ctxt.xcvr_detail & PORT_INFO_XCVR_DETAIL), {}};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_port_info_get_msg, req, &rec.body);
        if (!ctxt.error.empty()) {
            // The failing port's record is dropped and the earlier ones are kept. No versions are
            // fetched for any of them, because the return skips the second pass.
            ctxt.port_infos.pop_back();
            ctxt.status = -1;
            return;
        }
        rec.status = rec.body.status;
        // A non-zero status zeroes the whole body, so the printers never see leftover reply bytes;
        // the version pass also skips such a port.
        if (rec.status != 0) memset(&rec.body, 0, sizeof(rec.body));
    }
    // Versions are asked only after every info exchange has succeeded; a version failure here sets
    // ctxt.error but not status.
    for (port_info_s& rec : ctxt.port_infos) {
        if (rec.status == 0) xcvr_versions_get(&ch, ctxt, rec);
    }
}

const char* port_speed_to_str(uint32_t code) {
    // Slot 0 is null, so code 0 prints "default", just as codes past 9 do.
    static const char* const names[] = {nullptr, "1G", "10G", "25G", "40G", "50G", "100G", "200G", "400G", "800G"};
    return code_text(names, code, "default");
}

const char* port_fec_to_str(uint32_t code) {
    static const char* const names[] = {nullptr, "FC", "RS"};
    return code_text(names, code, "None");
}

const char* port_pause_to_str(uint32_t code) {
    static const char* const names[] = {nullptr, "LINK", "PFC"};
    return code_text(names, code, "NONE");
}

const char* port_state_to_str(uint32_t code) {
    static const char* const names[] = {nullptr, "UP", "DOWN"};
    return code_text(names, code, "None");
}

const char* port_type_to_str(uint32_t code) {
    static const char* const names[] = {nullptr, "ETH", "MGMT"};
    return code_text(names, code, "NONE");
}

const char* port_cable_to_str(uint32_t code) {
    static const char* const names[] = {nullptr, "Copper", "Fiber"};
    return code_text(names, code, "None");
}

const char* port_loopback_to_str(uint32_t code) {
    // Unlike the tables above, code 0 has its own name, which matches the fallback text.
    static const char* const names[] = {
        "NONE", "MAC", "PHY", "PCS", "XCVR-HOST-INPUT", "XCVR-HOST-OUTPUT", "XCVR-MEDIA-INPUT", "XCVR-MEDIA-OUTPUT",
    };
    return code_text(names, code, "NONE");
}

const char* port_down_reason_to_str(uint32_t code) {
    // Slot 1 is null, so code 1 reads "Unknown", like any code above 16.
    static const char* const names[] = {
        "None",
        nullptr,
        "Admin down",
        "Transceiver removed",
        "Transceiver not ready",
        "Transceiver bad",
        "Transceiver unsupported",
        "Transceiver comms fault",
        "Transceiver power fault",
        "Transceiver thermal fault",
        "Cable type mismatch",
        "Speed mismatch",
        "Auto-negotiation failed",
        "Link training failed",
        "No signal",
        "Module loss of signal",
        "MAC not synced",
    };
    return code_text(names, code, "Unknown");
}

const char* xcvr_kind_to_str(uint32_t code) {
    static const char* const names[] = {nullptr, "SFP", "QSFP", "QSFP28", "QSFP_CMIS", "OSFP"};
    return code_text(names, code, "Unknown");
}

const char* xcvr_state_to_str(uint32_t code) {
    // Codes 2 to 8 have no name and read "UNKNOWN", as do codes above 19.
    static const char* const names[] = {
        "REMOVED",
        "INSERTED",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "SPROM-PENDING",
        "SPROM-READ",
        "SPROM-READ-ERROR",
        "SPROM-READ-NOTIFY",
        "SPROM-WAIT-MODULE-READY",
        "SPROM-MODULE-BAD",
        "SPROM-MODULE-UNSUPPORTED",
        "SPROM-MODULE-COMMS-FAULT",
        "SPROM-MODULE-POWER-FAULT",
        "SPROM-MODULE-THERMAL-FAULT",
        "SPROM-MODULE-LOS",
    };
    return code_text(names, code, "UNKNOWN");
}

const char* port_enabled_to_str(uint32_t flag) { return flag ? "enabled" : "disabled"; }

const char* xcvr_type_to_str(uint8_t code) {
    struct xcvr_type_s {
        uint8_t code;
        const char* name;
    };
    // The codes are sparse (10 to 49 and 58 are absent, for example), so this is a list of 70
    // pairs searched in order instead of a table indexed by code.
    static const xcvr_type_s types[] = {
        {1, "QSFP-100G-CR4"},
        {2, "QSFP-40GBASE-CR4"},
        {3, "SFP-25GBASE-CR-S"},
        {4, "SFP-25GBASE-CR-L"},
        {5, "SFP-25GBASE-CR-N"},
        {6, "QSFP-50G-CR2-FC"},
        {7, "QSFP-50G-CR2"},
        {8, "QSFP-200G-CR4"},
        {9, "QSFP-400G-CR4"},
        {50, "QSFP-100G-AOC"},
        {51, "QSFP-100G-ACC"},
        {52, "QSFP-100G-SR4"},
        {53, "QSFP-100G-LR4"},
        {54, "QSFP-100G-ER4"},
        {55, "QSFP-40GBASE-ER4"},
        {56, "QSFP-40GBASE-SR4"},
        {57, "QSFP-40GBASE-LR4"},
        {59, "QSFP-25GBASE-SR"},
        {60, "QSFP-25GBASE-LR"},
        {61, "QSFP-25GBASE-ER"},
        {62, "QSFP-25GBASE-AOC"},
        {63, "QSFP-10GBASE-SR"},
        {64, "QSFP-10GBASE-LR"},
        {65, "QSFP-10GBASE-LRM"},
        {66, "QSFP-10GBASE-ER"},
        {67, "QSFP-10GBASE-AOC"},
        {68, "SFP-10GBASE-CU"},
        {69, "QSFP-100G-CWDM4"},
        {70, "QSFP-100G-PSM4"},
        {71, "SFP-25GBASE-ACC"},
        {72, "SFP-10GBASE-T"},
        {73, "SFP-1000BASE-T"},
        {74, "QSFP-200G-AOC"},
        {75, "QSFP-200G-FR4"},
        {76, "QSFP-200G-DR4"},
        {77, "QSFP-200G-SR4"},
        {78, "QSFP-200G-ACC"},
        {79, "QSFP-400G-FR4"},
        {80, "QSFP-400G-DR4"},
        {81, "QSFP-400G-SR4"},
        {82, "QSFP-400G-VR4"},
        {83, "QSFP-400G-AOC"},
        {84, "QSFP-400G-AEC"},
        {85, "QSFP-200G-AEC"},
        {86, "QSFP-400G-LPO"},
        {87, "QSFP-100G-FR4"},
        {88, "QSFP-100G-DR4"},
        {89, "QSFP-800G-CR8"},
        {90, "QSFP-800G-DR8"},
        {91, "QSFP-800G-SR8"},
        {92, "QSFP-800G-FR4"},
        {93, "QSFP-800G-VR8"},
        {94, "QSFP-800G-AOC"},
        {95, "QSFP-800G-AEC"},
        {100, "OSFP-400G-FR4"},
        {101, "OSFP-400G-DR4"},
        {102, "OSFP-400G-SR4"},
        {103, "OSFP-400G-VR4"},
        {104, "OSFP-400G-CR4"},
        {105, "OSFP-400G-AOC"},
        {106, "OSFP-400G-AEC"},
        {107, "OSFP-400G-LPO"},
        {108, "OSFP-800G-FR4"},
        {109, "OSFP-800G-DR8"},
        {110, "OSFP-800G-SR8"},
        {111, "OSFP-800G-VR8"},
        {112, "OSFP-800G-CR8"},
        {113, "OSFP-800G-AOC"},
        {114, "OSFP-800G-AEC"},
        {115, "QSFP-100G-DR"},
    };
    // The first match wins; a code absent from the list, such as 58, falls through to "UNKNOWN".
    for (const xcvr_type_s& t : types) {
        if (t.code == code) return t.name;
    }
    return "UNKNOWN";
}

const char* port_link_fsm_state_to_str(uint8_t code) {
    // Slots 34 to 37 are null, so those codes read "UNKNOWN", like any code past 42.
    static const char* const names[] = {
        "DISABLED",
        "ENABLED",
        "AN_CFG",
        "AN_DISABLED",
        "AN_START",
        "AN_SIGNAL_DETECT",
        "AN_WAIT_HCD",
        "AN_COMPLETE",
        "SERDES_CFG",
        "WAIT_SERDES_RDY",
        "MAC_CFG",
        "SIGNAL_DETECT",
        "AN_DFE_TUNING",
        "DFE_TUNING",
        "DFE_DISABLED",
        "DFE_START_ICAL",
        "DFE_WAIT_ICAL",
        "DFE_START_PCAL",
        "DFE_WAIT_PCAL",
        "DFE_PCAL_CONTINUOUS",
        "CLEAR_MAC_REMOTE_FAULTS",
        "WAIT_MAC_SYNC",
        "WAIT_MAC_FAULTS_CLEAR",
        "WAIT_PHY_LINK_UP",
        "UP",
        "WAIT_MAC_AM_LOCK",
        "ERROR_DISABLED_TEMPERATURE",
        "WAIT_RECONFIGURE",
        "WAIT_XCVR_READY",
        "WAIT_XCVR_LINK_UP",
        "BREAK_LINK",
        "AN_WAIT_UP",
        "AN_LINK_TRAIN",
        "SHUTDOWN",
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        "WAIT_MDI_RECONFIG",
        "WAIT_PCS_RECONFIG",
        "WAIT_PMA_RECONFIG",
        "WAIT_PMA_RESYNC_TX",
        "WAIT_PMA_RESYNC_RX",
    };
    return code_text(names, code, "UNKNOWN");
}

uint32_t port_info_loopback(const port_info_get_rsp_s& rec) {
    // A non-zero loopback byte wins. When the byte is 0, the mode comes from the PORT_CFG_LOOPBACK
    // bits of cfg; if those are also 0, the code is 0 and port_loopback_to_str gives "NONE".
    return rec.loopback ? rec.loopback : port_bits_get(rec.cfg, PORT_CFG_LOOPBACK);
}

uint32_t port_info_down_reason(const port_info_get_rsp_s& rec) {
    // Only the low byte of the extracted field is kept, so values 17 to 255 read "Unknown" in
    // port_down_reason_to_str.
    return port_bits_get(rec.oper, PORT_OPER_DOWN_REASON) & 0xff;
}

std::string port_mac_str(const uint8_t mac[6]) { return mac_to_str(mac); }
