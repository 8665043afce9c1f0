// Where a LIF keeps its RDMA queue records: the LIF's queue-state map entry,
// the location of each queue type, and the whole-record read every decoder
// starts from. Everything here reads the card through the calling thread's
// mapping (card_sdk_init, app/runtime/card_sdk.h, in the same thread first).
#pragma once

#include <cstdint>

#include "cardmsg/jvx_rdma_qstate_msg.h"

// Results of the map readers.
enum rdma_qstate_rc_e : int32_t {
    RDMA_QSTATE_OK = 0,
    RDMA_QSTATE_BAD_LIF = 2,  // LIF id above 2047: nothing read
    RDMA_QSTATE_INVALID = 4,  // the entry's valid bit is clear, or the entry reads all ones
};

// A LIF's decoded map entry, arrays indexed by queue type. The valid bit is
// not kept: it decides the result.
struct lif_qstate_map_entry_s {
    uint64_t base_page;  // region base address / 4096
    uint32_t size_code[RDMA_QTYPES];
    uint32_t length_code[RDMA_QTYPES];
    uint32_t ud_span_code[RDMA_QTYPES];
    uint32_t ud_unit_code[RDMA_QTYPES];
};

// One queue type of a LIF; num_entries 0: the type is absent (left as the
// caller cleared it).
struct queue_info_s {
    uint64_t base_addr;   // card address of record 0
    uint32_t entry_size;  // bytes per record
    uint32_t num_entries;
};

// Reads the eight map words of the LIF in one register read and decodes them;
// out is untouched unless the result is RDMA_QSTATE_OK.
int32_t lif_qstate_map_entry_read(uint16_t lif_id, lif_qstate_map_entry_s* out);

// Fills info[t] of every present type, in type order up to the first type
// whose size code is 0; the caller clears the array first. 0, 2 or 4
// (rdma_qstate_rc_e); info is untouched unless 0.
int32_t rdma_get_lif_qstate(uint16_t lif_id, queue_info_s info[RDMA_QTYPES]);

// Record id of a queue type, in 64 bits: a large id never wraps onto another
// record.
inline uint64_t rdma_record_addr(const queue_info_s& info, uint32_t id) {
    return info.base_addr + static_cast<uint64_t>(id) * info.entry_size;
}

// One card-memory read of size bytes at addr into buf, then the end-to-end
// reversal. An address outside the card's memory window reads as 0xff bytes.
void rdma_record_read(uint64_t addr, uint8_t* buf, uint32_t size);
