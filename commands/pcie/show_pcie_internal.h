// tarvok show pcie internal and the port views of show pcie: the card's PCIe
// block seen from inside (latency buckets, the bandwidth rate, the per-LIF
// header table) and the per-port views ltssm and credit, which with the TROX
// counters show the card's PCIe telemetry (commands/pcie/pcie_telemetry.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

// --port of a PCIe port view: the physical port, counted from 1.
// k_pcie_port_none when the flag was not given. Its rules come with it: the
// flag is required, 1 or 2.
inline constexpr uint32_t k_pcie_port_none = 0xFFFFFFFF;
inline constexpr uint32_t k_pcie_port_count = 2;

void register_pcie_port_flag(Cobalt::detail::CommandObject object, uint32_t* port);
template <class X>
void register_pcie_port_flag(X* object) {
    register_pcie_port_flag(Cobalt::detail::CommandObject(object), &object->pcie_port);
}


class ShowPcieInternalCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "internal", .description = "Show pcie internal information"};
};

class ShowPcieInternalStatisticsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool rate = false;

    static constexpr Cobalt::CommandInfo info{.use = "statistics",
                                              .description = "Show PCIE internal statistics information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// A view of one PCIe port of each card (--port), on the card's telemetry.
struct pcie_port_cmd_s : card_cmd_s {
    uint32_t pcie_port = k_pcie_port_none;
};

class ShowPcieInternalStatisticsTROXCommand : public pcie_port_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "trox",
                                              .description = "Show pcie TROX port performance counters"};

    void RegisterFlags() { register_pcie_port_flag(this); }
    int Run(const std::vector<std::string>& args);
};

class ShowPciePortStatusCommand : public pcie_port_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "ltssm", .description = "Show pcie port LTSSM state transition"};

    void RegisterFlags() { register_pcie_port_flag(this); }
    int Run(const std::vector<std::string>& args);
};

class ShowPciePortLinkCreditCommand : public pcie_port_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "credit",
                                              .description = "Show pcie port flow control credit availability"};

    void RegisterFlags() { register_pcie_port_flag(this); }
    int Run(const std::vector<std::string>& args);
};

class ShowPcieInternalHeaderTableCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t lif_hw_id = 0xFFFF;  // --lif is card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "header-table", .description = "Show PCIe lif header table"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// One LIF's header-table entry as the view prints it: "LIF: <uuid> (<id>)",
// a line per field of its six words, two blank lines.
std::string pcie_header_entry_text(const std::string& lif_uuid, uint32_t hw_id, const std::array<uint32_t, 6>& w);
