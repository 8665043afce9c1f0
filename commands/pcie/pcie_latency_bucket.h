// PCIe latency buckets: the chip counts its PCIe read and write transactions
// by latency in four buckets per direction, divided by three bounds in
// hundredths of a microsecond. `tarvok update pcie internal latency-bucket`
// programs the bounds of one direction; `tarvok show pcie internal
// latency-bucket` counts over one 100 ms window, or with --detail sweeps
// nine bounds in four windows and puts the programmed bounds back.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "app/runtime/card_workers.h"
#include "cli/cobalt.h"

// The largest bound the chip's 20-bit fields hold, in hundredths of a us.
inline constexpr uint32_t k_pcie_latency_bound_max = 0xFFFFF;

// One direction's register block.
struct pcie_latency_block_s {
    uint64_t bounds;    // two words: the low, then the high
    uint64_t counters;  // four words, counter 0 to 3
    uint64_t ctrl_a;    // bit 31: the counters' reset pulse
    uint64_t ctrl_b;    // bit 1 set before each window
};
inline constexpr pcie_latency_block_s k_pcie_latency_rd = {0x55A820B8, 0x55A820C0, 0x55A8209C, 0x55A82088};
inline constexpr pcie_latency_block_s k_pcie_latency_wr = {0x55A82030, 0x55A82038, 0x55A82018, 0x55A82004};

// Three bounds in hundredths packed into the two bounds words, and back.
std::array<uint32_t, 2> pcie_latency_bounds_pack(const std::array<uint32_t, 3>& hundredths);
std::array<uint32_t, 3> pcie_latency_bounds_unpack(const std::array<uint32_t, 2>& words);

// One item of a bounds list in hundredths of a us, rounded to the nearest
// hundredth. -1 and *why the message when the item is no number or its
// bound does not fit the chip's field; 0 otherwise (the order and the
// lower limit are the caller's checks).
int32_t pcie_latency_item_parse(const std::string& item, int64_t* hundredths, std::string* why);

class UpdatePcieInternalLatencyBucketCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string read;
    std::string write;

    static constexpr Cobalt::CommandInfo info{.use = "latency-bucket",
                                              .description = "Update PCIe internal latency bucket information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPcieInternalLatencyBucketCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool read = false;
    bool write = false;
    bool detail = false;

    static constexpr Cobalt::CommandInfo info{.use = "latency-bucket",
                                              .description = "Show PCIE internal latency bucket information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

struct pcie_latency_bucket_upd_ctxt_s : card_thread_ctxt_s {
    bool read = true;
    std::array<uint32_t, 3> bounds{};  // hundredths of a us
};

struct pcie_latency_bucket_get_ctxt_s : card_thread_ctxt_s {
    bool read = true;
    bool detail = false;
    std::vector<float> ranges;           // the bounds in us, as read back
    std::vector<uint64_t> transactions;  // one more than ranges
};
