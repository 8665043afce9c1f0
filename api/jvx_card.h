// Card identity and inventory: the maker's cards in the host, a card's UUID,
// BDF and function BDFs, and what its firmware says about itself.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"

// The card's device role as the card reports it; no value is interpreted.
enum device_role_e : uint32_t {};

struct jvx_pcie_bdf_get_req_s {
    std::string uuid;
};
struct jvx_pcie_bdf_get_rsp_s {
    std::string error;
    std::string bdf;
};

struct jvx_card_get_req_s {
    jvx_card_handle_s handle;
};
// The function BDFs are set only for the functions the card has; the others
// stay as the caller left them.
struct jvx_card_get_rsp_s {
    std::string error;
    std::string uuid;
    std::string serial_num;
    std::string bdf;
    std::string rsc_bdf;
    std::string grell_bdf;
    std::string core_bdf;
    std::string eth_bdf;
    std::string aux_bdf;
};

struct jvx_card_uuid_get_req_s {
    std::string bdf;
};
struct jvx_card_uuid_get_rsp_s {
    std::string error;
    std::string uuid;
};

struct jvx_card_inventory_get_req_s {};
struct jvx_card_inventory_get_rsp_s {
    std::string error;
    std::vector<jvx_card_handle_s> handles;  // both members filled, in PCI listing order
};

// The card BDF of a card UUID. 0, 11 (malformed UUID), 8 (no such card).
jvx_status_e jvx_pcie_bdf_get(jvx_pcie_bdf_get_req_s* req, jvx_pcie_bdf_get_rsp_s* rsp);
// Identity and function BDFs of a card, from the host's PCI data.
jvx_status_e jvx_card_get(jvx_card_get_req_s* req, jvx_card_get_rsp_s* rsp);
// The card UUID of a card BDF.
jvx_status_e jvx_card_uuid_get(jvx_card_uuid_get_req_s* req, jvx_card_uuid_get_rsp_s* rsp);
// Every card of the maker in the host; the status is the last failing card's.
jvx_status_e jvx_card_inventory_get(jvx_card_inventory_get_req_s* req, jvx_card_inventory_get_rsp_s* rsp);
// The controller BDF of the card that holds a PCI function.
jvx_status_e jvx_card_controller_bdf_get(const std::string& bdf, std::string& controller_bdf);

// Over the card's IPC (the common call); texts replace err.
jvx_status_e korvex_get_card_fru_mac(jvx_card_handle_s handle, uint8_t mac[6], std::string& err);
// Running firmware partition: 1 A, 2 B, 3 gold, anything else unknown.
jvx_status_e korvex_get_card_running_firmware(jvx_card_handle_s& handle, uint8_t* partition, std::string& err);
jvx_status_e jvx_get_device_role(jvx_card_handle_s handle, device_role_e* role, std::string& err);
