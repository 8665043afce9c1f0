// tarvok show pipeline internal statistics: a group of the pipeline's
// statistics views: cache (the MPU caches' counters, read from the chip's
// registers), global (the pipeline's global counters) and memory (its memory
// regions).
#pragma once

#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class ShowPipelineInternalStatsCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "statistics", .description = "internal statistics commands"};
};

class ShowPipelineInternalStatsMemCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "memory",
                                              .description = "Show pipeline internal statistics memory"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPipelineInternalStatisticsGlobal : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's

    static constexpr Cobalt::CommandInfo info{.use = "global", .description = "internal statistics global commands"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPipelineInternalStatisticsCache : public card_cmd_s {
public:
    Cobalt::Talkback talkback;  // --card and --bdf are card_cmd_s's
    bool instruction_cache;     // --instruction-cache
    bool data_cache;            // --data-cache
    bool mpu_cache;             // --mpu-cache
    std::string p4_pipeline;    // --p4-pipeline; "" means all

    static constexpr Cobalt::CommandInfo info{.use = "cache", .description = "internal statistics cache info"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
