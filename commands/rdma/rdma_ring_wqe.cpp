#include "commands/rdma/rdma_ring_wqe.h"

#include <cinttypes>
#include <cstring>
#include <vector>

#include "app/card_ipc.h"
#include "base/card_prefix.h"
#include "cardmsg/jvx_lif_msg.h"
#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "commands/rdma/rdma_text.h"
#include "sdk/lib/pal/pal.h"

namespace {

// A send WQE as it lies in card memory: multi-byte fields big-endian, but for
// the write id, which the host's driver stores in its own (little-endian)
// order. Bytes an entry shorter than 64 does not have read as 0.
constexpr uint32_t k_wqe_bytes = 64;
constexpr uint8_t k_wqe_op_write = 1;
constexpr uint8_t k_wqe_op_mask = 0x1f;
constexpr uint8_t k_wqe_imm = 0x40;

uint64_t be(const uint8_t* p, uint32_t n) {
    uint64_t v = 0;
    for (uint32_t i = 0; i < n; i++) v = v << 8 | p[i];
    return v;
}

uint64_t le64(const uint8_t* p) {
    uint64_t v = 0;
    for (int i = 7; i >= 0; i--) v = v << 8 | p[i];
    return v;
}

struct wqe_sge_s {
    uint64_t va;
    uint32_t len;
    uint32_t lkey;
};

wqe_sge_s sge_at(const uint8_t* e, uint32_t off) {
    return {be(e + off, 8), static_cast<uint32_t>(be(e + off + 8, 4)), static_cast<uint32_t>(be(e + off + 12, 4))};
}

void table_header(std::string& out) {
    const std::string dashes(110, '-');
    out += dashes + "\n";
    rdma_line_append(out, "%-6s%-12s%-7s%-9s%-12s%-9s%-17s%-13s%-17s%-10s\n", "Idx", "Operation", "SGEs", "Length",
                     "Local Key", "Length", "Virtual", "Remote Key", "Remote", "Write Id");
    rdma_line_append(out, "%-6s%-12s%-7s%-9s%-12s%-9s%-17s%-13s%-17s%-10s\n", "", "", "", "", "", "", "Address", "",
                     "Virtual Address", "");
    out += dashes + "\n";
}

// Row of entry n; false (after the error) for an operation other than an
// RDMA write, which ends the table.
bool table_row(const card_s& card, const std::string& lif_uuid, uint16_t lif_id, uint32_t n, const uint8_t* e,
               rdma_lif_ring_dump_rsp_s* rsp) {
    const uint8_t op = e[8] & k_wqe_op_mask;
    if (op != k_wqe_op_write) {
        rsp->error +=
            nic_lif_error_msg(card, lif_uuid, lif_id, "Unsupported operation " + std::to_string(op) + " for lif\n");
        return false;
    }
    const uint8_t sges = e[9];
    rdma_line_append(rsp->output, "%-6d%-12s%-7u%-9u", static_cast<int>(n), e[8] & k_wqe_imm ? "write-imm" : "write",
                     sges, static_cast<uint32_t>(be(e + 28, 4)));
    if (sges == 1 || sges == 2) {
        // Two SGEs show the second slot's.
        const wqe_sge_s sge = sge_at(e, sges == 1 ? 32 : 48);
        rdma_line_append(rsp->output, "0x%-10x%-9u0x%-15" PRIx64, sge.lkey, sge.len, sge.va);
    }
    rdma_line_append(rsp->output, "0x%-11x0x%-15" PRIx64 "0x%-8" PRIx64 "\n", static_cast<uint32_t>(be(e + 24, 4)),
                     be(e + 16, 8), le64(e));
    return true;
}

// The card's copy of a host ring, on a channel of its own closed on every
// path: its card address, or "" and the error text.
std::string ring_copy(const card_s& card, uint16_t lif_id, uint64_t ring_addr, uint64_t bytes, uint64_t* copy_addr) {
    edma_copy_req_s req{};
    req.lif_id = lif_id;
    req.src_addr = ring_addr;
    req.src_in_host = 1;
    req.dst_addr = EDMA_COPY_DST_ANY;
    req.dst_in_host = 0;
    req.length = bytes;
    edma_copy_rsp_s rsp{};
    const std::string err = card_ipc_request(card, k_edma_copy_msg, req, &rsp);
    if (err.empty()) *copy_addr = rsp.addr;
    return err;
}

}  // namespace

int32_t rdma_queue_ring_wqe_dump(const card_s& card, const std::string& lif_uuid, uint16_t lif_id, uint8_t qtype,
                                 const char* title, uint32_t ring_type, uint64_t ring_addr, uint32_t num_wqes,
                                 uint32_t wqe_size, uint16_t ci, uint16_t pi, const rdma_queue_ring_dump_req_s& req,
                                 rdma_lif_ring_dump_rsp_s* rsp) {
    rdma_line_append(rsp->output,
                     "Queue Ring Information:\nQueue Type      : %s\nNumber of WQEs  : %u\nWQE Size        : %u\n"
                     "Producer Index  : %d\nConsumer Index  : %d\nRing Address    : 0x%" PRIx64 "\n",
                     title, num_wqes, wqe_size, pi, ci, ring_addr);

    // The card copies and the host reads the whole ring at once: a ring
    // geometry out of bounds must not turn into a huge copy or allocation.
    const uint64_t bytes = static_cast<uint64_t>(num_wqes) * wqe_size;
    if (bytes > RDMA_RING_DUMP_MAX) {
        rsp->status = -1;
        rsp->error +=
            nic_lif_error_msg(card, lif_uuid, lif_id, "Ring size " + std::to_string(bytes) + " too large for lif\n");
        return -1;
    }
    if (ring_type == RDMA_RING_HOST || ring_type == RDMA_RING_PAGED) {
        const std::string err = ring_copy(card, lif_id, ring_addr, bytes, &ring_addr);
        if (!err.empty()) {
            rsp->status = -1;
            rsp->error += err;
            return -1;
        }
    }

    // The start is a signed 16-bit number: below -1 it names no entry either.
    int64_t start = req.start_entry_id == -1 ? 0 : req.start_entry_id;
    if (start < 0 || start > static_cast<int64_t>(num_wqes)) {
        rsp->error += nic_lif_error_msg(card, lif_uuid, lif_id,
                                        "Invalid start entry id " + std::to_string(req.start_entry_id) + " for lif\n");
        return -1;
    }
    const uint64_t left = num_wqes - static_cast<uint64_t>(start);
    const uint64_t count = req.num_entry < 0 || static_cast<uint64_t>(req.num_entry) > left ? left : req.num_entry;
    if (count == 0) return 0;
    if (qtype != RDMA_QTYPE_SEND) {
        rsp->error +=
            nic_lif_error_msg(card, lif_uuid, lif_id, "Unsupported qtype " + std::to_string(qtype) + " for lif\n");
        return 0;
    }

    // The entries shown, in one read.
    std::vector<uint8_t> ring(count * wqe_size);
    sdk::lib::pal_mem_read(ring_addr + static_cast<uint64_t>(start) * wqe_size, ring.data(), ring.size(), 0);
    table_header(rsp->output);
    uint8_t e[k_wqe_bytes];
    const uint32_t have = wqe_size < k_wqe_bytes ? wqe_size : k_wqe_bytes;
    for (uint64_t i = 0; i < count; i++) {
        memset(e + have, 0, sizeof(e) - have);
        memcpy(e, ring.data() + i * wqe_size, have);
        if (!table_row(card, lif_uuid, lif_id, static_cast<uint32_t>(start + i), e, rsp)) break;
    }
    return 0;
}
