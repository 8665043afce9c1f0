/*
 * Reads per-port MAC counters, rates and FEC counters from a card, resets counters, and formats
 * the results. The three read workers share port_records_get, which makes one exchange per ifindex
 * over one channel, zeroes a non-OK reply past its first two words, and copies the reply into a
 * record that also carries the ifindex. The FEC worker adds a pre-FEC BER request per port.
 * clear_port_statistics_cb resets the named ports, or all ports through ifindex 0, and words its
 * failures with port_change_wording. The remaining functions map counter indexes to names and
 * print non-zero counters, anomalies, scaled rates and mantissa-exponent values.
 */
#include "commands/port/port_stats.h"

#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "app/runtime/card_ipc.h"
#include "base/card_prefix.h"
#include "base/round_half_up.h"
#include "sdk/include/sdk/sdk_ret.h"

// Three faults get texts built from the message's verb or name, wrapped with the card's uuid and
// BDF. For example, CARD_MSG_STATUS with the verb "reset port statistics, ifindex 0x11010000" and
// status 5 reads "ERROR - Failed to reset port statistics, ifindex 0x11010000, status 5".
std::string port_change_wording(const card_msg_fail_s& f) {
    const card_msg_result_s& r = f.result;
    std::string text;
    switch (r.fault) {
        case CARD_MSG_CARD_ERR:
            text = std::string("ERROR - Failed to ") + f.msg.verb + ", err " + std::to_string(r.card_err);
            break;
        case CARD_MSG_SEND_ERR:
            text = std::string("ERROR - Failed to send ") + f.msg.name + " IPC, err : " + card_msg_errno_text(r.send_errno);
            break;
        case CARD_MSG_STATUS:
            text = std::string("ERROR - Failed to ") + f.msg.verb + ", status " + std::to_string(r.status);
            break;
        default:
            // Other faults keep the shared wording, returned without the nic_msg_format wrap
            // applied below.
            return card_msg_wording_cmd(f);
    }
    return nic_msg_format(f.uuid, f.bdf, text + "\n");
}

namespace {

// Sized by PORT_MAC_STATS so that entry i names counters[i]; port_mac_stat_to_str guards the
// bound.
const char* const k_mac_stat_names[PORT_MAC_STATS] = {
    "FRAMES_RX_OK", "FRAMES_RX_ALL", "FRAMES_RX_BAD_FCS", "FRAMES_RX_BAD_ALL", "OCTETS_RX_OK", "OCTETS_RX_ALL",
    "FRAMES_RX_UNICAST", "FRAMES_RX_MULTICAST", "FRAMES_RX_BROADCAST", "FRAMES_RX_PAUSE", "FRAMES_RX_BAD_LENGTH",
    "FRAMES_RX_UNDERSIZED", "FRAMES_RX_OVERSIZED", "FRAMES_RX_FRAGMENTS", "FRAMES_RX_JABBER", "FRAMES_RX_PRIPAUSE",
    "FRAMES_RX_STOMPED_CRC", "FRAMES_RX_TOO_LONG", "FRAMES_RX_VLAN_GOOD", "FRAMES_RX_DROPPED",
    "FRAMES_RX_LESS_THAN_64B", "FRAMES_RX_64B", "FRAMES_RX_65B_127B", "FRAMES_RX_128B_255B", "FRAMES_RX_256B_511B",
    "FRAMES_RX_512B_1023B", "FRAMES_RX_1024B_1518B", "FRAMES_RX_1519B_2047B", "FRAMES_RX_2048B_4095B",
    "FRAMES_RX_4096B_8191B", "FRAMES_RX_8192B_9215B", "FRAMES_RX_OTHER", "FRAMES_TX_OK", "FRAMES_TX_ALL",
    "FRAMES_TX_BAD", "OCTETS_TX_OK", "OCTETS_TX_ALL", "FRAMES_TX_UNICAST", "FRAMES_TX_MULTICAST",
    "FRAMES_TX_BROADCAST", "FRAMES_TX_PAUSE", "FRAMES_TX_PRIPAUSE", "FRAMES_TX_VLAN", "FRAMES_TX_LESS_THAN_64B",
    "FRAMES_TX_64B", "FRAMES_TX_65B_127B", "FRAMES_TX_128B_255B", "FRAMES_TX_256B_511B", "FRAMES_TX_512B_1023B",
    "FRAMES_TX_1024B_1518B", "FRAMES_TX_1519B_2047B", "FRAMES_TX_2048B_4095B", "FRAMES_TX_4096B_8191B",
    "FRAMES_TX_8192B_9215B", "FRAMES_TX_OTHER", "FRAMES_TX_PRI_0", "FRAMES_TX_PRI_1", "FRAMES_TX_PRI_2",
    "FRAMES_TX_PRI_3", "FRAMES_TX_PRI_4", "FRAMES_TX_PRI_5", "FRAMES_TX_PRI_6", "FRAMES_TX_PRI_7",
    "FRAMES_RX_PRI_0", "FRAMES_RX_PRI_1", "FRAMES_RX_PRI_2", "FRAMES_RX_PRI_3", "FRAMES_RX_PRI_4",
    "FRAMES_RX_PRI_5", "FRAMES_RX_PRI_6", "FRAMES_RX_PRI_7", "TX_PRIPAUSE_0_1US_COUNT", "TX_PRIPAUSE_1_1US_COUNT",
    "TX_PRIPAUSE_2_1US_COUNT", "TX_PRIPAUSE_3_1US_COUNT", "TX_PRIPAUSE_4_1US_COUNT", "TX_PRIPAUSE_5_1US_COUNT",
    "TX_PRIPAUSE_6_1US_COUNT", "TX_PRIPAUSE_7_1US_COUNT", "RX_PRIPAUSE_0_1US_COUNT", "RX_PRIPAUSE_1_1US_COUNT",
    "RX_PRIPAUSE_2_1US_COUNT", "RX_PRIPAUSE_3_1US_COUNT", "RX_PRIPAUSE_4_1US_COUNT", "RX_PRIPAUSE_5_1US_COUNT",
    "RX_PRIPAUSE_6_1US_COUNT", "RX_PRIPAUSE_7_1US_COUNT", "RX_PAUSE_1US_COUNT", "FRAMES_TX_TRUNCATED",
    "RSFEC_CORRECTABLE_WORD", "RSFEC_UNCORRECTABLE_WORD", "RSFEC_CH_SYMBOL_ERR_CNT", "FRAMES_TX_CONTROL_FRAMES",
    "OCTETS_TX_BAD", "FRAMES_TX_1519B_9215B", "FRAMES_TX_LARGE", "FRAMES_RX_CONTROL_FRAMES", "OCTETS_RX_BAD",
    "FRAMES_RX_1519B_9215B", "FRAMES_RX_LARGE", "FRAMES_RX_ALIGNMENT_ERRORS", "FRAMES_RX_ALIGNMENT_ERRORS",
    "FRAMES_RX_INTERNAL_ERRORS", "FRAMES_RX_NODESC_DROPS", "CHARACTER_ERR_CH01", "CHARACTER_ERR_CH23",
    "DISP_ERR_CH01", "DISP_ERR_CH23", "MATCH_FAULT_ERR",
};

// The anomaly set: error, pause and pause-time counters, in report order.
constexpr uint8_t k_anomalies[] = {2,  3,  9,  10, 11, 12, 13, 14, 15, 16, 17, 19, 34, 40, 41, 55, 56,
                                   57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68, 69, 70, 71, 72, 73,
                                   74, 75, 76, 77, 78, 79, 80, 81, 82, 83, 84, 85, 86};

// A null out prints straight to stdout, so the same printers serve both the terminal and callers
// that collect the text.
void line_out(std::string* out, const char* text) {
    if (out) {
        out->append(text);
    } else {
        fputs(text, stdout);
    }
}

// One record per port of the context, the reply to its ifindex: status 0 or
// 11 keeps it (11 with nothing past its first two words); any other outcome
// ends the card with the exchange's text, the records before it kept. The
// record begins with the reply's layout up to its counters and keeps the
// ifindex in the word the card leaves unused; after(rec) runs on each kept
// record.
template <class Rec, class Rsp, class After>
void port_records_get(card_ipc_channel_s* ch, port_cmd_ctxt_s& ctxt, const card_msg_def_s<port_ifindex_req_s, Rsp>& msg,
                      std::vector<Rec>* records, After&& after) {
    // Rec must hold the whole reply, and status must be the reply's first field, because the reply
    // is copied byte for byte into the record.
    static_assert(sizeof(Rec) >= sizeof(Rsp) && offsetof(Rsp, status) == 0);
    records->reserve(ctxt.ifindexes.size());
    for (uint32_t ifindex : ctxt.ifindexes) {
        // A fresh zeroed reply is used for each port, so one port's bytes never carry into the
        // next.
        Rsp rsp{};
        std::string err = card_ipc_exchange(ch, ctxt.card, msg, port_ifindex_req_s{ifindex}, &rsp);
        // A failed exchange ends the loop with status -1 and the text kept; records already
        // appended stay in place.
        if (!err.empty()) {
            ctxt.error = std::move(err);
            ctxt.status = -1;
            return;
        }
        auto* raw = reinterpret_cast<unsigned char*>(&rsp);
        // For any status other than SDK_RET_OK, every byte after the first two 32-bit words is
        // zeroed, so the counters read 0 while the status survives.
        if (rsp.status != sdk::SDK_RET_OK) memset(raw + 2 * sizeof(uint32_t), 0, sizeof(rsp) - 2 * sizeof(uint32_t));
        Rec& rec = records->emplace_back();
        // Copies exactly sizeof(Rsp) bytes; any Rec fields past the reply keep their emplace_back
        // defaults.
        memcpy(static_cast<void*>(&rec), &rsp, sizeof(rsp));
        // Set after the copy, which would otherwise overwrite it.
        rec.ifindex = ifindex;
        // after works on the record already in the vector, so anything it sets is kept.
        after(rec);
    }
}

}  // namespace

void port_statistics_get_cb(port_stats_get_ctxt_s& ctxt) {
    // The rate path opens its own channel, so the counter path below never runs with rate set.
    if (ctxt.rate) return handle_port_rate_statistics(ctxt);
    card_ipc_channel_s ch;
    if (!port_worker_begin(&ch, ctxt)) return;
    port_records_get(&ch, ctxt, k_port_metrics_get_msg, &ctxt.stats, [](port_stats_s&) {});
}

void handle_port_rate_statistics(port_stats_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!port_worker_begin(&ch, ctxt)) return;
    port_records_get(&ch, ctxt, k_port_rate_metrics_get_msg, &ctxt.rate_stats, [](port_rate_stats_s&) {});
}

void clear_port_statistics_cb(port_cmd_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!port_channel_open(&ch, ctxt)) return;
    // ifindex 0 asks the card to reset every port.
    const std::vector<uint32_t> all = {0};
    // named decides both which list is walked and whether the verb carries the port.
    const bool named = !ctxt.ifindexes.empty();
    for (uint32_t ifindex : named ? ctxt.ifindexes : all) {
        char port[32] = "";
        // For example, ifindex 0x11010000 appends ", ifindex 0x11010000"; with ifindex 0 the verb
        // stays bare.
        if (named) snprintf(port, sizeof(port), ", ifindex 0x%x", ifindex);
        std::string verb = "reset port statistics";
        verb += port;
        port_status_rsp_s rsp{};
        // IPC errors are never ignored here.
        const std::string text =
            card_ipc_exchange(&ch, ctxt.card, k_port_metrics_reset_msg.worded(k_port_metrics_reset_msg.name, verb.c_str()),
                              port_ifindex_req_s{ifindex}, &rsp, {.strict = true, .wording = port_change_wording});
        if (!text.empty()) {
            // The card's text names its last failing port; the others are still reset.
            ctxt.error = text;
            ctxt.status = -1;
        }
    }
}

const char* port_mac_stat_to_str(uint8_t index) {
    // An index at or past PORT_MAC_STATS reads "UNKNOWN" instead of reading past the table.
    return index < PORT_MAC_STATS ? k_mac_stat_names[index] : "UNKNOWN";
}

int print_port_stat_line(uint32_t index, const uint64_t* counters, std::string* out) {
    const uint64_t value = counters[index];
    // A zero counter prints nothing and returns 0, which lets callers tell whether anything was
    // shown.
    if (value == 0) return 0;
    char line[256];
    // Cast to unsigned long to match %lu; the 28-column name padding lines the values up.
    snprintf(line, sizeof(line), "%-28s%-14lu\n", port_mac_stat_to_str(static_cast<uint8_t>(index)),
             static_cast<unsigned long>(value));
    line_out(out, line);
    return 1;
}

int print_port_stats_anomalies(const port_stats_s& rec, std::string* out) {
    int any = 0;
    // The link-down count is a field of its own, not one of the indexed counters, so it is printed
    // first.
    if (rec.link_down_count != 0) {
        char line[256];
        snprintf(line, sizeof(line), "%-28s%-14u\n", "Number of link down events", rec.link_down_count);
        line_out(out, line);
        any = 1;
    }
    // any is ORed, so every non-zero anomaly is printed, not only the first.
    for (uint8_t index : k_anomalies) any |= print_port_stat_line(index, rec.counters, out);
    return any;
}

// Gives other callers the same table, so they scan the same counters in the same order.
std::span<const uint8_t> port_stats_anomaly_indices() { return k_anomalies; }

std::string port_rate_to_str(uint64_t value) {
    const float f = static_cast<float>(value);
    float scale;
    const char* suffix;
    // The thresholds pick the largest unit of which the value holds more than 999; values of 999
    // and below print as plain integers with a trailing space.
    if (value > 999999999) {
        scale = 1e9f;
        suffix = " G";
    } else if (value > 999999) {
        scale = 1e6f;
        suffix = " M";
    } else if (value > 999) {
        scale = 1000.0f;
        suffix = " K";
    } else {
        return std::to_string(value) + " ";
    }
    // Rounded to hundredths before printing. For example, 1234 gives 123.4, rounded to 123, shown
    // as "1.23 K"; 999999 gives 99999.9, rounded to 100000, shown as "1000.00 K" because the unit
    // was chosen before rounding.
    const auto hundredths = static_cast<float>(round_half_up(f / scale * 100.0f));
    char text[64];
    snprintf(text, sizeof(text), "%f", hundredths / 100.0);
    std::string s = text;
    const size_t dot = s.find('.');
    // %f gives six decimals; cutting after two keeps the rounded hundredths, so "1.230000" becomes
    // "1.23".
    if (dot != std::string::npos && s.size() > dot + 3) s.resize(dot + 3);
    return s + suffix;
}

// --- FEC ---

void port_fec_statistics_get_cb(port_fec_stats_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!port_worker_begin(&ch, ctxt)) return;
    // The BER request uses the same channel, captured by reference, and runs right after each kept
    // record's counters.
    port_records_get(&ch, ctxt, k_port_fec_stats_get_msg, &ctxt.fec_stats, [&](port_fec_stats_s& rec) {
        // A card without BER for the port says so in any way it likes: the
        // port is shown without BER, the card succeeds.
        port_pre_fec_ber_get_rsp_s ber{};
        // A false return from card_ipc_extra leaves rec.ber untouched here.
        if (card_ipc_extra(&ch, k_port_pre_fec_ber_get_msg, port_ifindex_req_s{rec.ifindex}, &ber)) rec.ber = ber.ber;
    });
}

const std::string& port_fec_stat_to_str(size_t index) {
    // Built once, on the first call, with 88 names: channels 0 to 31 at indexes 0 to 31, the six
    // summary counters at 32 to 37, bins 0 to 15 at 38 to 53, lanes 0 to 31 at 54 to 85, and the
    // two totals at 86 and 87.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> n;
        for (int i = 0; i < 32; i++) n.push_back("RSFEC_CORRECTABLE_SYMBOLS_CH" + std::to_string(i));
        for (const char* s : {"PORT_STATS_FEC_UNCORRECTED_ERRORS", "PORT_STATS_FEC_CORRECTED_ERRORS",
                              "PORT_STATS_FEC_CODEWORD_COUNTER", "PORT_STATS_FEC_UNCORRECTED_ERRORS_CWB",
                              "PORT_STATS_FEC_CORRECTED_ERRORS_CWB", "PORT_STATS_FEC_CODEWORD_COUNTER_CWB"}) {
            n.emplace_back(s);
        }
        for (int i = 0; i < 16; i++) n.push_back("PORT_STATS_FEC_CODEWORD_ERROR_BIN_" + std::to_string(i));
        for (int i = 0; i < 32; i++) n.push_back("FEC_CORRECTED_BITS_LANE_" + std::to_string(i));
        n.emplace_back("FEC_CORRECTED_BITS_TOTAL");
        n.emplace_back("FEC_BITS_TOTAL");
        return n;
    }();
    // at throws std::out_of_range for an index past 87 instead of reading past the list.
    return names.at(index);
}

std::string format_mantissa_exponent(uint16_t value) {
    // The low 11 bits are the mantissa, and the upper 5 bits minus 24 are the base-10 exponent, so
    // exponents run from -24 to 7.
    unsigned m = value & 0x7ff;
    int x = (value >> 11) - 24;
    // Reduces the mantissa to one digit by truncating division, raising the exponent at each step.
    // For example, 32818, which is (16 << 11) | 50, has m = 50 and x = -8 and prints "5e-7"; m =
    // 19 truncates to 1, and m = 0 prints as 0.
    while (m > 9) {
        m /= 10;
        x++;
    }
    char text[16];
    snprintf(text, sizeof(text), "%ue%d", m, x);
    return text;
}
