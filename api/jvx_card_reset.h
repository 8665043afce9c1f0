// The host's side of a card reset: the error reporting of the card's host
// port (AER, DPC), the drivers of the card's functions, PCIe remove and
// rescan, and the decommission and recommission of a card around its reset.
//
// A reset cycle: jvx_card_decommission (or jvx_card_pcie_remove for a card
// that no longer answers), jvx_pcie_rescan of the host port it returned, the
// card's functions found again, then jvx_card_pcie_cap_set with the AER and
// DPC values the decommission saved. jvx_card_recommission runs the whole
// cycle with fixed delays.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "api/jvx_status.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_progress.h"

// Bits of the host port's registers that a reset must not trip over.
constexpr uint32_t JVX_AER_SURPRISE_DOWN_MASK = 0x20;  // AER Uncorrectable Error Mask
constexpr uint32_t JVX_DPC_TRIGGER_ENABLE = 0x3;       // DPC Control

struct jvx_card_pcie_cap_set_req_s {
    jvx_card_handle_s handle;  // for the message prefix only
    std::string host_port;     // BDF of the bridge above the card
    uint32_t aer_uemsk = 0;    // AER Uncorrectable Error Mask
    uint32_t dpc_ctl = 0;      // DPC Control (16 bits)
};
struct jvx_card_pcie_cap_set_rsp_s {
    std::string error;
};

// 0 when the function has the capability; 22 (AER) or 23 (DPC) when it has
// not, or when that cannot be told.
int jvx_pcie_aer_cap_present(const std::string& bdf);
int jvx_pcie_dpc_cap_present(const std::string& bdf);
// Writes both registers of the host port where it has the capability.
// 0 or 19.
jvx_status_e jvx_card_pcie_cap_set(jvx_card_pcie_cap_set_req_s* req, jvx_card_pcie_cap_set_rsp_s* rsp);

// Devices bound to one driver on one bus ("pci": BDFs; "auxiliary": names).
struct host_device_info_s {
    std::string driver;
    std::string bus;
    std::vector<std::string> devices;
};
// One function of a card by its PCI device id, its driver, and the name
// patterns (substrings) of the auxiliary devices its driver creates.
struct jvx_pcie_device_s {
    uint32_t device_id = 0;
    std::string driver;
    std::vector<std::string> aux_patterns;
};
struct jvx_card_unbind_pcie_devices_req_s {
    jvx_card_handle_s handle;
    std::vector<jvx_pcie_device_s> devices;  // in this order
};
struct jvx_card_unbind_pcie_devices_rsp_s {
    std::string error;
};
struct jvx_card_bind_pcie_devices_req_s {
    jvx_card_handle_s handle;
    std::vector<jvx_pcie_device_s> devices;
};
struct jvx_card_bind_devices_rsp_s {
    std::string error;
};
struct jvx_pcie_rescan_req_s {
    uint32_t delay = 0;     // seconds to wait first
    std::string host_port;  // BDF of the bridge above the card
};
struct jvx_pcie_rescan_rsp_s {
    std::string error;
};

// The card's IPC functions (core, then grell) and its Ethernet function with
// its RDMA auxiliary devices, in the order they are detached.
const std::vector<jvx_pcie_device_s>& jvx_card_ipc_drivers();
const std::vector<jvx_pcie_device_s>& jvx_card_eth_drivers();

// Unbinds the devices bound to the driver, in order. 0, or the first failed
// write's errno.
int jvx_sysfs_driver_unbind(const host_device_info_s& info);
// Best effort after a valid handle: a function or device that is missing or
// refuses is passed over. The handle's status, else 0.
jvx_status_e jvx_card_unbind_pcie_devices(jvx_card_unbind_pcie_devices_req_s* req,
                                          jvx_card_unbind_pcie_devices_rsp_s* rsp);
jvx_status_e jvx_card_bind_pcie_devices(jvx_card_bind_pcie_devices_req_s* req, jvx_card_bind_devices_rsp_s* rsp);
void jvx_card_ipc_drivers_unbind(jvx_card_handle_s handle);
void jvx_card_eth_drivers_unbind(jvx_card_handle_s handle);
void jvx_card_eth_drivers_bind(jvx_card_handle_s handle);
// Asks the kernel to find the devices below the host port again. 0 or 21.
jvx_status_e jvx_pcie_rescan(jvx_pcie_rescan_req_s* req, jvx_pcie_rescan_rsp_s* rsp);

struct jvx_card_decommission_req_s {
    jvx_card_handle_s handle;
    bool send_reset = true;    // false: the card is not asked to reset
    uint32_t reset_delay = 0;  // seconds, passed to the card
    bool cpld_reload = false;  // CPLD_RELOAD in place of CARD_RESET
};
struct jvx_card_decommission_rsp_s {
    std::string error;
    std::string host_port;   // filled as soon as it is known
    uint32_t aer_uemsk = 0;  // saved from the host port; kept when it has no AER
    uint32_t dpc_ctl = 0;    // saved from the host port; kept when it has no DPC
    bool repeat_cycle = false;  // the card asks for the whole cycle once more
};
struct jvx_card_pcie_remove_req_s {
    std::string bdf;
};
struct jvx_card_pcie_remove_rsp_s {
    std::string host_port;
    std::string error;
};

// Masks the host port, detaches the drivers, asks the card to reset and takes
// it off the bus; on a failure before the removal the host is put back.
jvx_status_e jvx_card_decommission(jvx_card_decommission_req_s* req, jvx_card_decommission_rsp_s* rsp);
// The whole cycle with a 30-second card delay and a rescan 75 seconds later;
// stage names the step reached ("Decommission", "Rescan", "Commission"); a
// progress display may read it from another thread meanwhile.
// 27: a function came back without its BARs; 28: the card's functions did
// not come back.
jvx_status_e jvx_card_recommission(jvx_card_handle_s handle, fw_stage_s& stage, std::string& error);
// Takes a card that no longer answers off the bus, without a word to it.
jvx_status_e jvx_card_pcie_remove(jvx_card_pcie_remove_req_s* req, jvx_card_pcie_remove_rsp_s* rsp);
