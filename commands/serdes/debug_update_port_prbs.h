// tarvok debug update port prbs generate, check and ber-timer: start a
// port's PRBS generator or checker on a pattern, or set the time over which
// the checker measures the bit error rate, on every port --port names. The
// result is read with show port prbs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

// Not runnable: its --port is every child's.
class DebugUpdatePortPRBSCommand {
public:
    Cobalt::Talkback talkback;
    std::string port;  // --port, persistent

    static constexpr Cobalt::CommandInfo info{.use = "prbs", .description = "Debug update port PRBS commands"};

    void RegisterFlags();
};

class DebugUpdatePortPRBSGeneratorCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string pattern;  // --pattern; prbs31 when not given

    static constexpr Cobalt::CommandInfo info{.use = "generate", .description = "Configure port PRBS generator"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class DebugUpdatePortPRBSCheckerCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string pattern;

    static constexpr Cobalt::CommandInfo info{.use = "check", .description = "Configure port PRBS checker"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class DebugUpdatePortPRBSBERTimerCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t time = 0xFFFFFFFF;  // --time in seconds; 3 when not given

    static constexpr Cobalt::CommandInfo info{.use = "ber-timer", .description = "Debug port update PRBS BER timer"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// The code of a --pattern text as the card knows it: prbs31 (7) for an
// empty text, 0 for a text that names no pattern.
uint8_t prbs_pattern_code(const std::string& pattern);
