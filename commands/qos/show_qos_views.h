// The single-topic views below show qos, each on one API read per port:
// scheduling, pfc, headroom, dscp-to-purpose and the hidden pcp-to-purpose,
// priority, dscp-to-priority and pcp-to-priority. They take --card, --bdf and
// --port of show qos.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"
#include "commands/qos/qos_run.h"

// scheduling: each port's scheduling items, in per-card text blocks or JSON.
class ShowSchedulingCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "scheduling", .description = "Show priority scheduling"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// pfc: each port's no-drop priorities, in one table across the cards or in JSON.
class ShowPFCCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pfc", .description = "Show PFC configuration"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// headroom: each port's headroom in bytes, in a table across the cards or in JSON.
class ShowHeadroomCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "headroom", .description = "Show headroom configuration"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// dscp-to-purpose: the purpose bits of each DSCP code point, per port.
class ShowDSCPToPurposeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "dscp-to-purpose", .description = "Show DSCP to purpose mapping"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// pcp-to-purpose: the same as dscp-to-purpose, but for PCP code points.
class ShowPCPToPurposeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pcp-to-purpose", .description = "Show PCP to purpose mapping"};

    // Hidden returns true; this is the one hidden view of the group.
    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// priority: each priority's purpose, oversubscription, alpha and max threshold, for one priority
// or all.
class ShowPriorityCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    unsigned int priority;  // 0 to 7, or 255 for every priority

    static constexpr Cobalt::CommandInfo info{.use = "priority", .description = "Show QoS priority configuration"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// dscp-to-priority: DSCP code points grouped by the priority they map to.
class ShowDSCPToPriorityMapCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "dscp-to-priority",
                                              .description = "Show DSCP to priority mapping"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// pcp-to-priority: the PCP twin of dscp-to-priority.
class ShowPCPToPriorityMapCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "pcp-to-priority", .description = "Show PCP to priority mapping"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
