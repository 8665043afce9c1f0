/*
 * Small shared helpers whose only state is one constant name table. A LIF UUID is built from a LIF
 * id and a card id and parsed back. Breakout modes and their names translate through that table,
 * which is indexed by enum value. jvx_card_sdk_init finds a card's resource function before
 * mapping it for register access.
 */
#include "api/jvx_util.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "api/jvx_common.h"
#include "api/jvx_internal.h"
#include "sdk/include/sdk/pci_ids.h"
#include "sdk/lib/pal/card_sdk.h"

namespace {

// Indexed by jvx_port_breakout_mode_e: entry 0, the empty name, belongs to NONE, so the name
// lookup starts at 1.
const char* const BREAKOUT_NAMES[] = {"",         "2x200g",   "4x100g",   "2x400g-4", "4x200g-2", "8x100g-1",
                                      "1x800g-4", "2x400g-2", "4x200g-1", "1x400g-4", "4x100g-1"};
constexpr uint32_t BREAKOUT_MAX = 10;

}  // namespace

int jvx_execute_command(const std::string& command, std::string& output) {
    output.clear();
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    char piece[128];
    while (fgets(piece, sizeof(piece), p)) output += piece;
    int status = pclose(p);
    if (!output.empty() && output.back() == '\n') output.pop_back();
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : status;
}

std::string jvx_uuid_to_str(const uint8_t* b) {
    // Sixteen bytes make 32 hex digits plus four dashes, 36 characters, and the terminator.
    char text[37];
    snprintf(text, sizeof(text), "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x", b[0], b[1],
             b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    return text;
}

std::string jvx_lif_uuid_from_id(uint16_t lif_id, const uint8_t* card_id) {
    uint32_t head = 0x70000000u | lif_id;
    // The head goes in little-endian: LIF id 0x12 gives head 0x70000012, stored as bytes 12 00 00
    // 70, so the text begins "12000070"; the last six bytes are the card id.
    uint8_t b[16] = {static_cast<uint8_t>(head), static_cast<uint8_t>(head >> 8), static_cast<uint8_t>(head >> 16),
                     static_cast<uint8_t>(head >> 24), 1, 0, 0, 0, 0x42, 0x42};
    for (int i = 0; i < 6; i++) b[10 + i] = card_id[i];
    return jvx_uuid_to_str(b);
}

uint32_t jvx_lif_id_from_uuid(const std::string& lif_uuid) {
    uint32_t v = static_cast<uint32_t>(strtoul(lif_uuid.substr(0, 8).c_str(), nullptr, 16));
    // The inverse of the above: "12000070" parses to 0x12000070, and the byte swap gives
    // 0x70000012, the head with its top bits rather than the bare LIF id.
    return __builtin_bswap32(v);
}

uint32_t jvx_port_breakout_mode(jvx_port_breakout_mode_e mode) {
    // Values outside 1 to BREAKOUT_MAX, NONE included, become 0.
    return mode >= 1 && mode <= BREAKOUT_MAX ? static_cast<uint32_t>(mode) : 0;
}

jvx_port_breakout_mode_e jvx_port_breakout_mode(const std::string& name) {
    for (uint32_t m = 1; m <= BREAKOUT_MAX; m++) {
        if (name == BREAKOUT_NAMES[m]) return static_cast<jvx_port_breakout_mode_e>(m);
    }
    return JVX_PORT_BREAKOUT_MODE_NONE;
}

const char* jvx_port_breakout_mode_name(jvx_port_breakout_mode_e mode) {
    return mode <= BREAKOUT_MAX ? BREAKOUT_NAMES[mode] : "";
}

std::string jvx_current_time_get() {
    time_t now = time(nullptr);
    std::string t = ctime(&now);
    if (!t.empty() && t.back() == '\n') t.pop_back();
    for (char& c : t) {
        // Spaces become underscores and colons become dashes, so the returned text has neither.
        if (c == ' ') c = '_';
        if (c == ':') c = '-';
    }
    return t;
}

jvx_status_e jvx_card_sdk_init(jvx_card_handle_s* handle, std::string& error) {
    nic_ipc_card_info_s info;
    bool info_read = false;
    jvx_status_e status = jvx_card_handle_validate_info(handle, &info, &info_read);
    if (status != JVX_STATUS_OK) {
        error = jvx_card_error_msg(handle, "ERROR - Invalid card handle");
        return status;
    }
    // A handle that came complete was not looked up: find its resource
    // function now, alone (the mapping needs no device node of the card's
    // other functions), unless the caller brought it. Without one the mapping
    // below fails with an empty name.
    std::string rsc_bdf = handle->rsc_bdf;
    // When info_read is set, the validation looked the card up and its resource BDF comes from
    // that lookup. Otherwise a caller-given rsc_bdf is kept, and one is derived from handle->bdf
    // only when it is empty.
    if (info_read) {
        rsc_bdf = jvx_text_field(info.dev.rsc_bdf);
    } else if (rsc_bdf.empty()) {
        memset(&info, 0, sizeof(info));
        device_bdf_from_hyvo_bdf(handle->bdf.c_str(), sdk::pci::RSC_DEVICE_ID, info.dev.rsc_bdf);
        rsc_bdf = jvx_text_field(info.dev.rsc_bdf);
    }
    // A failure to map the BARs names the resource BDF; any other failure names the card's BDF.
    switch (card_sdk_map(rsc_bdf)) {
        case CARD_SDK_MAP_OK: return JVX_STATUS_OK;
        case CARD_SDK_MAP_BARS_FAILED:
            error = jvx_card_error_msg(handle, "ERROR - Failed to initialize PAL with resource device " + rsc_bdf);
            return JVX_STATUS_GENERIC_ERR;
        default:
            error = jvx_card_error_msg(handle, "ERROR - Failed to initialize PAL, card BDF " + handle->bdf);
            return JVX_STATUS_GENERIC_ERR;
    }
}
