/*
 * Reads each port's GTA register log from the card and writes it as text. The worker fetches the
 * PHY quad sections, then the UPI2 lane sections, through port_serdes_gta_log_fetch. That function
 * reads each section page by page with serdes_pages_get and advances a section index shared by
 * both calls, so the two kinds land one after the other in the port's sections array.
 * print_port_serdes_gta_log formats each nonempty section as fixed-width address : value lines in
 * a reused buffer. It writes them in large blocks, keeps the first write error and closes the
 * file.
 */
#include "commands/serdes/port_serdes_gta_log.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "commands/serdes/serdes_pages.h"

int32_t port_serdes_gta_log_fetch(card_ipc_channel_s* ch, port_serdes_gta_log_get_ctxt_s& ctxt, uint32_t ifindex,
                                  uint8_t n, uint32_t kind, port_serdes_gta_log_s* result, uint32_t* index) {
    // Written so nothing underflows: with ten sections, *index 2 and n 8 pass (8 > 10 - 2 is
    // false) and fill sections 2 to 9, while n 9 fails and names section 10.
    if (*index > PORT_SERDES_GTA_SECTIONS || n > PORT_SERDES_GTA_SECTIONS - *index) {
        ctxt.status = -1;
        ctxt.error =
            nic_msg_format(ctxt.card, "ERROR - GTA log has no section " + std::to_string(*index + n - 1) + "\n");
        return -1;
    }
    // stop is false: a section that goes past PORT_SERDES_GTA_SECTION_MAX entries fails the card
    // instead of being cut short.
    const serdes_pages_rules_s rules{
        .room = PORT_SERDES_GTA_PAGE, .limit = PORT_SERDES_GTA_SECTION_MAX, .stop = false, .item = "entry",
        .items = "entries"};
    for (uint8_t s = 0; s < n; s++) {
        std::vector<uint32_t>& section = result->sections[*index];
        section.clear();
        // rsp lives outside ask, so the page's items, which point into rsp.entries, stay valid
        // after ask returns.
        port_serdes_gta_log_get_rsp_s rsp;
        auto ask = [&](uint64_t first, serdes_page_s<uint32_t>* page) {
            port_serdes_gta_log_get_req_s req{};
            req.ifindex = ifindex;
            req.kind = kind;
            // The section number counts within its kind (0 for the first UPI2 lane), while *index
            // places it in the port's array.
            req.section = s;
            req.first = first;
            rsp = {};
            ctxt.error = card_ipc_exchange(ch, ctxt.card, k_port_serdes_gta_log_get_msg, req, &rsp);
            if (!ctxt.error.empty()) return false;
            ctxt.status = 0;
            *page = {rsp.entries, rsp.count, rsp.more != 0};
            return true;
        };
        auto keep = [&](const uint32_t* entries, uint64_t count, uint64_t) {
            section.insert(section.end(), entries, entries + count);
        };
        if (!serdes_pages_get<uint32_t>(ctxt, k_port_serdes_gta_log_get_msg, rules, ask, keep)) {
            ctxt.status = -1;
            return -1;
        }
        // Advanced only after a whole section is read, so on failure *index still names the
        // section that failed.
        ++*index;
    }
    return 0;
}

void port_serdes_gta_log_get_cb(port_serdes_gta_log_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!port_worker_begin(&ch, ctxt)) return;
    for (uint32_t ifindex : ctxt.ifindexes) {
        port_serdes_gta_log_s result;
        result.ifindex = ifindex;
        uint32_t index = 0;
        // Both calls share index: the quads take the first sections and the lanes continue right
        // after them.
        if (port_serdes_gta_log_fetch(&ch, ctxt, ifindex, PORT_SERDES_GTA_PHY_QUADS, PORT_SERDES_GTA_PHY_QUAD, &result,
                                      &index) < 0 ||
            port_serdes_gta_log_fetch(&ch, ctxt, ifindex, PORT_SERDES_GTA_UPI2_LANES, PORT_SERDES_GTA_UPI2_LANE,
                                      &result, &index) < 0) {
            // port_count is not set, and the failing port's partial result is dropped.
            return;
        }
        ctxt.ports.push_back(std::move(result));
    }
    ctxt.port_count = static_cast<uint32_t>(ctxt.ifindexes.size());
}

namespace {

// "0x%08X : 0x%08X\n"
constexpr size_t k_gta_line_len = 24;
constexpr size_t k_gta_lines_per_write = 2048;

// Two upper-case hexadecimal digits per byte value.
constexpr std::array<char, 512> k_hex_pairs = [] {
    constexpr char digits[] = "0123456789ABCDEF";
    std::array<char, 512> t{};
    for (size_t b = 0; b < 256; b++) {
        t[2 * b] = digits[b >> 4];
        t[2 * b + 1] = digits[b & 0xf];
    }
    return t;
}();

char* gta_hex8_put(char* at, uint32_t v) {
    *at++ = '0';
    *at++ = 'x';
    // Shifts 24, 16, 8 and 0 emit the most significant byte first, so 0x1A2B3C4D prints as
    // 0x1A2B3C4D.
    for (int shift = 24; shift >= 0; shift -= 8) {
        memcpy(at, &k_hex_pairs[2 * ((v >> shift) & 0xff)], 2);
        at += 2;
    }
    return at;
}

// Each call writes exactly 24 bytes (10 + 3 + 10 + 1), matching k_gta_line_len, so the buffer
// holds k_gta_lines_per_write lines.
char* gta_line_put(char* at, uint32_t address, uint32_t value) {
    at = gta_hex8_put(at, address);
    memcpy(at, " : ", 3);
    at = gta_hex8_put(at + 3, value);
    *at++ = '\n';
    return at;
}

}  // namespace

int print_port_serdes_gta_log(const port_serdes_gta_log_get_ctxt_s& ctxt, FILE* out, const std::string& out_file) {
    // 24 × 2048 = 49152 bytes, reused for every piece written.
    std::vector<char> lines(k_gta_line_len * k_gta_lines_per_write);
    // The first failed write's reason: a full disk or a file size limit
    // shows at the latest when the stream is flushed.
    int write_errno = 0;
    const auto put = [&](int written) {
        // errno may be 0 after a failed call, so EIO is recorded instead.
        if (written < 0 && !write_errno) write_errno = errno ? errno : EIO;
    };
    printf("NIC  : %s (%s)\n\n", ctxt.card.uuid.c_str(), ctxt.card.bdf.c_str());
    for (const port_serdes_gta_log_s& p : ctxt.ports) {
        const std::string uuid = port_uuid_text(ctxt, p.ifindex), name = port_ifindex_to_name(p.ifindex);
        printf("Port : %s (%s)\n", uuid.c_str(), name.c_str());
        put(fprintf(out, "===== Port %s (%s) =====\n", uuid.c_str(), name.c_str()));
        for (size_t i = 0; i < p.sections.size(); i++) {
            const std::vector<uint32_t>& section = p.sections[i];
            if (section.empty()) continue;
            const bool quad = i < PORT_SERDES_GTA_PHY_QUADS;
            const char* kind = quad ? "PHY Quad" : "UPI2 Lane";
            // Quad sections keep their index as their number; section 2 becomes UPI2 lane 0.
            const size_t number = quad ? i : i - PORT_SERDES_GTA_PHY_QUADS;
            // The printed address is base plus the entry's position, e.g. entry 5 of a UPI2
            // section prints 0x0000D605, entry 5 of a quad 0x00000005.
            const uint32_t base = quad ? 0 : 0xD600;
            const unsigned count = static_cast<unsigned>(section.size());
            put(fprintf(out, "%s %zu (entries %u):\n", kind, number, count));
            // Tens of thousands of lines: formatted by hand into one buffer
            // and written in large pieces, not one stdio call per line.
            for (size_t j = 0; j < section.size() && !write_errno;) {
                // Up to 2048 entries per write; j advances inside the inner loop, so the outer
                // loop has no step of its own.
                const size_t n = std::min(section.size() - j, k_gta_lines_per_write);
                char* at = lines.data();
                for (size_t e = j + n; j < e; j++) at = gta_line_put(at, static_cast<uint32_t>(base + j), section[j]);
                const size_t len = static_cast<size_t>(at - lines.data());
                put(fwrite(lines.data(), 1, len, out) == len ? 0 : -1);
            }
            put(fputs("\n", out));
            const std::string label = std::string(kind) + " " + std::to_string(number);
            printf("  %-14s : %u entries\n", label.c_str(), count);
        }
        put(fputs("\n", out));
        fputs("\n", stdout);
    }
    // errno is cleared before flush and close so that put records their own failure reason, not a
    // stale one.
    errno = 0;
    if (fflush(out) != 0) put(-1);
    // A stream error flag without a failing call still fails the command.
    if (ferror(out) && !write_errno) write_errno = EIO;
    errno = 0;
    if (fclose(out) != 0) put(-1);
    if (write_errno) {
        fprintf(stderr, "ERROR - Failed to write GTA logs to %s, err : %s\n", out_file.c_str(), strerror(write_errno));
        return -1;
    }
    printf("GTA logs successfully written to %s\n", out_file.c_str());
    return 0;
}
