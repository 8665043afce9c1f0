#include "commands/rdma/rdma_qstate_dump.h"

#include <cinttypes>
#include <cstdio>
#include <string>
#include <string_view>

#include "commands/rdma/rdma_qstate_print.h"

namespace {

// Groups nest at most this deep; a name deeper still is one key.
constexpr size_t k_depth = 4;

// Where the part of a field's name at level starts (after level dots).
size_t part_at(std::string_view name, size_t level) {
    size_t start = 0;
    for (size_t l = 0; l < level; l++) start = name.find('.', start) + 1;
    return start;
}

// The group a field's name opens at level, or empty for the field's own
// name there.
std::string_view group_at(std::string_view name, size_t level) {
    if (level >= k_depth) return {};
    const size_t start = part_at(name, level);
    const size_t dot = name.find('.', start);
    return dot == std::string_view::npos ? std::string_view() : name.substr(start, dot - start);
}

// Fields [from, to) of the block, which share their groups below level: a
// run of them in one group at level is that group's object.
void fields_at(out_fields_s& out, const rdma_qstate_block_s& block, const uint8_t* data, uint32_t from, uint32_t to,
               size_t level, const char* path) {
    std::string label;
    for (uint32_t i = from; i < to;) {
        const rdma_qstate_field_s& f = block.fields[i];
        const std::string_view group = group_at(f.path, level);
        if (!group.empty()) {
            uint32_t end = i + 1;
            while (end < to && group_at(block.fields[end].path, level) == group) end++;
            const std::string key(group);
            out_section(out, {.key = key.c_str()}, [&] { fields_at(out, block, data, i, end, level + 1, path); });
            i = end;
            continue;
        }
        const uint64_t v = rdma_field_get(data, f);
        if (out_is_text(out)) {
            label.assign(path);
            if (!label.empty()) label.push_back('.');
            label.append(f.path);
        }
        char hex[24];
        out_field(out, label.c_str(), f.path + part_at(f.path, level), rdma_hex_text(out, v, hex),
                  out_val_s::num(static_cast<int64_t>(v)).quoted());
        i++;
    }
}

}  // namespace

void dump_block(out_fields_s& out, const rdma_qstate_block_s& block, const uint8_t* data, const char* path) {
    out_section(out, {.fmt = "\t%-48s : %s\n"}, [&] { fields_at(out, block, data, 0, block.count, 0, path); });
}

void dump_record(out_fields_s& out, const rdma_qstate_record_s& layout, const uint8_t* rec) {
    for (uint32_t k = 0; k < layout.count; k++) {
        const rdma_qstate_block_s& block = layout.blocks[k];
        out_section(out, {.key = block.name},
                    [&] { dump_block(out, block, rdma_block(rec, layout.size, k), block.name); });
    }
}

void rdma_qp_raw_fields(out_fields_s& out, const rdma_qp_info_s& qp, const rdma_qp_raw_s& raw) {
    const uint32_t q = qp.local_qp_id;
    out_textf(out, "SQ %u addr 0x%" PRIx64 " size %" PRIu64 "\n", q, raw.sq_addr, uint64_t{RDMA_SQ_RECORD_SIZE});
    out_textf(out, "\t%-48s : %s/%u\n", "Source IP/port", ip_addr_to_str(qp.src_ip), qp.src_port);
    out_textf(out, "\t%-48s : %s/%u\n", "Destination IP/port", ip_addr_to_str(qp.dst_ip), qp.dst_port);
    out_field(out, nullptr, "local_qp_id", rdma_num(q));
    out_field(out, nullptr, "source_ip_address", ip_addr_to_str(qp.src_ip));
    out_field(out, nullptr, "destination_ip_address", ip_addr_to_str(qp.dst_ip));
    out_field(out, nullptr, "source_port", rdma_num(qp.src_port));
    out_field(out, nullptr, "destination_port", rdma_num(qp.dst_port));
    out_section(out, {.key = "send_queue"}, [&] { dump_sq_record(out, raw.sq); });
    out_textf(out, "RQ %u addr 0x%" PRIx64 " size %" PRIu64 "\n", q, raw.rq_addr, uint64_t{RDMA_RQ_RECORD_SIZE});
    out_section(out, {.key = "receive_queue"}, [&] { dump_rq_record(out, raw.rq); });
}
