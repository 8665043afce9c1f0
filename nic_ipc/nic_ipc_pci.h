// Finding the cards, their PCI functions and IPC device nodes in sysfs,
// opening a card's channel from what was found, and translating between card
// UUIDs, serial numbers and BDFs.
#pragma once

#include <cstdint>
#include <memory>

#include "nic_ipc/nic_ipc.h"

constexpr size_t NIC_IPC_BDF_SLOT = 33;
constexpr uint8_t NIC_IPC_MAX_CARDS = 16;
constexpr uint32_t NIC_IPC_MAX_CARD_FUNCS = 32;

// Availability bits of nic_ipc_card_device_info_s.
constexpr uint32_t NIC_IPC_DEV_RSC = 1;
constexpr uint32_t NIC_IPC_DEV_GRELL = 2;
constexpr uint32_t NIC_IPC_DEV_CORE = 4;
constexpr uint32_t NIC_IPC_DEV_ETH = 8;
constexpr uint32_t NIC_IPC_DEV_AUX = 16;

struct nic_ipc_card_device_info_s {
    uint32_t avail;
    char rsc_bdf[NIC_IPC_BDF_SLOT];
    char grell_bdf[NIC_IPC_BDF_SLOT];
    char core_bdf[NIC_IPC_BDF_SLOT];
    char eth_bdf[NIC_IPC_BDF_SLOT];
    char aux_bdf[NIC_IPC_BDF_SLOT];
    char grell_path[NIC_IPC_PATH_MAX];
    char fwctl_path[NIC_IPC_PATH_MAX];
};

struct nic_ipc_card_info_s {
    char uuid[37];
    char serial[15];
    nic_ipc_card_device_info_s dev;
};

bool nic_ipc_pcie_vendor_check(const char* bdf);
int32_t nic_ipc_get_device_id_from_bdf(const char* bdf, uint32_t* device_id);
uint16_t nic_ipc_asic_pcie_device_id();
int32_t nic_ipc_card_pcie_devices(uint16_t vendor, uint16_t device, char slots[][NIC_IPC_BDF_SLOT], uint8_t max);
// The cards of the host (their bridge functions), from one pass over the PCI
// functions: nic_ipc_card_pcie_devices of nic_ipc_asic_pcie_device_id().
int32_t nic_ipc_card_list(char slots[][NIC_IPC_BDF_SLOT], uint8_t max);
int32_t derive_pcie_bus_scan_range(const char* bdf, uint32_t* first_bus, uint32_t* last_bus);
int32_t device_bdf_from_hyvo_bdf(const char* card_bdf, uint32_t device_id, char out[NIC_IPC_BDF_SLOT]);
int32_t nic_ipc_kvd_core_bdf_from_card_bdf(const char* card_bdf, char out[NIC_IPC_BDF_SLOT]);
int32_t nic_ipc_get_card_device_info(const char* card_bdf, nic_ipc_card_device_info_s* info);
int32_t nic_ipc_get_card_info(const char* card_bdf, nic_ipc_card_info_s* info);
int32_t nic_ipc_card_serial_get(const char* bdf, char serial[15]);
void nic_ipc_card_uuid_from_serial(const char* serial, char uuid[37]);
int32_t nic_ipc_card_serial_from_uuid(const char* uuid, char serial[15]);
// Every function of the maker below a card, at most max of them.
int32_t nic_ipc_card_device_list_get(const char* card_bdf, char slots[][NIC_IPC_BDF_SLOT], uint32_t* count,
                                     uint32_t max = NIC_IPC_MAX_CARD_FUNCS);
int32_t nic_ipc_card_bdf_from_dev_bdf(const char* dev_bdf, char card_bdf[NIC_IPC_BDF_SLOT]);
int32_t nic_ipc_card_bdf_from_uuid(const char* uuid, char card_bdf[NIC_IPC_BDF_SLOT]);
int32_t nic_ipc_card_rsc_bdf_from_uuid(const char* uuid, char rsc_bdf[NIC_IPC_BDF_SLOT]);
bool nic_ipc_is_device_bar_map_valid(const char* bdf);

// The device node of a card (its controller function, any function below it,
// or for fwctl its core function), or of a grell or core function already
// found. 0, or non-zero when the function or its node is not there.
int32_t nic_grell_device_path_from_hyvo_bdf(const char* bdf, char path[NIC_IPC_PATH_MAX]);
int32_t nic_fwctl_device_path_from_hyvo_bdf(const char* bdf, char path[NIC_IPC_PATH_MAX]);
int32_t nic_grell_device_path_from_grell_bdf(const char* grell_bdf, char path[NIC_IPC_PATH_MAX]);
int32_t nic_fwctl_device_path_from_core_bdf(const char* core_bdf, char path[NIC_IPC_PATH_MAX]);

// A channel to the card bdf names, through the nodes its functions have
// (nic_ipc_open_nodes). An empty or null bdf names the host's default card:
// the default grell node, or for fwctl the first card listed (-2: none).
int32_t nic_ipc_open(nic_ipc_handle_s* handle, const char* bdf);
// The same for a card whose grell and core functions are known (either may be
// empty): no PCI lookup.
int32_t nic_ipc_open_fns(nic_ipc_handle_s* handle, const char* grell_bdf, const char* core_bdf);
// The device nodes nic_ipc_open_fns opens through: "" for a function that is
// not given or has none. Within a selection's scan (nic_ipc_scan_scope) they
// are looked up once per scan, so a thread that finds them there can hand
// them to threads of its own (nic_ipc_open_nodes).
void nic_ipc_fn_nodes(const char* grell_bdf, const char* core_bdf, char grell[NIC_IPC_PATH_MAX],
                      char fwctl[NIC_IPC_PATH_MAX]);

// While one is alive, the lookups of this thread read the host's PCI
// functions (ids, bridge bus numbers) from one scan taken when it was made,
// instead of reading sysfs again for every card: card selection looks up
// every card's functions in one pass. Keep it short-lived; nested scopes
// share the outermost scan.
struct nic_ipc_scan_s;
struct nic_ipc_scan_fns_s;
class nic_ipc_scan_scope {
  public:
    nic_ipc_scan_scope();
    // In a worker thread: the lookups read what another thread's scope found
    // (shared()), with a device-node cache of this thread's own; null scans.
    explicit nic_ipc_scan_scope(std::shared_ptr<const nic_ipc_scan_fns_s> found);
    ~nic_ipc_scan_scope();
    // What the live scope of this thread found, for its workers: the
    // functions, and the device nodes looked up so far; null when none is
    // live.
    static std::shared_ptr<const nic_ipc_scan_fns_s> shared();
    // The device nodes this thread's scope has looked up are looked up again
    // (a default-configuration line may have had a card's drivers move them).
    static void nodes_forget();
    nic_ipc_scan_scope(const nic_ipc_scan_scope&) = delete;
    nic_ipc_scan_scope& operator=(const nic_ipc_scan_scope&) = delete;

  private:
    std::unique_ptr<nic_ipc_scan_s> scan_;
};
