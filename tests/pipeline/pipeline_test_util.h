// Fixture of the table view tests: the card fixture, the views' texts and
// their rows laid out by the views' formats; and the golden replies' bytes.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/card/card_test_util.h"

namespace pipelinetest {

// Expected output starts with this legend, followed by each card's heading; a card that fails
// alone gets no legend.
inline const std::string k_decode_legend =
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

inline const std::string k_checksum_legend =
    "Legend\n"
    "Key    : packet headers matched (+ separated)\n"
    "         L1IPv4/L1IPv6 = outer IP (single IP layer, no tunnel)\n"
    "         L1UDP         = outer UDP (non-tunnel only)\n"
    "         L2IPv4/L2IPv6 = inner IP (present only in tunnel packets)\n"
    "         L4UDP/L4TCP   = inner/L4 protocol   ICMP = ICMP\n"
    "Action : checksums to update (+ separated)\n"
    "         L1IPv4/L1IPv6 = non-tunnel: update outer IP checksum only\n"
    "         V4O/V6O       = tunnel: V4O=IPv4 outer, V6O=IPv6 outer\n"
    "                         outer tunnel IP checksum is always updated;\n"
    "                         +IPv4/+IPv6 = inner IP, +UDP/+TCP/+ICMP = inner L4\n\n";

inline const std::string k_rss_indir_legend =
    "Legend\n"
    "LIF Id    : Hardware LIF Identifier\n"
    "Indir Idx : RSS indirection table index within the LIF (0..127)\n"
    "Enable    : RSS indirection enabled   Y : Yes   N : No\n"
    "QID       : RSS queue ID\n\n";

// The column widths 6+8+8+12+12+24+18+10 add up to 98, so the rules above and below the header
// match the width of a row.
inline std::string decode_head() {
    char b[256];
    snprintf(b, sizeof(b), "%-6s%-8s%-8s%-12s%-12s%-24s%-18s%-10s\n", "Idx", "Service", "Opcode", "Queue-type",
             "Header Len", "Flags", "Overwrite Enable", "Out Queue");
    return cardtest::dashes(98) + b + cardtest::dashes(98);
}
// Each field uses the same width as its header column. A longer value, such as "Unknown" under an
// eight-wide column, is printed whole and pushes the later columns right instead of being cut.
inline std::string decode_row(unsigned idx, const char* service, unsigned opcode, const char* qtype, unsigned hlen,
                              const char* flags, const char* ow, unsigned oq) {
    char b[256];
    snprintf(b, sizeof(b), "%-6u%-8s%-8u%-12s%-12u%-24s%-18s%-10u\n", idx, service, opcode, qtype, hlen, flags, ow, oq);
    return b;
}
// The widths 5+30+15 add up to 50, the length of the rules around the header.
inline std::string checksum_head() {
    char b[128];
    snprintf(b, sizeof(b), "%-5s%-30s%-15s\n", "Idx", "Key", "Action");
    return cardtest::dashes(50) + b + cardtest::dashes(50);
}
// A key longer than 30 characters, such as the 42-character all-headers key, is printed whole, and
// the action follows it with no space between.
inline std::string checksum_row(unsigned idx, const char* key, const char* action) {
    char b[256];
    snprintf(b, sizeof(b), "%-5u%-30s%-15s\n", idx, key, action);
    return b;
}
// The widths 12+12+10+10 add up to 44, the length of the rules.
inline std::string rss_indir_head() {
    char b[128];
    snprintf(b, sizeof(b), "%-12s%-12s%-10s%-10s\n", "LIF Id", "Indir Idx", "Enable", "QID");
    return cardtest::dashes(44) + b + cardtest::dashes(44);
}
// The enable column takes the text to show ("Y" or "N"), not a flag.
inline std::string rss_indir_row(unsigned lif, unsigned idx, const char* en, unsigned qid) {
    char b[128];
    snprintf(b, sizeof(b), "%-12u%-12u%-10s%-10u\n", lif, idx, en, qid);
    return b;
}

// Golden replies: a table reply's head written byte by byte (status, next,
// count, little-endian), its entries left to the test, and the bytes read
// back through the record.
inline std::vector<uint8_t> reply_head(size_t len, uint32_t status, uint32_t next, uint32_t count) {
    // The buffer is zero-filled to len, so entry bytes the test leaves unset read as zero; len
    // must be at least 12 to hold the three head words.
    std::vector<uint8_t> b(len, 0);
    auto u32 = [&](size_t at, uint32_t v) {
        // The word is stored least significant byte first, so 0x0102 at offset 4 gives bytes 02 01
        // 00 00.
        for (int i = 0; i < 4; i++) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
    };
    u32(0, status), u32(4, next), u32(8, count);
    return b;
}
template <class T>
T record(const std::vector<uint8_t>& b) {
    // A size mismatch only marks the test as failed; the copy still goes ahead.
    EXPECT_EQ(b.size(), sizeof(T));
    T t;
    memcpy(&t, b.data(), sizeof(T));
    return t;
}

// Builds the exact texts a table view prints around each card: its heading, its failure report
// line and its time-out line.
class TableCmd : public cardtest::CardCmd {
  protected:
    std::string heading(int i) const { return "NIC  : " + uuid(i) + " (" + cards[i].bdf + ")\n\n"; }
    // A failed card's line goes to stdout, with the card's prefix between the name and the error
    // text.
    std::string line(int i, const std::string& text) const {
        return "ERROR: card " + uuid(i) + " (" + cards[i].bdf + "): " + prefix(i) + text + "\n";
    }
    std::string timed_out(int i) const { return "ERROR: card " + uuid(i) + " (" + cards[i].bdf + ") timed out\n"; }
    // The start index of each request the card got for a table, in order.
    static std::vector<std::string> starts(int card, uint32_t opcode) {
        std::vector<std::string> out;
        char head[48];
        // The spaces on both sides of the opcode keep "op=0x1" from matching a line with
        // "op=0x10".
        snprintf(head, sizeof(head), " ep=24 op=0x%x ", opcode);
        std::istringstream log(emu::ctl({"log", std::to_string(card)}));
        for (std::string l; std::getline(log, l);) {
            if (l.find(head) == std::string::npos) continue;
            const size_t at = l.find(" start=");
            // The start value runs from just past " start=" to the next space, or to the end of
            // the line; "start=32 len=8" gives "32". A logged request with no start field is
            // recorded as "?".
            out.push_back(at == std::string::npos ? "?" : l.substr(at + 7, l.find(' ', at + 7) - at - 7));
        }
        return out;
    }
};

}  // namespace pipelinetest
