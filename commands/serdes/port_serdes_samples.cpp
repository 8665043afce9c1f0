/*
 * Captures one lane per port. The ANLT record comes as one reply of words; the Y-K scan and ADC
 * samples come page by page through samples_get, which wraps serdes_pages_get and copies each page
 * into the port's fixed sample array. The workers append one result per port and set port_count
 * only when every port succeeded. The print functions show a card and port heading per result.
 * When a file is given they write the raw words or samples with serdes_file_items_write, which
 * flushes the stream and then writes to its descriptor directly.
 */
#include "commands/serdes/port_serdes_samples.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "commands/serdes/serdes_pages.h"

size_t serdes_file_items_write(FILE* f, const void* data, size_t size, size_t n) {
    // Straight to the file: a write that falls short shows here and not at a
    // later flush, and the count is of bytes the file took.
    if (fflush(f) != 0) return 0;
    const int fd = fileno(f);
    const uint8_t* p = static_cast<const uint8_t*>(data);
    size_t done = 0;
    // Loops because write may take fewer bytes than asked; EINTR is retried, while an error or a
    // zero return stops with done short.
    while (done < size * n) {
        const ssize_t w = write(fd, p + done, size * n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    // Counts whole items only: 1599 bytes of 2-byte samples report 799.
    return done / size;
}

namespace {

// The pages of one port lane's samples into result, from sample 0 to the
// card's last or to limit.
template <class Rsp, class Req, class MakeReq>
bool samples_get(port_cmd_ctxt_s& ctxt, card_ipc_channel_s* ch, const card_msg_def_s<Req, Rsp>& msg, uint64_t room,
                 uint64_t limit, MakeReq&& make_req, port_serdes_samples_s* result) {
    // stop is true: reaching limit ends the capture without error, and the page that reaches it is
    // cut to fit.
    const serdes_pages_rules_s rules{.room = room, .limit = limit, .stop = true, .item = "sample", .items = "samples"};
    // Kept outside ask so the page's pointer into rsp.samples stays valid after ask returns.
    Rsp rsp;
    auto ask = [&](uint64_t first, serdes_page_s<uint16_t>* page) {
        rsp = {};
        ctxt.error = card_ipc_exchange(ch, ctxt.card, msg, make_req(static_cast<uint32_t>(first)), &rsp);
        if (!ctxt.error.empty()) return false;
        *page = {rsp.samples, rsp.count, rsp.more != 0};
        return true;
    };
    auto keep = [&](const uint16_t* samples, uint64_t n, uint64_t at) {
        // at + n never passes limit, since the step cuts pages there, and every limit used here is
        // at most PORT_SERDES_SAMPLES_MAX.
        std::copy(samples, samples + n, result->samples.begin() + at);
        // Follows the last page kept, so it ends at the number of samples received.
        result->count = at + n;
    };
    return serdes_pages_get<uint16_t>(ctxt, msg, rules, ask, keep);
}

// The captures' heading of a card and of each port.
void capture_nic_line(const port_cmd_ctxt_s& c) {
    printf("NIC  : %s (%s)\n\n", c.card.uuid.c_str(), c.card.bdf.c_str());
}

void capture_port_lines(const port_cmd_ctxt_s& c, uint32_t ifindex, uint32_t lane) {
    printf("Port : %s (%s)\n", port_uuid_text(c, ifindex).c_str(), port_ifindex_to_name(ifindex).c_str());
    printf("  %-40s : %u\n", "Lane", lane);
}

}  // namespace

void port_serdes_anlt_get_cb(port_serdes_anlt_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    // Unlike the sample workers, this opens the channel itself and asks for the UUID prefix that
    // the print uses.
    if (!port_channel_open(&ch, ctxt)) return;
    if (port_uuid_prefix_get(&ch, ctxt.card, ctxt.port_uuid_prefix, &ctxt.error) < 0) {
        ctxt.status = -1;
        return;
    }
    ctxt.status = 0;
    // An empty port list sends nothing and leaves ports empty with port_count 0.
    for (uint32_t ifindex : ctxt.ifindexes) {
        port_serdes_lane_req_s req{};
        req.ifindex = ifindex;
        // Only the lane's low byte is sent.
        req.lane = static_cast<uint8_t>(ctxt.lane);
        port_serdes_anlt_get_rsp_s rsp{};
        ctxt.error = card_ipc_exchange(&ch, ctxt.card, k_port_serdes_anlt_get_msg, req, &rsp);
        if (!ctxt.error.empty()) {
            ctxt.status = -1;
            return;
        }
        port_serdes_anlt_s port;
        port.ifindex = ifindex;
        std::copy(std::begin(rsp.words), std::end(rsp.words), port.words.begin());
        ctxt.ports.push_back(port);
    }
    ctxt.port_count = static_cast<uint32_t>(ctxt.ifindexes.size());
}

void port_serdes_ykscan_get_cb(port_serdes_ykscan_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!port_worker_begin(&ch, ctxt)) return;
    // E.g. num_samples 1000 becomes 800; with 0, the first page is cut to 0 samples and says no
    // more.
    const uint32_t limit = std::min<uint32_t>(ctxt.num_samples, PORT_SERDES_SAMPLES_MAX);
    for (uint32_t ifindex : ctxt.ifindexes) {
        port_serdes_samples_s port;
        port.ifindex = ifindex;
        const auto req = [&](uint32_t first) {
            port_serdes_yk_scan_get_req_s r{};
            r.ifindex = ifindex;
            r.lane = static_cast<uint8_t>(ctxt.lane);
            r.first = first;
            // wanted shrinks as pages arrive: with limit 800 and 300 samples kept, the next
            // request asks for 500.
            r.wanted = limit - first;
            return r;
        };
        if (!samples_get(ctxt, &ch, k_port_serdes_yk_scan_get_msg, PORT_SERDES_YK_PAGE, limit, req, &port)) {
            ctxt.status = -1;
            return;
        }
        ctxt.ports.push_back(port);
    }
    ctxt.port_count = static_cast<uint32_t>(ctxt.ifindexes.size());
}

void port_serdes_adc_info_get_cb(port_serdes_adc_info_get_ctxt_s& ctxt) {
    card_ipc_channel_s ch;
    if (!port_worker_begin(&ch, ctxt)) return;
    for (uint32_t ifindex : ctxt.ifindexes) {
        port_serdes_samples_s port;
        port.ifindex = ifindex;
        const auto req = [&](uint32_t first) {
            port_serdes_adc_info_get_req_s r{};
            r.ifindex = ifindex;
            r.lane = static_cast<uint8_t>(ctxt.lane);
            r.first = first;
            return r;
        };
        // The ADC request names no count, so the stop at PORT_SERDES_SAMPLES_MAX is what bounds
        // it.
        if (!samples_get(ctxt, &ch, k_port_serdes_adc_info_get_msg, PORT_SERDES_ADC_PAGE, PORT_SERDES_SAMPLES_MAX,
                         req, &port)) {
            ctxt.status = -1;
            return;
        }
        ctxt.ports.push_back(port);
    }
    ctxt.port_count = static_cast<uint32_t>(ctxt.ifindexes.size());
}

int print_port_serdes_anlt(const port_serdes_anlt_get_ctxt_s& ctxt, FILE* out, const std::string& out_file) {
    // Nothing at all is printed when no port was captured.
    if (ctxt.ports.empty()) return 0;
    int result = 0;
    capture_nic_line(ctxt);
    for (const port_serdes_anlt_s& p : ctxt.ports) {
        capture_port_lines(ctxt, p.ifindex, ctxt.lane);
        if (!out) continue;
        const size_t written = serdes_file_items_write(out, p.words.data(), sizeof(p.words[0]), p.words.size());
        // Compared in whole words: a short write fails this port, and the loop still goes on to
        // the next.
        if (written == p.words.size()) {
            printf("    ANLT data successfully written to %s\n", out_file.c_str());
        } else {
            fprintf(stderr, "ERROR - Failed to write samples to %s, total samples %d, written samples %zu\n",
                    out_file.c_str(), static_cast<int>(p.words.size()), written);
            result = -1;
        }
    }
    return result;
}

namespace {

// adc only picks the integer widths of the printed counts; the content is the same.
int samples_print(const port_cmd_ctxt_s& ctxt, uint32_t lane, const std::vector<port_serdes_samples_s>& ports,
                  FILE* out, bool adc) {
    if (ports.empty()) return 0;
    int result = 0;
    capture_nic_line(ctxt);
    for (const port_serdes_samples_s& p : ports) {
        capture_port_lines(ctxt, p.ifindex, lane);
        if (out) {
            // count rather than the array size, so only received samples reach the file.
            const size_t written = serdes_file_items_write(out, p.samples.data(), sizeof(p.samples[0]), p.count);
            if (written != p.count) {
                if (adc) {
                    fprintf(stderr, "ERROR - Failed to write samples to file, total samples %lu, written samples %lu\n",
                            static_cast<unsigned long>(p.count), static_cast<unsigned long>(written));
                } else {
                    fprintf(stderr, "ERROR - Failed to write samples to file, total samples %u, written samples %lu\n",
                            static_cast<unsigned>(p.count), static_cast<unsigned long>(written));
                }
                result = -1;
            }
        }
        if (adc) {
            printf("    %-40s : %lu\n", "No. of samples written to the file", static_cast<unsigned long>(p.count));
        } else {
            printf("    %-40s : %u\n", "No. of samples written to the file", static_cast<unsigned>(p.count));
        }
    }
    return result;
}

}  // namespace

int print_port_serdes_ykscan(const port_serdes_ykscan_get_ctxt_s& ctxt, FILE* out) {
    return samples_print(ctxt, ctxt.lane, ctxt.ports, out, false);
}

int print_port_serdes_adc_info(const port_serdes_adc_info_get_ctxt_s& ctxt, FILE* out) {
    return samples_print(ctxt, ctxt.lane, ctxt.ports, out, true);
}
