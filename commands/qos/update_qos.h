// tarvok update qos: with --classification-type the classification of every
// selected port; and the parent of the other QoS updates (priority maps,
// scheduling, PFC, headroom, purpose maps, per-priority settings), which
// inherit its --card, --bdf and --port. Every update checks its flags before
// any card is selected, then prints the QoS result table (qos_update_run).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"
#include "commands/qos/qos_run.h"

// The parent of every other update here, and the only class here with CreateChildren, which takes
// this command's own node; classification_type holds the --classification-type text.
class UpdateQosCommand : public card_cmd_s {
public:
    // Each command here keeps its own talkback, the member through which a command can reach its
    // own help with talkback->Help().
    Cobalt::Talkback talkback;
    std::string classification_type;

    static constexpr Cobalt::CommandInfo info{.use = "qos", .description = "Update QoS information"};

    void RegisterFlags();
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};

// pcp is kept as text while priority is one unsigned number, so a run maps whatever pcp names onto
// a single priority.
class UpdatePCPToPriorityMapCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string pcp;
    unsigned int priority;

    static constexpr Cobalt::CommandInfo info{.use = "pcp-to-priority", .description = "Set PCP to priority mapping"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// Same shape as the PCP map: the dscp text names the code points, and the one number priority is
// where they go.
class UpdateDSCPToPriorityMapCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string dscp;
    unsigned int priority;

    static constexpr Cobalt::CommandInfo info{.use = "dscp-to-priority",
                                              .description = "Set DSCP to priority mapping"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// priority, dwrr and rate_limit are all held as text, so none of the three scheduling settings is
// a number at this level.
class UpdateSchedulerCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string priority;
    std::string dwrr;
    std::string rate_limit;

    static constexpr Cobalt::CommandInfo info{.use = "scheduling", .description = "Configure QoS scheduling"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdatePFCCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string priority;
    std::string no_drop;

    static constexpr Cobalt::CommandInfo info{.use = "pfc", .description = "Update QoS pfc configuration"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// Unlike most updates here, both headroom settings, size and cable_length, are plain unsigned
// numbers.
class UpdateHeadroomCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    unsigned int size;
    unsigned int cable_length;

    static constexpr Cobalt::CommandInfo info{.use = "headroom", .description = "Update QoS head-room configuration"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// The purpose maps turn the priority maps' types around: the code point (dscp here, pcp below) is
// one number and purpose is the text.
class UpdateDSCPToPurposeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    unsigned int dscp;
    std::string purpose;

    static constexpr Cobalt::CommandInfo info{.use = "dscp-to-purpose", .description = "Set DSCP to purpose mapping"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdatePCPToPurposeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    unsigned int pcp;
    std::string purpose;

    static constexpr Cobalt::CommandInfo info{.use = "pcp-to-purpose", .description = "Set PCP to purpose mapping"};

    // Hidden() returns true in this class alone, setting it apart from every other update here.
    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class UpdatePriorityCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    unsigned int priority;
    std::string purpose;
    // oversubscribe and no_oversubscribe are separate bools, so three cases can be told apart: one
    // set, the other set, or neither with both false; alpha and max_threshold are plain numbers.
    bool oversubscribe;
    bool no_oversubscribe;
    unsigned int alpha;
    unsigned int max_threshold;

    static constexpr Cobalt::CommandInfo info{.use = "priority",
                                              .description = "Update configuration for the specified priority"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
