/*
 * Shows how each card's pipeline decodes RoCE opcodes. pipeline_table_fixed_run prints the legend,
 * runs the walk per card and passes the entries to the printer. Each entry's index is read as the
 * BTH opcode byte: bits 5 and up pick the service name and bits 0 to 4 give the opcode. The queue
 * type picks which code list decodes the 16 flag bits. Only the SQ and RQ types get names or flag
 * text.
 */
#include "commands/pipeline/show_internal_table_decode_roce_opcode.h"

#include "app/runtime/card_flags.h"
#include "app/runtime/output.h"

namespace {

constexpr pipeline_table_desc_s k_decode_roce_opcode_table{.msg = k_decode_roce_opcode_table_get_msg,
                                                           .paging = PIPELINE_PAGING_END_MARKER};

// Entry queue types 3 and 4 are SQ and RQ. Any other value prints "Unknown" with flags "-".
constexpr uint8_t k_qtype_sq = 3, k_qtype_rq = 4;

// One flag bit and the short code printed when it is set.
struct flag_code_s {
    int bit;
    const char* code;
};

// In the order the codes are written; bit 14 carries nothing shown.
constexpr flag_code_s k_rq_codes[] = {{0, "ED"}, {1, "F"},   {2, "M"},   {3, "L"},  {4, "O"},   {5, "S"},  {6, "RR"},
                                      {7, "W"},  {8, "AF"},  {9, "AC"},  {10, "IM"}, {11, "IR"}, {12, "C"}, {13, "SE"},
                                      {15, "UD"}};
// ERR_DIS comes last on the requester side; bits 10, 12, 13 and 14 carry nothing shown.
constexpr flag_code_s k_sq_codes[] = {{1, "F"},  {2, "M"},  {3, "L"},  {4, "O"},   {5, "RR"},  {6, "AK"},
                                      {7, "C"},  {8, "AE"}, {9, "AA"}, {11, "SE"}, {15, "FB"}, {0, "ED"}};

constexpr const char* k_legend =
    "Legend\n"
    "Idx        : BTH opcode byte (service<<5 | opcode)\n"
    "Service    : RC=Reliable Connection  UC=Unreliable Connection  RD=Reliable Datagram\n"
    "             UD=Unreliable Datagram  CNP=Congestion Notification  XRC=Extended RC\n"
    "Opcode     : per-service BTH opcode (bits [4:0] of the opcode byte)\n"
    "Queue-type : SQ = requester (read-resp/ack), RQ = responder (send/write/read-req)\n"
    "Header Len : RoCE header length in bytes (BTH + extended headers)\n"
    "Flags      : decoded per-opcode RDMA flags (short codes, dash separated)\n"
    "  Common   : ED=ERR_DIS  F=FIRST  M=MIDDLE  L=LAST  O=ONLY  C=CMPL  SE=SKIP_EOP\n"
    "  SQ only  : RR=READ_RESP  AK=ACK  AE=AETH  AA=ATOM_AETH  FB=FEEDBACK\n"
    "  RQ only  : S=SEND  RR=READ_REQ  W=WRITE  AF=ATOM_FNA  AC=ATOM_CSWAP\n"
    "             IM=IMMDT  IR=INV_RKEY  PU=PUEC  UD=UD\n\n";

// Shared by the table frame and the closing rule.
constexpr int k_frame = 98;

}  // namespace

void ShowPipelineInternalTableDecodeRoceOpcode::RegisterFlags() { register_card_flags(this, {.kind = CARD_FLAGS_OWN}); }

void show_decode_roce_opcode_info_cb(decode_roce_opcode_ctxt_s& ctxt) {
    pipeline_table_walk(ctxt, k_decode_roce_opcode_table);
}

const char* decode_roce_opcode_service(uint32_t index) {
    static const char* const names[] = {"RC", "UC", "RD", "UD", "CNP", "XRC"};
    // The shift result is cut to 8 bits. For example, index 100 gives service 3 "UD" and opcode
    // 100 & 0x1F = 4. Indexes 192 to 255 give services 6 and 7, which are "Unknown".
    const uint8_t service = static_cast<uint8_t>(index >> 5);
    return service < std::size(names) ? names[service] : "Unknown";
}

std::string decode_roce_opcode_flags_text(uint8_t qtype, uint16_t flags) {
    std::string text;
    // Walks a code list in its own order, so the list, not the bit number, sets the text order. RQ
    // flags 0x0009 give "ED-L", but SQ flags 0x0009 give "L-ED".
    auto add = [&](const auto& codes) {
        for (const flag_code_s& c : codes) {
            if (!(flags & (1u << c.bit))) continue;
            if (!text.empty()) text += '-';
            text += c.code;
        }
    };
    // At most one of the two lists applies, since qtype holds a single value.
    if (qtype == k_qtype_rq) add(k_rq_codes);
    if (qtype == k_qtype_sq) add(k_sq_codes);
    // "-" covers no shown bit set as well as an unnamed queue type.
    return text.empty() ? "-" : text;
}

void decode_roce_opcode_table_print(const decode_roce_opcode_ctxt_s& ctxt) {
    table_s table{.frame = k_frame,
                  .cols = {{"Idx", -6},
                           {"Service", -8},
                           {"Opcode", -8},
                           {"Queue-type", -12},
                           {"Header Len", -12},
                           {"Flags", -24},
                           {"Overwrite Enable", -18},
                           {"Out Queue", -10}}};
    table_header(table);
    for (const decode_roce_opcode_entry_s e : ctxt.entries) {
        const char* qtype = e.qtype == k_qtype_sq ? "SQ" : e.qtype == k_qtype_rq ? "RQ" : "Unknown";
        // The opcode column masks the same index whose upper bits named the service. The flags are
        // decoded with the entry's own queue type.
        table_row(table, {std::to_string(e.index), decode_roce_opcode_service(e.index), std::to_string(e.index & 0x1F),
                          qtype, std::to_string(e.hdr_len), decode_roce_opcode_flags_text(e.qtype, e.flags),
                          e.ow_en ? "Y" : "N", std::to_string(e.out_queue)});
    }
    // Closing rule at the frame's width.
    printf("%s\n\n", std::string(k_frame, '-').c_str());
}

int ShowPipelineInternalTableDecodeRoceOpcode::Run(const std::vector<std::string>& args) {
    // Same runner as the other fixed tables, with this view's walk, legend and printer.
    return pipeline_table_fixed_run<decode_roce_opcode_ctxt_s, show_decode_roce_opcode_info_cb>(
        this, k_legend, decode_roce_opcode_table_print);
}
