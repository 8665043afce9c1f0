// Wire records of the card's RAS service (reliability, availability and
// serviceability): the catalogue of error sources (blocks, their sub-blocks
// and each sub-block's properties), the four type maps that name its
// identifiers, a sub-block's error report and an error injection.
// Little-endian as the host lays them out; the card emulator answers from the
// same records. Every reply begins with an sdk::sdk_ret_t status word.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"

constexpr uint32_t JVX_EP_RAS = 25;  // RAS service

constexpr uint32_t RAS_GET_NEXT_BLOCK_OPCODE = 0x20001;
constexpr uint32_t RAS_GET_NEXT_SUB_BLOCK_OPCODE = 0x10002;
constexpr uint32_t RAS_GET_SUB_BLOCK_PROPS_OPCODE = 0x30003;
constexpr uint32_t RAS_GET_ERROR_REPORT_OPCODE = 0x20004;
constexpr uint32_t RAS_INJECT_ERROR_OPCODE = 0x10005;
constexpr uint32_t RAS_GET_TYPE_MAP_OPCODE = 0x10006;

// The cursor of a block walk's first request.
constexpr uint64_t RAS_BLOCK_CURSOR_FIRST = 0xffffffffull;
// A block handle that ends the walk: the whole 64 bits are compared.
constexpr uint64_t RAS_BLOCK_END = 0xfffffffeull;
// The lower 32 bits of a sub-block cursor before a block's first sub-block.
constexpr uint32_t RAS_SUB_BLOCK_CURSOR_FIRST = 0xffffffffu;
// The lower 32 bits of a sub-block handle that ends a block's sub-blocks
// (the upper half is not compared).
constexpr uint32_t RAS_SUB_BLOCK_END = 0xfffffffeu;

constexpr size_t RAS_NAME_MAX = 32;            // every name field; NUL-terminated unless full
constexpr uint32_t RAS_METHODS_MAX = 8;        // method_params and method_arg_kind entries, by method id
constexpr uint32_t RAS_ERROR_TYPES_MAX = 16;   // error_types entries of a sub-block
constexpr uint32_t RAS_ERROR_COUNTS_MAX = 12;  // error_counts of a report, by error-type id 0 to 11
constexpr uint32_t RAS_TYPE_MAP_ENTRIES_MAX = 8;

// Kinds of GET_TYPE_MAP, in the order a client fetches them.
constexpr uint32_t RAS_TYPE_MAP_BLOCK = 0;   // block types
constexpr uint32_t RAS_TYPE_MAP_ERROR = 1;   // error types (the ids of a report's error_counts)
constexpr uint32_t RAS_TYPE_MAP_TARGET = 2;  // sub-block target types
constexpr uint32_t RAS_TYPE_MAP_METHOD = 3;  // injection methods (the bit numbers of inject_methods)
constexpr uint32_t RAS_TYPE_MAP_KINDS = 4;

// method_arg_kind of a method; any other value: the method takes no argument.
constexpr uint32_t RAS_ARG_ADDRESS = 1;     // an address within [min, max], a multiple of align when not 0
constexpr uint32_t RAS_ARG_ERROR_TYPE = 2;  // an error type of the sub-block's error_types

// The request of GET_NEXT_BLOCK, GET_NEXT_SUB_BLOCK (cursors), and of
// GET_SUB_BLOCK_PROPS and GET_ERROR_REPORT (a sub-block handle).
struct ras_handle_req_s {
    uint64_t handle;
};
static_assert(sizeof(ras_handle_req_s) == 8);

struct ras_get_next_block_rsp_s {
    uint32_t status;
    uint32_t rsvd;
    uint64_t handle;            // RAS_BLOCK_END: no further block
    char name[RAS_NAME_MAX];    // NUL-terminated
    uint32_t type;              // key of the block-type map
    uint32_t num_sub_blocks;    // as the card announces it
};
static_assert(sizeof(ras_get_next_block_rsp_s) == 56);
static_assert(offsetof(ras_get_next_block_rsp_s, handle) == 8);
static_assert(offsetof(ras_get_next_block_rsp_s, name) == 16);
static_assert(offsetof(ras_get_next_block_rsp_s, type) == 48);
static_assert(offsetof(ras_get_next_block_rsp_s, num_sub_blocks) == 52);

struct ras_get_next_sub_block_rsp_s {
    uint32_t status;
    uint32_t rsvd;
    uint64_t handle;  // lower half RAS_SUB_BLOCK_END: no further sub-block
};
static_assert(sizeof(ras_get_next_sub_block_rsp_s) == 16);

// The address window of an injection method.
struct ras_method_params_s {
    uint64_t min;
    uint64_t max;
    uint64_t align;  // 0: any address
};
static_assert(sizeof(ras_method_params_s) == 24);

struct ras_error_type_s {
    uint32_t id;
    char name[RAS_NAME_MAX];  // NUL-terminated
};
static_assert(sizeof(ras_error_type_s) == 36);

// A sub-block's properties, as GET_SUB_BLOCK_PROPS carries them.
struct ras_ipc_sub_block_desc_s {
    uint64_t handle;
    char name[RAS_NAME_MAX];  // NUL-terminated
    uint32_t target_type;     // key of the target-type map
    uint32_t inject_methods;  // bit n: method n is supported
    ras_method_params_s method_params[RAS_METHODS_MAX];  // by method id
    uint32_t method_arg_kind[RAS_METHODS_MAX];           // by method id: RAS_ARG_*
    uint32_t num_error_types;                            // valid entries of error_types
    ras_error_type_s error_types[RAS_ERROR_TYPES_MAX];
    uint8_t rsvd[4];
};
static_assert(sizeof(ras_ipc_sub_block_desc_s) == 856);
static_assert(offsetof(ras_ipc_sub_block_desc_s, target_type) == 40);
static_assert(offsetof(ras_ipc_sub_block_desc_s, inject_methods) == 44);
static_assert(offsetof(ras_ipc_sub_block_desc_s, method_params) == 48);
static_assert(offsetof(ras_ipc_sub_block_desc_s, method_arg_kind) == 240);
static_assert(offsetof(ras_ipc_sub_block_desc_s, num_error_types) == 272);
static_assert(offsetof(ras_ipc_sub_block_desc_s, error_types) == 276);

struct ras_get_sub_block_props_rsp_s {
    uint32_t status;
    uint32_t rsvd;
    ras_ipc_sub_block_desc_s desc;
};
static_assert(sizeof(ras_get_sub_block_props_rsp_s) == 864);
static_assert(offsetof(ras_get_sub_block_props_rsp_s, desc) == 8);

// The counters of one error type.
struct ras_error_count_s {
    uint64_t rsvd;
    uint64_t count;
    uint64_t corrected;
    uint64_t uncorrected;
    uint64_t syndrome;
};
static_assert(sizeof(ras_error_count_s) == 40);

struct ras_error_report_s {
    uint64_t handle;  // the sub-block the report belongs to
    ras_error_count_s error_counts[RAS_ERROR_COUNTS_MAX];  // by error-type id; id 0 is never shown
    uint64_t total_errors;
    uint64_t total_corrected;
    uint64_t total_uncorrected;
};
static_assert(sizeof(ras_error_report_s) == 512);
static_assert(offsetof(ras_error_report_s, total_errors) == 488);

struct ras_get_error_report_rsp_s {
    uint32_t status;
    uint32_t rsvd;
    ras_error_report_s report;
};
static_assert(sizeof(ras_get_error_report_rsp_s) == 520);
static_assert(offsetof(ras_get_error_report_rsp_s, report) == 8);

struct ras_ipc_inject_req_s {
    uint64_t handle;  // the sub-block
    uint32_t method;  // the method id
    uint32_t rsvd;
    uint64_t arg;     // RAS_ARG_ADDRESS: the address; RAS_ARG_ERROR_TYPE: the error-type id; else 0
    uint64_t rsvd2;
};
static_assert(sizeof(ras_ipc_inject_req_s) == 32);
static_assert(offsetof(ras_ipc_inject_req_s, arg) == 16);

struct ras_inject_error_rsp_s {
    uint32_t status;
};
static_assert(sizeof(ras_inject_error_rsp_s) == 4);

struct ras_get_type_map_req_s {
    uint32_t kind;  // RAS_TYPE_MAP_*
};
static_assert(sizeof(ras_get_type_map_req_s) == 4);

struct ras_get_type_map_rsp_s {
    uint32_t status;
    uint32_t count;  // entries that follow; the reply has room for RAS_TYPE_MAP_ENTRIES_MAX
    ras_error_type_s entries[RAS_TYPE_MAP_ENTRIES_MAX];  // an id and its name
};
static_assert(sizeof(ras_get_type_map_rsp_s) == 296);
static_assert(offsetof(ras_get_type_map_rsp_s, entries) == 8);

inline constexpr auto k_ras_get_next_block_msg = card_msg_declare<ras_handle_req_s, ras_get_next_block_rsp_s>(
    JVX_EP_RAS, RAS_GET_NEXT_BLOCK_OPCODE, "GET_NEXT_BLOCK", "get next block");
inline constexpr auto k_ras_get_next_sub_block_msg =
    card_msg_declare<ras_handle_req_s, ras_get_next_sub_block_rsp_s>(
        JVX_EP_RAS, RAS_GET_NEXT_SUB_BLOCK_OPCODE, "GET_NEXT_SUB_BLOCK", "get next sub-block");
inline constexpr auto k_ras_get_sub_block_props_msg =
    card_msg_declare<ras_handle_req_s, ras_get_sub_block_props_rsp_s>(
        JVX_EP_RAS, RAS_GET_SUB_BLOCK_PROPS_OPCODE, "GET_SUB_BLOCK_PROPS", "get sub-block properties");
inline constexpr auto k_ras_get_error_report_msg = card_msg_declare<ras_handle_req_s, ras_get_error_report_rsp_s>(
    JVX_EP_RAS, RAS_GET_ERROR_REPORT_OPCODE, "GET_ERROR_REPORT", "get RAS error report");
inline constexpr auto k_ras_inject_error_msg = card_msg_declare<ras_ipc_inject_req_s, ras_inject_error_rsp_s>(
    JVX_EP_RAS, RAS_INJECT_ERROR_OPCODE, "INJECT_ERROR", "inject RAS inject error");
inline constexpr auto k_ras_get_type_map_msg = card_msg_declare<ras_get_type_map_req_s, ras_get_type_map_rsp_s>(
    JVX_EP_RAS, RAS_GET_TYPE_MAP_OPCODE, "GET_TYPE_MAP", "get type map");
