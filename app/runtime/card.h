// The card record every per-card command works with, and the heads of the
// per-card worker and replay contexts.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

struct device_info_get_rsp_s;

struct card_s {
    std::string uuid;           // card UUID text, the card's name in every message
    std::string serial_num;     // 14-character serial number
    std::string bdf;            // controller function (upstream port of the card's switch)
    std::string rsc_bdf;        // resource function (BARs); empty when absent
    std::string grell_bdf;      // IPC function; empty when absent
    std::string core_bdf;       // core function; empty when absent
    std::string eth_bdf;        // Ethernet function; empty when absent
    std::string aux_bdf;        // auxiliary function; empty when absent
    // The device nodes of the grell and core functions as selection found
    // them in this run (both empty when it did not look, or when the replay
    // of default-configuration lines may have rebound the card's drivers): a
    // worker's channel opens through them without listing the driver
    // directories again.
    std::string grell_node;
    std::string fwctl_node;
    std::string generation_id;  // UUID text of the card's generation id
    // The card's DEVICE_INFO reply as selection read it in this run (null when
    // it was not read, or when the replay of default-configuration lines may
    // have changed the card since): a worker that needs it checks and uses it
    // instead of asking again.
    std::shared_ptr<const device_info_get_rsp_s> device_info;
};

// Head of every per-card worker context; commands append their own members.
struct card_thread_ctxt_s {
    card_s card;
    int32_t status = 0;  // 0, -1, or a status of the card passed on
    std::string error;   // every line already carries the card's prefix
};

// Result of the default-configuration replay for one card.
struct card_cmd_ctxt_s {
    int32_t rc = 0;
    std::string err;
    card_s card;
};
