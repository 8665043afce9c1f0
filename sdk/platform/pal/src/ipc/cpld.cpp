// CPLD, LEDs and reset reasons through the card's platform service, and the
// board operations that only the card itself performs (fixed answers).
#include "sdk/platform/pal/src/ipc/pal_ipc.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

// The CPLD id of this product's boards; bit 1 tells board variants apart.
constexpr uint32_t PAL_VELNOR_CPLD_ID = 0x39;
// Masked out of both sides before the compare, so ids 0x39 and 0x3B both count as this product:
// 0x39 & ~0x2 stays 0x39, and 0x3B & ~0x2 is 0x39 too.
constexpr uint32_t PAL_CPLD_ID_VARIANT_BIT = 0x2;

// Runs one CPLD query and turns any negative result, whether a failed exchange or a negated card
// status, into 0, so a caller cannot tell a failed query from a register that reads 0.
int32_t pal_cpld_value(int32_t (*request)(uint32_t*)) {
    uint32_t value = 0;
    return request(&value) < 0 ? 0 : static_cast<int32_t>(value);
}

// Reset-event bit to reason code, in the order the bits are looked at: a
// board-level cause outranks the resets it brings along.
struct pal_rst_event_s {
    // Bits tested against the event word; one entry may cover several bits, as 3u << 2 matches on
    // either bit 2 or bit 3.
    uint32_t mask;
    // Index into PAL_RST_REASON_TEXT, as pal_get_rst_reason_descr reads it.
    int32_t reason;
};
constexpr pal_rst_event_s PAL_RST_EVENTS[] = {
    {1u << 13, 12}, {1u << 12, 11}, {1u << 5, 1},   {1u << 9, 5},   {1u << 10, 9},  {1u << 8, 4},
    {1u << 7, 3},   {1u << 6, 2},   {1u << 16, 16}, {1u << 17, 17}, {1u << 18, 18}, {1u << 19, 19},
    {1u << 20, 20}, {1u << 21, 21}, {1u << 22, 22}, {1u << 14, 13}, {3u << 2, 8},   {1u << 11, 10},
    {1u << 0, 6},   {1u << 1, 7},   {1u << 15, 15}, {1u << 4, 14},
};

// Indexed by reason code: 23 entries, codes 0 to 22, with entry 0 also standing in for codes past
// the end.
constexpr const char* PAL_RST_REASON_TEXT[] = {
    "Unknown",
    "Software power cycle",
    "Voltage reduction device fault",
    "Thermal trip",
    "Host power cycle",
    "AC power cycle/CPLD reload",
    "Software warm reboot",
    "Kernel panic",
    "Pcie reset",
    "BMC power cycle",
    "NCSID power cycle",
    "eSecure enabled",
    "ASIC warm reset",
    "Runtime watchdog reset",
    "Hardware watchdog reset",
    "Software thermal trip",
    "Power reset",
    "Internal reset",
    "Reset sequence timeout",
    "ASIC power cycle",
    "Temperature watchdog timeout",
    "Reboot by POWER_OK de-assertion request",
    "Cold boot",
};
// Highest code pal_get_rst_reason_descr accepts; codes 23 to 26 pass that check but have no text
// of their own and get entry 0.
constexpr int32_t PAL_RST_REASON_MAX = 26;

}  // namespace

// Each getter returns the CPLD value, or 0 when the query fails.
int32_t pal_get_cpld_rev() { return pal_cpld_value(pal_ipc_c_cpld_rev); }
int32_t pal_get_cpld_id() { return pal_cpld_value(pal_ipc_c_cpld_id); }
int32_t pal_get_cpld_minor_rev() { return pal_cpld_value(pal_ipc_c_cpld_minor_rev); }
int32_t pal_cpld_boot_status() { return pal_cpld_value(pal_ipc_c_cpld_boot_status); }

// A failed id query reads as 0, which does not match, so the card is then taken as not this
// product.
bool pal_is_velnor_card() {
    uint32_t id = static_cast<uint32_t>(pal_get_cpld_id());
    return (id & ~PAL_CPLD_ID_VARIANT_BIT) == (PAL_VELNOR_CPLD_ID & ~PAL_CPLD_ID_VARIANT_BIT);
}

// The setters return 0 on success, the negated card status, or a negative exchange error;
// pal_get_system_led returns the LED value itself.
int32_t pal_system_set_led(uint8_t led, uint8_t state) { return pal_ipc_c_system_set_led(led, state); }
int32_t pal_get_system_led() { return pal_ipc_c_get_system_led(); }
int32_t pal_cpld_set_card_status(uint8_t status) { return pal_ipc_c_cpld_set_card_status(status); }

int32_t pal_write_fw_ver_to_cpld(uint8_t a, uint8_t b, uint8_t c, uint8_t d) {
    return pal_ipc_c_write_fw_ver_to_cpld(a, b, c, d);
}

// A failed request yields 0, so no event bit is set and pal_get_rst_reason answers 0.
uint32_t pal_get_reset_events() {
    int32_t events = pal_ipc_c_get_rst_event();
    return events < 0 ? 0 : static_cast<uint32_t>(events);
}

// The first entry of PAL_RST_EVENTS whose mask meets the event word wins: for events 0x2021 (bits
// 13, 5 and 0) the {1u << 13, 12} entry comes first and the answer is 12, not 1 or 6. No matching
// bit gives 0.
int32_t pal_get_rst_reason() {
    uint32_t events = pal_get_reset_events();
    for (const auto& e : PAL_RST_EVENTS) {
        if (events & e.mask) return e.reason;
    }
    return 0;
}

// Negative codes and codes above PAL_RST_REASON_MAX get "Invalid reason"; the rest index the text
// table.
const char* pal_get_rst_reason_descr(int32_t code) {
    if (code < 0 || code > PAL_RST_REASON_MAX) return "Invalid reason";
    // Entry count of the text table, 23, worked out at compile time, so a text added to the table
    // widens the named range with no other change.
    constexpr int32_t named = sizeof(PAL_RST_REASON_TEXT) / sizeof(PAL_RST_REASON_TEXT[0]);
    return code < named ? PAL_RST_REASON_TEXT[code] : PAL_RST_REASON_TEXT[0];
}

// The operations from here on send nothing to the card and answer with fixed values: -1 for the
// int32 results, false for the bool ones, 0 for the unsigned ones, and the void ones do nothing.
int32_t pal_update_qsfp_led() { return -1; }

int32_t pal_get_cpld_slot_id() { return -1; }
int32_t pal_get_cpld_pca_rev() { return -1; }
int32_t pal_cpld_erase() { return -1; }
int32_t pal_cpld_read_flash(uint8_t*, uint32_t) { return -1; }
int32_t pal_cpld_write_flash(const uint8_t*, uint32_t) { return -1; }
int32_t pal_write_qsfp_alarm_temp(uint32_t, uint32_t) { return -1; }
int32_t pal_write_qsfp_warning_temp(uint32_t, uint32_t) { return -1; }
int32_t pal_enable_auxiliary_fan() { return -1; }
int32_t pal_disable_auxiliary_fan() { return -1; }
int32_t pal_puf_err_cnt() { return -1; }
int32_t pal_cpld_write_feature_row(const uint8_t*, uint32_t) { return -1; }
int32_t pal_cpld_ufm3(uint8_t*, uint32_t) { return -1; }
int32_t pal_cpld_get_sku_id() { return -1; }
int32_t pal_cpld_vr12_read_swi_csr(uint32_t, uint32_t*) { return -1; }
int32_t pal_cpld_vr12_write_swi_csr(uint32_t, uint32_t) { return -1; }
int32_t pal_cpld_vr12_read_mes(uint32_t, uint32_t*) { return -1; }
int32_t pal_cpld_vr12_write_mes(uint32_t, uint32_t) { return -1; }
int32_t pal_cpld_vr12_read_ncsi_hw_arb(uint32_t, uint32_t*) { return -1; }
int32_t pal_cpld_vr12_write_ncsi_hw_arb(uint32_t, uint32_t) { return -1; }
int32_t pal_cpld_vr12_read_mac0_csr(uint32_t, uint32_t*) { return -1; }
int32_t pal_cpld_vr12_write_mac0_csr(uint32_t, uint32_t) { return -1; }
int32_t pal_cpld_vr12_read_mac0(uint32_t, uint32_t*) { return -1; }
int32_t pal_cpld_vr12_write_mac0(uint32_t, uint32_t) { return -1; }
int32_t pal_cpld_vr12_read_serdes(uint32_t, uint32_t*) { return -1; }
int32_t pal_cpld_vr12_write_serdes(uint32_t, uint32_t) { return -1; }
int32_t pal_cpld_vr12_read_pc(uint32_t, uint32_t*) { return -1; }
int32_t pal_cpld_vr12_write_pc(uint32_t, uint32_t) { return -1; }
int32_t smbus_read(uint32_t, uint32_t, uint8_t*, uint32_t) { return -1; }
int32_t smbus_write(uint32_t, uint32_t, const uint8_t*, uint32_t) { return -1; }
int32_t pal_qsfp_mdio_read(uint16_t*, uint8_t, uint16_t, uint32_t, uint32_t) { return -1; }
int32_t pal_qsfp_mdio_write(uint16_t, uint8_t, uint16_t, uint32_t, uint32_t) { return -1; }
int32_t pal_qsfp_phy_read(uint16_t*, uint8_t, uint32_t, uint32_t) { return -1; }
int32_t pal_qsfp_phy_write(uint16_t, uint8_t, uint32_t, uint32_t) { return -1; }
int32_t pal_read_iin(uint32_t*) { return -1; }
bool pal_cpld_verify_idcode() { return false; }
bool pal_cpld_hwlock_enabled() { return false; }
bool pal_cpld_is_alom_present() { return false; }
bool pal_is_card_selvik2_with_capability() { return false; }
bool pal_is_card_wex() { return false; }
bool pal_is_wex_mac_based_on_slotid() { return false; }
uint64_t pal_cpld_get_base_mac() { return 0; }
uint32_t pal_cpld_get_num_macs() { return 0; }
uint32_t pal_cpld_get_serial_num() { return 0; }
bool pal_is_card_in_mtp() { return false; }
void pal_write_core_temp(int32_t) {}
void pal_write_hbm_temp(int32_t) {}
void pal_write_board_temp(int32_t) {}
void pal_write_hbmwarning_temp(int32_t) {}
void pal_write_hbmcritical_temp(int32_t) {}
void pal_write_hbmfatal_temp(int32_t) {}
void pal_cpld_reload_reset() {}
void pal_cpld_increment_liveness() {}
void pal_power_cycle() {}
void pal_cpld_reset_rd1173_port(uint32_t) {}
void pal_cpld_reset_hold_rd1173(bool) {}
void pal_enable_temperature_timeout() {}
