/*
 * Renders the transceiver view from each port's info record. The work callback port_info_get_cb
 * fills port_infos, and asks for detail whenever JSON or --detail is set. For each port, xcvr_row
 * writes the module kind, state, cable lengths, vendor fields and optional firmware versions. The
 * vendor fields are read out of the EEPROM image at offsets chosen by module kind. With --detail,
 * text adds an EEPROM hex dump, per-lane monitoring and thresholds, while JSON always adds lanes
 * and thresholds. Packed record fields are copied out through get before use.
 */
#include "commands/port/show_port_transceiver.h"

#include <cstdio>
#include <cstring>

#include "app/card_run.h"
#include "app/runtime.h"
#include "commands/port/port_info.h"
#include "commands/port/port_view.h"

using Cobalt::detail::Command;

namespace {

// Inclusive first and last byte offsets of each vendor field.
struct vendor_range_s {
    uint32_t name[2], part[2], serial[2], rev[2];
};

// The vendor fields' bytes in the EEPROM image, by the module's management
// layout: SFP, CMIS (QSFP_CMIS and OSFP), and the QSFP layout of the rest.
const vendor_range_s& vendor_range(uint32_t kind) {
    static const vendor_range_s sfp{{20, 35}, {40, 55}, {68, 83}, {56, 59}};
    static const vendor_range_s cmis{{129, 144}, {148, 163}, {166, 181}, {164, 165}};
    static const vendor_range_s qsfp{{148, 163}, {168, 183}, {196, 211}, {184, 185}};
    // Kind 1 picks the SFP offsets, 4 or 5 the CMIS ones, and any other value, unknown kinds
    // included, the QSFP ones.
    return kind == 1 ? sfp : kind == 4 || kind == 5 ? cmis : qsfp;
}

// Seven entries in lane_values order, four flags and then three measurements; the label and key
// arrays must stay index-aligned.
const char* const k_lane_labels[] = {"Tx los", "Tx cdr lol", "Rx los", "Rx cdr lol",
                                     "Tx bias in mA", "Tx power in dBm", "Rx power in dBm"};
const char* const k_lane_keys[] = {"tx_los", "tx_cdr_lol", "rx_los", "rx_cdr_lol",
                                   "tx_bias_ma", "tx_power_dbm", "rx_power_dbm"};
const char* const k_threshold_labels[PORT_XCVR_THRESHOLDS] = {
    "Tx bias high alarm in mA",     "Tx bias low alarm in mA",    "Tx bias high warning in mA",
    "Tx bias low warning in mA",    "Tx power high alarm in dBm", "Tx power low alarm in dBm",
    "Tx power high warning in dBm", "Tx power low warning in dBm", "Rx power high alarm in dBm",
    "Rx power low alarm in dBm",    "Rx power high warning in dBm", "Rx power low warning in dBm"};
const char* const k_threshold_keys[PORT_XCVR_THRESHOLDS] = {
    "tx_bias_high_alarm_ma",     "tx_bias_low_alarm_ma",     "tx_bias_high_warning_ma",
    "tx_bias_low_warning_ma",    "tx_power_high_alarm_dbm",  "tx_power_low_alarm_dbm",
    "tx_power_high_warning_dbm", "tx_power_low_warning_dbm", "rx_power_high_alarm_dbm",
    "rx_power_low_alarm_dbm",    "rx_power_high_warning_dbm", "rx_power_low_warning_dbm"};

// The record's fields are packed: read them by value.
template <class T>
T get(const T& field) {
    T v;
    // memcpy copies the bytes without forming a reference to a possibly misaligned member, so T
    // must be trivially copyable.
    memcpy(&v, &field, sizeof(v));
    return v;
}

struct vendor_texts_s {
    std::string name, part, serial, rev;
    explicit vendor_texts_s(const port_info_get_rsp_s& r) {
        // Each field is read between its inclusive first and last offsets for this module's kind.
        const vendor_range_s& v = vendor_range(port_bits_get(r.xcvr, PORT_XCVR_KIND));
        name = xcvr_eeprom_field_str(r.eeprom, v.name[0], v.name[1]);
        part = xcvr_eeprom_field_str(r.eeprom, v.part[0], v.part[1]);
        serial = xcvr_eeprom_field_str(r.eeprom, v.serial[0], v.serial[1]);
        rev = xcvr_eeprom_field_str(r.eeprom, v.rev[0], v.rev[1]);
    }
};

void lane_values(const port_xcvr_lane_s& lane, uint32_t flags[4], float values[3]) {
    // The whole lane is copied out first, and each float is then read again through get, so no
    // member of the packed record is read in place.
    const port_xcvr_lane_s l = get(lane);
    flags[0] = l.tx_los;
    flags[1] = l.tx_cdr_lol;
    flags[2] = l.rx_los;
    flags[3] = l.rx_cdr_lol;
    values[0] = get(l.tx_bias_ma);
    values[1] = get(l.tx_power_dbm);
    values[2] = get(l.rx_power_dbm);
}

// The text's detail (--detail): the EEPROM image, the lanes and the
// thresholds.
void xcvr_detail_text(const port_info_get_rsp_s& r) {
    printf("%-30s : \n", "Xcvr sprom (hex dump)");
    // Sixteen bytes per dump line, indented past the label column.
    for (size_t i = 0; i < PORT_XCVR_EEPROM_SIZE; i += 16) {
        const uint8_t* b = r.eeprom + i;
        printf("%-32s %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x %02x\n", "", b[0],
               b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13], b[14], b[15]);
    }
    printf("\n");
    for (uint32_t l = 0; l < PORT_XCVR_LANES; l++) {
        printf("%-30s : %u\n", "transceiver lane", l);
        print_separator(15, stdout);
        uint32_t flags[4];
        float values[3];
        lane_values(r.lanes[l], flags, values);
        for (int k = 0; k < 7; k++) {
            // Without valid DOM data every lane line reads N/A. Otherwise k 0 to 3 print flags as
            // integers and k 4 to 6 print values[k-4] as floats.
            if (!r.dom_valid) {
                printf("%-30s : N/A\n", k_lane_labels[k]);
            } else if (k < 4) {
                printf("%-30s : %u\n", k_lane_labels[k], flags[k]);
            } else {
                printf("%-30s : %f\n", k_lane_labels[k], static_cast<double>(values[k - 4]));
            }
        }
        print_separator(40, stdout);
    }
    // Thresholds follow the lanes and obey the same dom_valid rule.
    for (size_t t = 0; t < PORT_XCVR_THRESHOLDS; t++) {
        if (r.dom_valid) {
            printf("%-30s : %f\n", k_threshold_labels[t], static_cast<double>(get(r.thresholds[t])));
        } else {
            printf("%-30s : N/A\n", k_threshold_labels[t]);
        }
    }
}

// The JSON's lanes and thresholds, always there.
void xcvr_lanes_json(out_fields_s& out, const port_info_get_rsp_s& r) {
    const out_list_s lanes = out_list(out, {.key = "lanes"});
    for (uint32_t l = 0; l < PORT_XCVR_LANES; l++) {
        out_item(out, lanes, [&] {
            out_field(out, nullptr, "lane", out_val_s::num(l).quoted());
            uint32_t flags[4];
            float values[3];
            lane_values(r.lanes[l], flags, values);
            for (int k = 0; k < 7; k++) {
                out_field(out, nullptr, k_lane_keys[k],
                          !r.dom_valid ? out_val_s("N/A")
                          : k < 4      ? out_val_s(flags[k] ? "true" : "false")
                                       : out_val_s::real(values[k - 4]).quoted());
            }
        });
    }
    out_section(out, {.key = "thresholds"}, [&] {
        for (size_t t = 0; t < PORT_XCVR_THRESHOLDS; t++) {
            out_field(out, nullptr, k_threshold_keys[t],
                      r.dom_valid ? out_val_s::real(get(r.thresholds[t])).quoted() : out_val_s("N/A"));
        }
    });
}

// A card without ports read has an empty object in JSON.
void xcvr_row(out_fields_s& out, const port_info_get_ctxt_s& c, bool detail) {
    // With no ports read nothing is written, not even the closing blank line.
    if (c.port_infos.empty()) return;
    port_list(out, c, c.port_infos, [&](const port_info_s& rec) {
        const port_info_get_rsp_s& r = rec.body;
        port_head(out, c, rec.ifindex);
        // Only JSON gets an id field here.
        if (!out_is_text(out)) out_field(out, nullptr, "id", port_uuid_text(c, rec.ifindex));
        out_field(out, "Type", "type", xcvr_kind_to_str(port_bits_get(r.xcvr, PORT_XCVR_KIND)));
        out_field(out, "State", "state", xcvr_state_to_str(port_bits_get(r.xcvr, PORT_XCVR_STATE)));
        // Loopback has no JSON key, so it appears in text only.
        out_field(out, "Loopback mode", nullptr,
                  port_loopback_to_str(port_bits_get(get(r.mac_word), PORT_MAC_XCVR_LOOPBACK)));
        // Fiber lengths are whole meters, shown in JSON as quoted numbers.
        const auto meters = [](uint32_t m) { return out_val_s::num(m).quoted(); };
        out_field(out, "Length Single Mode Fiber", "length_single_mode_fiber",
                  out_val_s::real(get(r.smf_length_km), "%f KM"), out_val_s::real(get(r.smf_length_km)).quoted());
        // This section's format appends Meters to each text value inside it.
        out_section(out, {.fmt = "%-30s : %s Meters\n"}, [&] {
            out_field(out, "Length 62.5um OM1 Fiber", "length_62_5um_om1_fiber", meters(r.om1_length_m));
            out_field(out, "Length 50um   OM2 Fiber", "length_50um_om2_fiber", meters(r.om2_length_m));
            out_field(out, "Length 50um   OM3 Fiber", "length_50um_om3_fiber", meters(r.om3_length_m));
            out_field(out, "Length 50um   OM4 Fiber", "length_50um_om4_fiber", meters(r.om4_length_m));
            out_field(out, "Length 50um   OM5 Fiber", "length_50um_om5_fiber", meters(r.om5_length_m));
            out_field(out, "Length Copper", "length_copper", out_val_s::real(get(r.copper_length_m), "%f"),
                      out_val_s::real(get(r.copper_length_m)).quoted());
            out_field(out, "Length AOC Fiber", "length_aoc_fiber", out_val_s::real(get(r.aoc_length_m), "%f"),
                      out_val_s::real(get(r.aoc_length_m)).quoted());
        });
        const vendor_texts_s v(r);
        out_section(out, {.fmt = "%-30s : %s \n"}, [&] {
            out_field(out, "Vendor name", "vendor_name", v.name);
            out_field(out, "Vendor part number", "vendor_part_number", v.part);
            out_field(out, "Vendor serial number", "vendor_serial_number", v.serial);
            out_field(out, "Vendor revision", "vendor_revision", v.rev);
        });
        // The text's detail comes before the versions, the JSON's lanes after them.
        if (detail && out_is_text(out)) xcvr_detail_text(r);
        // Firmware versions appear only when the record marks them valid; otherwise both fields
        // are left out.
        if (rec.versions_valid) {
            out_field(out, "Firmware Active-Version", "firmware_active_version", rec.fw_active);
            out_field(out, "Firmware Inactive-Version", "firmware_inactive_version", rec.fw_inactive);
        }
        if (!out_is_text(out)) xcvr_lanes_json(out, r);
        if (out_is_text(out)) print_separator(85, stdout);
    });
    out_textf(out, "\n");
}

}  // namespace

std::string xcvr_eeprom_field_str(const uint8_t* eeprom, uint32_t first, uint32_t last) {
    std::string text;
    // An inverted range yields an empty string.
    if (last < first) return text;
    // Trims trailing spaces by moving last back, and a range of only spaces returns empty. For
    // example, bytes 'ABC  ' at 20 to 24 stop at 22 and give ABC.
    while (eeprom[last] == ' ') {
        if (last == first) return text;
        last--;
    }
    // Copies at most 32 bytes, so a wider range is cut, and any byte outside printable ASCII
    // becomes '_'.
    for (uint32_t i = first; i <= last && text.size() < 32; i++) {
        const uint8_t b = eeprom[i];
        text.push_back(b >= 0x20 && b <= 0x7e ? static_cast<char>(b) : '_');
    }
    return text;
}

void ShowPortTransceiverCommand::RegisterFlags() {
    register_port_uuid_flag(this);
    Command::AddFlag(this, &json, "json", {.shorthand = "j", .usage = "Show port transceiver in json format"});
    Command::AddFlag(this, &detail, "detail", {.shorthand = "d", .usage = "Show port transceiver details"});
}

int ShowPortTransceiverCommand::Run(const std::vector<std::string>& args) {
    // JSON always needs lane and threshold data, so detail is requested for --json as well as for
    // --detail. The row still receives --detail alone to decide on the text dump.
    return card_view_run<port_info_get_ctxt_s>(this, {
        .work = {.cb = port_info_get_cb,
                 .timeout_s = 30,
                 .fill = [this](port_info_get_ctxt_s& c) { c.xcvr_detail = json || detail ? 1 : 0; }},
        .errors = {.blank_before_first = true, .blank_after = true},
        .row = [this](out_fields_s& out, const port_info_get_ctxt_s& c) { xcvr_row(out, c, detail); },
    });
}
