// Raw dumps of the RDMA queue records, every field under its dotted name
// (block, groups, field): as text lines "\t<name padded to 48> : 0x<hex>\n",
// or as JSON with one nested object per block and group and the value as
// signed 64-bit decimal text. A block is written by one walk over its field
// table, whatever the block. The dumps read reversed records the caller has
// read (rdma_record_read); the record dumps read their own.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/output.h"
#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "commands/rdma/rdma_qp_info.h"
#include "commands/rdma/rdma_qstate.h"

// The line of one field: name appended to path (after a "." unless path is
// empty) and formatted into line (256 bytes) with the value; path is restored.
void dump_field(const char* name, uint64_t value, std::string& path, char* line, std::string& out);
// The field's value under name in node, as the decimal text of the 64 bits
// read as a signed number.
void ptree_put_field(const char* name, uint64_t value, json_obj_s* node);

// Every field of a block (its 64 bytes inside a reversed record) in table
// order, path holding the block's place ("sqcb3"); path is restored.
void dump_block(const rdma_qstate_block_s& block, const uint8_t* data, std::string& path, char* line, std::string& out);
// The same into node, the block's object: a group becomes a nested object
// where its first field stands.
void ptree_put_block(const rdma_qstate_block_s& block, const uint8_t* data, json_obj_s* node);

// The blocks by name, each a walk of dump_block over its table; block points
// at the block's 64 bytes in the reversed record, path holds its name.
void dump_sqcb0(const uint8_t* block, std::string& path, char* line, std::string& out);
void dump_sqcb1(const uint8_t* block, std::string& path, char* line, std::string& out);
void dump_sqcb2(const uint8_t* block, std::string& path, char* line, std::string& out);
void dump_sqcb4(const uint8_t* block, std::string& path, char* line, std::string& out);
void dump_sqcb5(const uint8_t* block, std::string& path, char* line, std::string& out);
void dump_rqcb0(const uint8_t* block, std::string& path, char* line, std::string& out);
void dump_rqcb1(const uint8_t* block, std::string& path, char* line, std::string& out);
void dump_rqcb2(const uint8_t* block, std::string& path, char* line, std::string& out);
void dump_rqcb4(const uint8_t* block, std::string& path, char* line, std::string& out);
void dump_rqcb5(const uint8_t* block, std::string& path, char* line, std::string& out);
// The JSON twins, into node, the block's object.
void ptree_put_sqcb0(const uint8_t* block, json_obj_s* node);
void ptree_put_sqcb1(const uint8_t* block, json_obj_s* node);
void ptree_put_sqcb2(const uint8_t* block, json_obj_s* node);
void ptree_put_sqcb4(const uint8_t* block, json_obj_s* node);

// Every field of a reversed send record (sqcb0 ... sqcb14, 372 lines) or
// receive record (rqcb0 ... rqcb7, 249 lines), appended to out with no
// header, separator or blank line; line is a 256-byte buffer.
void dump_sq_record(const uint8_t* rec, char* line, std::string& out);
void dump_rq_record(const uint8_t* rec, char* line, std::string& out);

// Admin queue id of the table at base: the LIF header, 105 dashes and the
// lines of aqcb0 and aqcb1.
void dump_aq_record(const card_s& card, const jvx_lif_info_s& lif, uint32_t id, uint64_t base, uint32_t entry_size,
                    std::string& out);

// Queue pair id, its send and receive records read afresh: local_qp_id, the
// template's addresses and ports, then "send_queue" (sqcb0 ... sqcb14) and
// "receive_queue" (rqcb0 ... rqcb7) into node.
void generate_rdma_qp_state_json_output(uint32_t qp_id, const queue_info_s& sq, const queue_info_s& rq,
                                        const rdma_qp_info_s& qp, json_obj_s* node);
