#include "commands/rdma/rdma_qstate_dump.h"

#include <charconv>
#include <cstdio>
#include <string_view>

#include "commands/rdma/rdma_qstate_names.h"

namespace {

constexpr size_t k_line = 256;

void line_append(std::string& out, const char* line, int n) {
    if (n > 0) out.append(line, static_cast<size_t>(n) < k_line ? static_cast<size_t>(n) : k_line - 1);
}

void put_u64(json_obj_s* node, std::string_view key, uint64_t v) {
    char text[24];
    json_put(node, key,
             std::string_view(text, static_cast<size_t>(std::to_chars(text, text + sizeof(text), v).ptr - text)));
}

// A record's blocks under their names, each an object of node.
void ptree_put_record(const rdma_qstate_record_s& rec, const uint8_t* rev, json_obj_s* node) {
    for (uint32_t k = 0; k < rec.count; k++) {
        ptree_put_block(rec.blocks[k], rdma_block(rev, rec.size, k), json_put_obj(node, rec.blocks[k].name));
    }
}

}  // namespace

void dump_field(const char* name, uint64_t value, std::string& path, char* line, std::string& out) {
    const size_t len = path.size();
    if (len) path.push_back('.');
    path.append(name);
    line_append(out, line, snprintf(line, k_line, "\t%-48s : 0x%lx\n", path.c_str(), value));
    path.resize(len);
}

void ptree_put_field(const char* name, uint64_t value, json_obj_s* node) {
    char text[24];
    const auto end = std::to_chars(text, text + sizeof(text), static_cast<int64_t>(value)).ptr;
    json_put(node, name, std::string_view(text, static_cast<size_t>(end - text)));
}

void dump_block(const rdma_qstate_block_s& block, const uint8_t* data, std::string& path, char* line,
                std::string& out) {
    for (uint32_t i = 0; i < block.count; i++) {
        dump_field(block.fields[i].path, rdma_field_get(data, block.fields[i]), path, line, out);
    }
}

void ptree_put_block(const rdma_qstate_block_s& block, const uint8_t* data, json_obj_s* node) {
    // The groups open at the current field, outermost first; a group's
    // fields stand together in the table, so each group is one object.
    constexpr size_t k_depth = 4;
    std::string_view open[k_depth];
    json_obj_s* obj[k_depth + 1] = {node};
    size_t depth = 0;
    for (uint32_t i = 0; i < block.count; i++) {
        const std::string_view path(block.fields[i].path);
        size_t level = 0, start = 0;
        for (size_t dot = path.find('.'); dot != std::string_view::npos && level < k_depth;
             start = dot + 1, dot = path.find('.', start), level++) {
            const std::string_view group = path.substr(start, dot - start);
            if (level < depth && open[level] == group) continue;
            depth = level + 1;
            open[level] = group;
            obj[level + 1] = json_put_obj(obj[level], group);
        }
        depth = level;
        ptree_put_field(block.fields[i].path + start, rdma_field_get(data, block.fields[i]), obj[level]);
    }
}

namespace {

void record_dump(const rdma_qstate_record_s& rec, const uint8_t* rev, char* line, std::string& out) {
    std::string path;
    for (uint32_t k = 0; k < rec.count; k++) {
        path = rec.blocks[k].name;
        dump_block(rec.blocks[k], rdma_block(rev, rec.size, k), path, line, out);
    }
}

}  // namespace

void dump_sqcb0(const uint8_t* b, std::string& path, char* line, std::string& out) {
    dump_block(k_rdma_sq_blocks[0], b, path, line, out);
}
void dump_sqcb1(const uint8_t* b, std::string& path, char* line, std::string& out) {
    dump_block(k_rdma_sq_blocks[1], b, path, line, out);
}
void dump_sqcb2(const uint8_t* b, std::string& path, char* line, std::string& out) {
    dump_block(k_rdma_sq_blocks[2], b, path, line, out);
}
void dump_sqcb4(const uint8_t* b, std::string& path, char* line, std::string& out) {
    dump_block(k_rdma_sq_blocks[4], b, path, line, out);
}
void dump_sqcb5(const uint8_t* b, std::string& path, char* line, std::string& out) {
    dump_block(k_rdma_sq_blocks[5], b, path, line, out);
}
void dump_rqcb0(const uint8_t* b, std::string& path, char* line, std::string& out) {
    dump_block(k_rdma_rq_blocks[0], b, path, line, out);
}
void dump_rqcb1(const uint8_t* b, std::string& path, char* line, std::string& out) {
    dump_block(k_rdma_rq_blocks[1], b, path, line, out);
}
void dump_rqcb2(const uint8_t* b, std::string& path, char* line, std::string& out) {
    dump_block(k_rdma_rq_blocks[2], b, path, line, out);
}
void dump_rqcb4(const uint8_t* b, std::string& path, char* line, std::string& out) {
    dump_block(k_rdma_rq_blocks[4], b, path, line, out);
}
void dump_rqcb5(const uint8_t* b, std::string& path, char* line, std::string& out) {
    dump_block(k_rdma_rq_blocks[5], b, path, line, out);
}

void ptree_put_sqcb0(const uint8_t* b, json_obj_s* node) { ptree_put_block(k_rdma_sq_blocks[0], b, node); }
void ptree_put_sqcb1(const uint8_t* b, json_obj_s* node) { ptree_put_block(k_rdma_sq_blocks[1], b, node); }
void ptree_put_sqcb2(const uint8_t* b, json_obj_s* node) { ptree_put_block(k_rdma_sq_blocks[2], b, node); }
void ptree_put_sqcb4(const uint8_t* b, json_obj_s* node) { ptree_put_block(k_rdma_sq_blocks[4], b, node); }

void dump_sq_record(const uint8_t* rec, char* line, std::string& out) { record_dump(k_rdma_sq_record, rec, line, out); }
void dump_rq_record(const uint8_t* rec, char* line, std::string& out) { record_dump(k_rdma_rq_record, rec, line, out); }

void dump_aq_record(const card_s& card, const jvx_lif_info_s& lif, uint32_t id, uint64_t base, uint32_t entry_size,
                    std::string& out) {
    uint8_t rec[RDMA_AQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr({base, entry_size, 0}, id), rec, sizeof(rec));
    print_nic_lif_header(card, lif, out);
    out.append(105, '-');
    out.push_back('\n');
    char line[k_line];
    std::string path;
    for (uint32_t k = 0; k < k_rdma_aq_record.count; k++) {
        path = k_rdma_aq_record.blocks[k].name;
        dump_block(k_rdma_aq_record.blocks[k], rdma_block(rec, sizeof(rec), k), path, line, out);
    }
}

void generate_rdma_qp_state_json_output(uint32_t qp_id, const queue_info_s& sq, const queue_info_s& rq,
                                        const rdma_qp_info_s& qp, json_obj_s* node) {
    uint8_t sq_rec[RDMA_SQ_RECORD_SIZE];
    uint8_t rq_rec[RDMA_RQ_RECORD_SIZE];
    rdma_record_read(rdma_record_addr(sq, qp_id), sq_rec, sizeof(sq_rec));
    rdma_record_read(rdma_record_addr(rq, qp_id), rq_rec, sizeof(rq_rec));
    put_u64(node, "local_qp_id", qp_id);
    json_put(node, "source_ip_address", ip_addr_to_str(qp.src_ip));
    json_put(node, "destination_ip_address", ip_addr_to_str(qp.dst_ip));
    put_u64(node, "source_port", qp.src_port);
    put_u64(node, "destination_port", qp.dst_port);
    ptree_put_record(k_rdma_sq_record, sq_rec, json_put_obj(node, "send_queue"));
    ptree_put_record(k_rdma_rq_record, rq_rec, json_put_obj(node, "receive_queue"));
}
