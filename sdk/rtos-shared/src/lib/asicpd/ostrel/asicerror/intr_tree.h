// The ostrel chip's interrupt register tree: one record per interrupt status
// register, its fields inline behind it. Leaves are status registers whose
// bits are interrupts; a group register's fields lead to the leaves of its
// block; the roots all_csrs (every group) and qyl0 (the groups of the block
// instances) lead to groups.
//
// Every thread has a tree of its own, with its own hit counts: a scan in one
// thread never changes another's, and a child process forked from a thread
// starts from that thread's tree as it was. A thread's tree comes into being
// when the thread first asks for it (intr_tree_tls_init) and goes with the
// thread. Threads that never scan carry nothing but one pointer: the table is
// 1611 records and 11324 fields, about 670 KiB, which a thread-local image
// would have every thread of the program copy at its start.
//
// The table itself is generated from the chip's shape (ostrel_intr_shape.txt,
// tools/intr_tree_gen); the names and descriptions are constant strings that
// every thread's tree shares.
#pragma once

#include <cstdint>
#include <ctime>
#include <vector>

enum intr_reg_kind_e : uint8_t {
    INTR_REG_LEAF = 0,
    INTR_REG_GROUP = 1,
    INTR_REG_ROOT = 2,
};

enum intr_severity_e : uint32_t {
    INTR_SEV_HW_RMA = 0,
    INTR_SEV_FATAL = 1,
    INTR_SEV_ERROR = 2,
    INTR_SEV_INFO = 3,
};

// Field flags.
constexpr uint32_t INTR_FLAG_IGNORE_FIRST_HIT = 1u << 0;  // the first hit is counted, not handled
constexpr uint32_t INTR_FLAG_IGNORED = 1u << 1;           // counted, never handled
constexpr uint32_t INTR_FLAG_CLEAR_BY_ZERO = 1u << 8;     // the register clears by writing 0

struct intr_reg_t;

struct intr_field_t {
    const char* name;   // leaf: the bit's name; group: the leaf's short name; root: the group's identifier
    intr_reg_t* child;  // set in group and root fields, null in leaf fields
    int32_t id;         // leaf: bit index + 2; otherwise 0
    uint32_t severity;  // intr_severity_e
    const char* desc;   // "" when none
    uint32_t flags;
    uint64_t count;     // scans of this thread that found the bit set; leaf fields only
    time_t last_hit;    // time of the latest of them; 0 before the first
};

struct intr_reg_t {
    const char* name;      // "pn.pni.pnirtt.int_rtt_wr"
    uint64_t address;      // chip address of the 32-bit status register; 0 in the roots
    uint8_t kind;          // intr_reg_kind_e
    int32_t id;            // 1 to 1609; 0 in the roots
    uint16_t field_count;  // leaves 1 to 32 (field i is bit i)
    intr_field_t fields[];
};

// Gives the calling thread its tree, linked, unless it has one. Cannot fail
// (running out of memory ends the program).
void intr_tree_tls_init();

// For children forked to scan, the one tree of the process they start from:
// made once, by the first thread that prepares a fork, rather than once by
// every forking thread (the parent never scans it, so each child finds it
// untouched, and its hits stay in its own copy). The child adopts it as its
// thread's tree, unless the forking thread had a tree of its own, which the
// child keeps. Cannot fail, as intr_tree_tls_init.
void intr_tree_fork_prepare();
void intr_tree_fork_adopt();

// The 4 KiB pages of the leaf status registers, ascending: every page a scan
// reads.
const std::vector<uint64_t>& intr_leaf_pages();

// The calling thread's roots (the tree is set up first when needed).
intr_reg_t& intr_root_all_csrs();
intr_reg_t& intr_root_qyl0();
