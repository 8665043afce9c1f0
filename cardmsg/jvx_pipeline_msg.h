// Wire records of the card's pipeline service: the multiplane status.
// Little-endian as the host lays them out; the card emulator answers from the
// same records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cardmsg/card_msg.h"

constexpr uint32_t JVX_EP_PIPELINE = 24;  // pipeline service

// On JVX_EP_PIPELINE.
constexpr uint32_t MULTIPLANE_BMP_UPDATE_OPCODE = 0x10012;
constexpr uint32_t MULTIPLANE_BMP_GET_OPCODE = 0x10013;

// The multiplane status word: plane status bitmap in bits 0-7 (bit n for
// plane n), epoch in bits 8-15.
struct multiplane_bmp_get_req_s {
    uint8_t rsvd;  // 0
};
static_assert(sizeof(multiplane_bmp_get_req_s) == 1);

struct multiplane_bmp_get_rsp_s {
    uint32_t status;  // sdk::sdk_ret_t
    uint16_t bmp;
    uint16_t rsvd;
};
static_assert(sizeof(multiplane_bmp_get_rsp_s) == 8);
static_assert(offsetof(multiplane_bmp_get_rsp_s, bmp) == 4);

struct multiplane_bmp_update_req_s {
    uint16_t bmp;
};
static_assert(sizeof(multiplane_bmp_update_req_s) == 2);

// The status word alone.
struct pipeline_status_rsp_s {
    uint32_t status;
};
static_assert(sizeof(pipeline_status_rsp_s) == 4);

// Messages.
inline constexpr auto k_multiplane_bmp_get_msg = card_msg_declare<multiplane_bmp_get_req_s, multiplane_bmp_get_rsp_s>(
    JVX_EP_PIPELINE, MULTIPLANE_BMP_GET_OPCODE, "MULTIPLANE_BMP_GET", "show Multiplane Bmp");
inline constexpr auto k_multiplane_bmp_update_msg = card_msg_declare<multiplane_bmp_update_req_s, pipeline_status_rsp_s>(
    JVX_EP_PIPELINE, MULTIPLANE_BMP_UPDATE_OPCODE, "MULTIPLANE_BMP_UPDATE", "update Multiplane bmp");
