/*
 * Fetches and prints the PMA debug and FFE register dumps of each lane of a port. fields_of
 * expands runs of labels into a field table of reply offsets, cached once in a static vector. On
 * each card, lane_dump_get exchanges one request per port and lane and keeps the replies in
 * ctxt.ports. lane_dump_print then lays out the card's report from those replies and the line
 * heads cached in lane_dump_layout_s, and writes it to stdout in one call. Each Run selects cards
 * through their ports and copies --lane into every card's context.
 */
#include "commands/serdes/show_port_serdes_dump.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/runtime/runtime.h"
#include "base/card_prefix.h"
#include "commands/serdes/show_port_serdes.h"

namespace {

// A run of fields of a dump reply: consecutive words from first, or at the
// offsets listed (the firmware's record interleaves some groups).
struct field_run_s {
    // Put only before the run's first field; null prints no heading.
    const char* heading;
    // One field per label, in this order, which is also the print order.
    std::vector<const char*> labels;
    // Used only when offsets is empty: label i sits at first + 4 * i.
    uint16_t first = 0;
    // When not empty, offsets[i] is read for label i, so it must hold at least as many entries as
    // labels.
    std::vector<uint16_t> offsets = {};
    // A signed field is printed as an int32_t, so 0xFFFFFFFE shows as -2.
    bool is_signed = false;
};

// Example: {"   LCPLL status:", {"lcpll_lock", "lcpll_unlock"}, 160} gives two fields, at offsets
// 160 and 164, and only the first carries the heading.
std::vector<port_serdes_dump_field_s> fields_of(const std::vector<field_run_s>& runs) {
    std::vector<port_serdes_dump_field_s> fields;
    for (const field_run_s& run : runs) {
        for (size_t i = 0; i < run.labels.size(); i++) {
            // The sum is cast back to uint16_t, the width of a field's offset.
            const uint16_t offset = run.offsets.empty() ? static_cast<uint16_t>(run.first + 4 * i) : run.offsets[i];
            fields.push_back({i == 0 ? run.heading : nullptr, run.labels[i], offset, run.is_signed});
        }
    }
    return fields;
}

// Every FFE word is signed.
std::vector<port_serdes_dump_field_s> all_signed(std::vector<port_serdes_dump_field_s> fields) {
    // Takes the vector by value and returns it changed, so the FFE table is built and marked in
    // one expression.
    for (port_serdes_dump_field_s& f : fields) f.is_signed = true;
    return fields;
}

// The words of a reply past its status word, by reply offset.
template <class Rsp>
uint32_t word_at(const Rsp& rsp, uint16_t offset) {
    // memcpy reads four bytes at any byte offset without alignment or aliasing concerns. The
    // offset must leave four bytes inside Rsp.
    uint32_t w;
    memcpy(&w, reinterpret_cast<const uint8_t*>(&rsp) + offset, sizeof(w));
    return w;
}

// Fetches either the lane in ctxt.lane or every lane, for each port in ctxt.ifindexes. The first
// failed exchange sets status to -1 and ends the worker; ports already fetched stay in ctxt.ports.
template <class Ctx, class Rsp>
void lane_dump_get(Ctx& ctxt, const card_msg_def_s<port_serdes_lane_req_s, Rsp>& msg) {
    // Refusing a lane beyond the lane array here keeps port.lanes[lane] below in range.
    if (ctxt.lane != PORT_SERDES_ALL_LANES && ctxt.lane >= PORT_SERDES_MAX_LANES) {
        ctxt.status = -1;
        ctxt.error = nic_msg_format(ctxt.card, "ERROR - Invalid input for lane, allowed range [0 - 7]\n");
        return;
    }
    card_ipc_channel_s ch;
    // When the channel cannot be begun, the worker returns before any exchange.
    if (!port_worker_begin(&ch, ctxt)) return;
    // Example: lane 3 gives first = last = 3, one exchange per port. PORT_SERDES_ALL_LANES gives 0
    // through PORT_SERDES_MAX_LANES - 1.
    const uint32_t first = ctxt.lane == PORT_SERDES_ALL_LANES ? 0 : ctxt.lane;
    const uint32_t last = ctxt.lane == PORT_SERDES_ALL_LANES ? PORT_SERDES_MAX_LANES - 1 : ctxt.lane;
    ctxt.ports.reserve(ctxt.ifindexes.size());
    for (uint32_t ifindex : ctxt.ifindexes) {
        // Lanes that were not asked for keep their value-initialised replies.
        typename decltype(ctxt.ports)::value_type port;
        port.ifindex = ifindex;
        for (uint32_t lane = first; lane <= last; lane++) {
            port_serdes_lane_req_s req{};
            req.ifindex = ifindex;
            req.lane = static_cast<uint8_t>(lane);
            // Each reply lands in the slot of its own lane number. The returned text is empty on
            // success.
            ctxt.error = card_ipc_exchange(&ch, ctxt.card, msg, req, &port.lanes[lane]);
            // A port with a failed lane is not pushed, so ctxt.ports holds only whole ports.
            if (!ctxt.error.empty()) {
                ctxt.status = -1;
                return;
            }
        }
        // Pushed only after every asked lane of the port arrived.
        ctxt.ports.push_back(port);
    }
}

// A full dump of sixteen cards is over a hundred thousand lines (5 MB): a
// printf per line cost more than all the exchanges that fetched them, and a
// report laid out in each card's own memory more again (a fresh page every
// 4 KiB, over three hundred for sixteen cards, each costlier than the lines
// on it). So each field's line head (heading, indent, padded label) is laid
// out once per run, and the cards' reports, one after another, in one buffer
// the printer keeps.
std::string dump_line_head(const char* heading, const char* indent, const char* label) {
    // Example: heading null, indent "  ", label "Lane" gives "  Lane", then 36 spaces, then " : ",
    // 45 characters. A label of 40 or more characters gets no padding and is not cut.
    std::string head = heading ? heading : "";
    head += indent;
    head += label;
    constexpr size_t k_label_width = 40;
    const size_t len = strlen(label);
    if (len < k_label_width) head.append(k_label_width - len, ' ');
    head += " : ";
    return head;
}

// Appends v in decimal without a temporary string.
template <class Int>
void append_num(std::string& out, Int v) {
    // Sixteen bytes hold any 32-bit value, which is at most 11 characters, so to_chars always has
    // room for the values passed here.
    char buf[16];
    const auto r = std::to_chars(buf, buf + sizeof(buf), v);
    out.append(buf, r.ptr);
}

// The line heads of one dump's fields, and the longest a lane's block can be.
struct lane_dump_layout_s {
    // Views a static field table, which outlives every layout.
    std::span<const port_serdes_dump_field_s> fields;
    // heads[i] belongs to fields[i].
    std::vector<std::string> heads;
    std::string lane_head = dump_line_head(nullptr, "  ", "Lane");
    std::string separator = std::string(80, '-') + '\n';
    // An upper bound on the bytes of one lane's block, used only to size the buffer's reservation.
    size_t lane_size = 0;

    lane_dump_layout_s(std::span<const port_serdes_dump_field_s> f, const char* indent) : fields(f) {
        heads.reserve(fields.size());
        for (const port_serdes_dump_field_s& field : fields) {
            heads.push_back(dump_line_head(field.heading, indent, field.label));
            // Per field: its head, up to 11 characters for the word, and the line end.
            lane_size += heads.back().size() + 12;  // a word of at most 11 characters, its line end
        }
        // The lane line needs one digit and a line end for lanes 0 to 7, hence the 2.
        lane_size += lane_head.size() + 2 + separator.size();
    }
};

// The card's report, written to stdout; nothing for a card without ports.
// Reports are printed in turn, from the runner's thread.
template <class Ctx>
void lane_dump_print(const Ctx& ctxt, const lane_dump_layout_s& layout) {
    // A card without ports prints nothing, not even its NIC line.
    if (ctxt.ports.empty()) return;
    // The buffer is static, so its capacity carries over from card to card and only the first
    // large card grows it.
    static std::string out;
    out.clear();
    // Either every lane or only the one asked for.
    const size_t lanes = ctxt.lane == PORT_SERDES_ALL_LANES ? PORT_SERDES_MAX_LANES : 1;
    // Example: two ports and one lane reserve 256 + 2 * (128 + lane_size) bytes. 256 covers the
    // NIC line and 128 each port line.
    out.reserve(256 + ctxt.ports.size() * (128 + lanes * layout.lane_size));

    out += "NIC  : " + ctxt.card.uuid + " (" + ctxt.card.bdf + ")\n\n";
    for (const auto& port : ctxt.ports) {
        out += "Port : " + port_uuid_text(ctxt, port.ifindex) + " (" + port_ifindex_to_name(port.ifindex) + ")\n";
        // Looping over every lane and skipping the others keeps port.lanes indexed by lane number,
        // as lane_dump_get stored it.
        for (uint32_t lane = 0; lane < PORT_SERDES_MAX_LANES; lane++) {
            if (ctxt.lane != PORT_SERDES_ALL_LANES && ctxt.lane != lane) continue;
            out += layout.lane_head;
            append_num(out, lane);
            out += '\n';
            for (size_t i = 0; i < layout.fields.size(); i++) {
                const port_serdes_dump_field_s& f = layout.fields[i];
                // A heading has no line end: its first field follows on its line.
                out += layout.heads[i];
                // Reads this field's word from the reply of this lane.
                const uint32_t w = word_at(port.lanes[lane], f.offset);
                if (f.is_signed) {
                    append_num(out, static_cast<int32_t>(w));
                } else {
                    append_num(out, w);
                }
                out += '\n';
            }
            // Each lane's block ends with 80 dashes, and each port and each card with a blank
            // line.
            out += layout.separator;
        }
        out += '\n';
    }
    out += '\n';
    // One write per card instead of one per line.
    fwrite(out.data(), 1, out.size(), stdout);
}

}  // namespace

std::span<const port_serdes_dump_field_s> port_serdes_pma_fields() {
    // Printed in table order, not offset order. LCPLL status (160, 164) comes before LCDCO status,
    // whose 13 words start at 108, right after the 26 reset words at 4 to 104. TX CONFIG's 31
    // words run from 224 to 344, so the unheaded FIR taps start at 348.
    static const std::vector<port_serdes_dump_field_s> fields = fields_of({
        {"   Reset status: ",
         {"mst_tx_reset_done", "mst_rx_reset_done", "tx_reset_loop_done", "rx_reset_loop_done", "tx_resetdone",
          "rx_resetdone", "lcpll_resetdone", "rx_lcdo_lock", "ilo_loop_done", "ilo_resetdone", "tx_qll_done",
          "tx_pma_resetdone", "tx_ckcal_done", "tx_dac_cal_done", "tx_dapireset_done", "tx_chicoreset_done",
          "tx_progdivreset_done", "rx_pma_resetdone", "resetb_rx_adc_clkgen", "resetb_rx_dsp", "resetb_rx_adapt",
          "resetb_rx_cdrph", "rx_dapireset_done", "rx_chicoreset_done", "rx_progdivreset_done",
          "phdt_adc_clk_cal_done"},
         4},
        {"   LCPLL status:", {"lcpll_lock", "lcpll_unlock"}, 160},
        {"   LCDCO status:",
         {"lcdco_lock", "lcdco_unlock", "lcdco_crscode", "lcdco_finecode", "post_scalar_sel", "lcdco_crsdone",
          "lcdco_finedone", "post_sc_done", "post_sc_fail", "lcdco_ref_loss", "lcdco_fb_loss", "ilo_loop_done",
          "ilo_loop_err"},
         108},
        {"   TX ILO STATS:",
         {"lock", "ilo_loop_done", "qll_done", "pdb_vtoi", "vctrl_ftl_en", "inj_en", "cal_vref", "turbo_en"},
         168},
        {"   RX ILO STATS:",
         {"rx_ilo_lock", "rx_ilo_unlock", "rx_ilo_band", "rx_ilo_ftl_tune", "rx_spd_mode", "rx_ilo_reset_done"},
         200},
        {"   TX CONFIG:",
         {"nrz_mode",
          "tx_ctl_drv_swing",
          "tx_vswing_ana_ctrl_en",
          "txemp_ovren",
          "txemp_scale_disable",
          "txemp_fir_x2_disable",
          "txemp_main_x2_disable",
          "txempmain_indep_sa",
          "txdiffctrl_sa",
          "txemppos_sa",
          "txempmain_sa",
          "txemppre_sa",
          "txemppre2_sa",
          "txemppre3_sa",
          "ctrl_fir1_tap_sign_fix",
          "txdiffctrl_sel",
          "txdiffctrl_cpm",
          "txeq_upi2_mode_ovrd_en",
          "txeq_upi2_mode_ovrd",
          "txeq_upi2_scale_ovrd_en",
          "txeq_upi2_scale_ovrd",
          "txdiffctrl_upi2_0_125x_scale",
          "txdiffctrl_upi2_0_25x_scale",
          "txdiffctrl_upi2_0_375x_scale",
          "txdiffctrl_upi2_0_5x_scale",
          "txdiffctrl_upi2_0_625x_scale",
          "txdiffctrl_upi2_0_75x_scale",
          "txdiffctrl_upi2_0_875x_scale",
          "txdiffctrl_upi2_1_0x_scale",
          "txemp_pre23pos23_ovrd_en",
          "txemp_premainpos_ovrd_en"},
         224},
        // The final FIR taps follow the TX configuration without a heading.
        {nullptr,
         {"final_fir_main", "final_fir_post", "final_fir_pre1", "final_fir_pre2", "final_fir_pre3"},
         348,
         {},
         true},
    });
    // The span views the static vector, which lives until the program ends.
    return fields;
}

std::span<const port_serdes_dump_field_s> port_serdes_ffe_fields() {
    // Every run is unheaded, and all_signed marks every field, so each run's own is_signed does
    // not matter. The hm and hp words interleave in the reply: hm01 and hm02 sit at 68 and 72,
    // then hp01 to hp03 at 76 to 84. The table still lists all hm fields before all hp fields.
    static const std::vector<port_serdes_dump_field_s> fields = all_signed(fields_of({
        {nullptr, {"h0_03x", "h0_02x", "h0_01x", "h0_000", "h0_01xb", "h0_02xb", "h0_03xb", "h1_dac", "nsp1_dac"}, 4},
        {nullptr, {"ch0_03x", "ch0_02x", "ch0_01x", "ch0_000", "ch0_01xb", "ch0_02xb", "ch0_03xb"}, 40},
        {nullptr,
         {"hm01_dac", "hm02_dac", "hm03_dac", "hm04_dac", "hm05_dac", "hm06_dac", "hm07_dac", "hm08_dac"},
         0,
         {68, 72, 88, 92, 108, 112, 124, 128}},
        {nullptr,
         {"hp01_dac", "hp02_dac", "hp03_dac", "hp04_dac", "hp05_dac", "hp06_dac", "hp07_dac", "hp08_dac", "hp09_dac",
          "hp10_dac", "hp11_dac", "hp12_dac", "hp13_dac", "hp14_dac", "hp15_dac"},
         0,
         {76, 80, 84, 96, 100, 104, 116, 120, 132, 136, 140, 144, 148, 152, 156}},
        {nullptr,
         {"hf01_dac", "hf02_dac", "hf03_dac", "hf04_dac", "hf05_dac", "hf06_dac", "hf07_dac", "hf08_dac", "hf09_dac",
          "hf10_dac", "hf11_dac", "hf12_dac"},
         160},
        {nullptr, {"chm01_dac", "chm02_dac", "chm03_dac"}, 0, {208, 212, 224}},
        {nullptr, {"chp01_dac", "chp02_dac", "chp03_dac", "chp04_dac", "chp05_dac"}, 0, {216, 220, 228, 232, 236}},
        {nullptr, {"kl_dac", "kl_dac1", "kl_dac2"}, 240},
        {nullptr, {"kh_dac", "kh_dac1", "kh_dac2"}, 256},
        {nullptr, {"hystvle", "trgtvle"}, 0, {252, 268}},
        {nullptr, {"os_dac", "os_dacn", "os_dacp"}, 272},
        {nullptr, {"gc_dac", "gc_dac3", "pad_atten_code"}, 284},
        {nullptr, {"csl_dac0", "csl_dac1", "csl_dac2", "csl_dac3"}, 296},
        {nullptr, {"fsl_dac0", "fsl_dac1", "fsl_dac2", "fsl_dac3"}, 312},
        {nullptr,
         {"sl01", "sl02", "sl03", "sl04", "sl05", "sl06", "sl07", "sl08", "sl09", "sl10", "sl11", "sl12", "sl13", "sl14",
          "sl15", "sl16", "sl17", "sl18", "sl19", "sl20", "sl21", "sl22", "sl23", "sl24", "sl25", "sl26", "sl27", "sl28"},
         328},
    }));
    return fields;
}

void register_port_lane_flag(Cobalt::detail::CommandObject object, uint32_t* lane, Cobalt::Unset unset) {
    // When the flag is not given, the lane is PORT_SERDES_ALL_LANES, which the workers read as
    // every lane. unset is passed through to the flag unchanged.
    Cobalt::detail::Command::AddFlag(object, lane, "lane",
                                     {.shorthand = "l",
                                      .usage = "Specify port lane number",
                                      .value_name = "0-7",
                                      .default_value = PORT_SERDES_ALL_LANES,
                                      .unset = unset});
}

void register_port_serdes_flags(Cobalt::detail::CommandObject object, std::string* port, uint32_t* lane,
                                Cobalt::Unset unset) {
    // The port UUID and lane flags together, for commands that take both.
    register_port_uuid_flag(object, port);
    register_port_lane_flag(object, lane, unset);
}

namespace {

// A dump takes one lane, or every lane (the flag not given, or given as
// every lane), checked before any card is looked at.
constexpr Cobalt::FlagRule k_dump_rules[] = {
    Cobalt::Range("lane", 0, 7, "ERROR - Invalid input for lane, allowed range [{min} - {max}]\n"),
};

template <class X>
void register_dump_flags(X* object) {
    // Cobalt::Unset::kDefault is passed for the lane, then the 0 to 7 range rule is added.
    register_port_serdes_flags(object, &object->port, &object->lane, Cobalt::Unset::kDefault);
    Cobalt::detail::Command::AddFlagRules(object, k_dump_rules);
}

}  // namespace

void ShowPortSerdesPMADebugCmd::RegisterFlags() { register_dump_flags(this); }

void ShowPortSerdesFFECmd::RegisterFlags() { register_dump_flags(this); }

// The PMA fields are indented by three spaces, after any heading on the same line; the FFE fields,
// like the lane line, by two.
constexpr const char* k_pma_indent = "   ";
constexpr const char* k_ffe_indent = "  ";

void port_serdes_pma_debug_get_cb(port_serdes_pma_debug_get_ctxt_s& ctxt) {
    // The worker on each card, with the PMA dump message.
    lane_dump_get(ctxt, k_port_debug_serdes_pma_dump_msg);
}

void port_serdes_ffe_get_cb(port_serdes_ffe_get_ctxt_s& ctxt) { lane_dump_get(ctxt, k_port_debug_serdes_ffe_dump_msg); }

void print_port_serdes_pma_debug(const port_serdes_pma_debug_get_ctxt_s& ctxt) {
    // The layout is built on the first print and reused for every later card.
    static const lane_dump_layout_s layout(port_serdes_pma_fields(), k_pma_indent);
    lane_dump_print(ctxt, layout);
}

void print_port_serdes_ffe(const port_serdes_ffe_get_ctxt_s& ctxt) {
    static const lane_dump_layout_s layout(port_serdes_ffe_fields(), k_ffe_indent);
    lane_dump_print(ctxt, layout);
}

// Text only: the runner prints no document for a command without --json.
int ShowPortSerdesPMADebugCmd::Run(const std::vector<std::string>& args) {
    // serdes_view gives no row here, so the view prints only text.
    card_view_s<port_serdes_pma_debug_get_ctxt_s> view = serdes_view(port_serdes_pma_debug_get_cb, print_port_serdes_pma_debug);
    // Cards are chosen through the ports they own.
    view.selection = {.form = CARD_SELECT_PORTS};
    // fill copies --lane into each card's context, which lane_dump_get reads to choose the lanes
    // it fetches and lane_dump_print reads to choose the lanes it prints.
    view.work.fill = [this](port_serdes_pma_debug_get_ctxt_s& c) { c.lane = lane; };
    return card_view_run(this, view);
}

int ShowPortSerdesFFECmd::Run(const std::vector<std::string>& args) {
    card_view_s<port_serdes_ffe_get_ctxt_s> view = serdes_view(port_serdes_ffe_get_cb, print_port_serdes_ffe);
    // Chosen by port and filled with --lane as in the PMA debug view; only the worker and the
    // printer differ.
    view.selection = {.form = CARD_SELECT_PORTS};
    view.work.fill = [this](port_serdes_ffe_get_ctxt_s& c) { c.lane = lane; };
    return card_view_run(this, view);
}
