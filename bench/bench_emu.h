// Emulator state the view benchmarks share, set through `cardemu ctl` (the
// sandbox puts the emulator first on PATH): what makes a view have something
// to read and print on every card.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_util.h"
#include "nic_ipc/nic_ipc_pci.h"

namespace bench {

// `cardemu ctl WORDS...`; true when it exited 0.
inline bool emu_ctl(std::vector<std::string> words) {
    words.insert(words.begin(), {"cardemu", "ctl"});
    return run_status(words) == 0;
}

inline bool emu_set(int card, const std::string& key, const std::string& value) {
    return emu_ctl({"set", std::to_string(card), key, value});
}

// The number of cards the sandbox serves, as the host's PCI walk finds them.
inline int emu_cards() {
    char slots[NIC_IPC_MAX_CARDS][NIC_IPC_BDF_SLOT] = {};
    return nic_ipc_card_list(slots, NIC_IPC_MAX_CARDS);
}

// Every card keeps its DCQCN profiles itself (configuration preference 2),
// as the DCQCN view needs to read them from the card.
inline bool dcqcn_profiles_on_cards(int cards) {
    for (int i = 0; i < cards; i++) {
        if (!emu_set(i, "config_preference", "2")) return false;
    }
    return true;
}

// An IPv4 packet header template of queue pairs at unit (8-byte units, in
// the part of the card's window the emulator leaves to its users).
constexpr uint64_t k_rdma_template_unit = 0x1e800000;
inline bool rdma_header_template(int card, uint64_t unit = k_rdma_template_unit) {
    return emu_set(card, "rdma_header_template",
                   std::to_string(unit) +
                       ":size=42,smac=02:00:00:00:00:01,dmac=02:00:00:00:00:02,sip=10.0.0.1,dip=10.0.0.2,"
                       "sport=49152,dport=4791,dscp=26,ack_dscp=46");
}

// The card's seeded RDMA LIF (1, 16 queues of each type) with its pairs 1 to
// pairs ready to send and receive (pair 0 is never listed), all of one
// header template: each a full row of the queue-pair views.
constexpr int k_rdma_seed_lif = 1;
constexpr int k_rdma_seed_pairs = 15;
inline bool rdma_pairs_active(int card, int pairs = k_rdma_seed_pairs) {
    if (!rdma_header_template(card)) return false;
    const std::string tmpl = std::to_string(k_rdma_template_unit);
    const std::string lif = std::to_string(k_rdma_seed_lif);
    for (int q = 1; q <= pairs; q++) {
        const std::string id = std::to_string(q);
        if (!emu_set(card, "rdma_qstate_field",
                     lif + ":send:" + id + ":sqcb0.state=4,sqcb0.q.total=1,sqcb2.dst_qp=" + std::to_string(q + 100) +
                         ",sqcb1.header_template_addr=" + tmpl + ",sqcb1.header_template_size=42,sqcb4.tx_num_pkts=" +
                         std::to_string(1000 + q)) ||
            !emu_set(card, "rdma_qstate_field", lif + ":receive:" + id + ":rqcb1.state=3,rqcb5.num_pkts=" +
                                                     std::to_string(900 + q))) {
            return false;
        }
    }
    return true;
}

// The host's installation metadata (in the sandbox's /etc) naming a monitor,
// which the host software view reads with a JSON processor.
inline bool host_install_metadata() {
    const std::filesystem::path file = "/etc/korvex/nic_install_metadata.json";
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::ofstream(file) << R"({"modules": {"flavors": {"base": {"enabled": {}},)"
                           R"( "full": {"enabled": {"velnor-monitor": "mon-2.0"}}}}})"
                        << '\n';
    return std::filesystem::file_size(file, ec) > 0 && !ec;
}

}  // namespace bench
