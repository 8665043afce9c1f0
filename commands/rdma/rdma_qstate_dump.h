// Raw dumps of the RDMA queue records, every field under its dotted name
// (block, groups, field), through the emitter: as text lines
// "\t<name padded to 48> : 0x<hex>\n", or as JSON with one nested object per
// block and group and the value as signed 64-bit decimal text. A block is
// written by one walk over its field table, whatever the block. The dumps
// take reversed records the worker has read (rdma_record_read).
#pragma once

#include <cstdint>

#include "api/jvx_lif.h"
#include "app/runtime/card.h"
#include "app/runtime/output.h"
#include "cardmsg/jvx_rdma_qstate_msg.h"
#include "commands/rdma/rdma_qp_info.h"
#include "commands/rdma/rdma_qstate.h"

// Every field of a block (its 64 bytes inside a reversed record) in table
// order; path is the block's place in the text's names ("sqcb3", or "" for
// names of the fields alone). In JSON a group becomes a nested object where
// its first field stands.
void dump_block(out_fields_s& out, const rdma_qstate_block_s& block, const uint8_t* data, const char* path);

// Every block of a reversed record (send: sqcb0 ... sqcb14, 372 lines;
// receive: rqcb0 ... rqcb7, 249 lines; admin: aqcb0 and aqcb1), in JSON each
// an object under its name; no header, separator or blank line.
void dump_record(out_fields_s& out, const rdma_qstate_record_s& layout, const uint8_t* rec);
inline void dump_sq_record(out_fields_s& out, const uint8_t* rec) { dump_record(out, k_rdma_sq_record, rec); }
inline void dump_rq_record(out_fields_s& out, const uint8_t* rec) { dump_record(out, k_rdma_rq_record, rec); }

// A queue pair's two records as read, where they lie in card memory.
struct rdma_qp_raw_s {
    uint64_t sq_addr;
    uint64_t rq_addr;
    uint8_t sq[RDMA_SQ_RECORD_SIZE];  // reversed
    uint8_t rq[RDMA_RQ_RECORD_SIZE];
};

// The raw form of a queue pair. Text: "SQ <id> addr 0x<addr> size 960", the
// template's source and destination address and port, the send record's
// lines, "RQ ..." and the receive record's lines. JSON: "local_qp_id", the
// addresses and ports, then "send_queue" and "receive_queue" with their
// blocks.
void rdma_qp_raw_fields(out_fields_s& out, const rdma_qp_info_s& qp, const rdma_qp_raw_s& raw);
