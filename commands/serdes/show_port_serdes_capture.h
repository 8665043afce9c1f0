// The serdes captures of show port internal serdes: gta-log (a port's GTA
// register log), anlt (auto-negotiation and link training), ykscan (a Y-K
// scan of one lane) and adc (ADC samples of one lane), each saved to a file
// with a summary. Each takes one port UUID and the file's path; the file is
// created or emptied only once the arguments and the port are good, and a
// capture succeeds only when its data is in the file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cardmsg/jvx_serdes_msg.h"
#include "cli/cobalt.h"

class ShowPortSerdesGTALogCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    std::string out_file;  // --out-file

    static constexpr Cobalt::CommandInfo info{.use = "gta-log", .description = "Show port serdes GTA log information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPortSerdesANLTCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t lane = PORT_SERDES_ALL_LANES;
    std::string out_file;

    static constexpr Cobalt::CommandInfo info{
        .use = "anlt", .description = "Show port serdes auto-negotiation & link training information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPortSerdesYKscanCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t lane = PORT_SERDES_ALL_LANES;
    uint32_t num_samples = 0xFFFFFFFF;  // --num-samples; not given until then
    std::string out_file;

    static constexpr Cobalt::CommandInfo info{.use = "ykscan", .description = "Show port serdes Y-K scan information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowPortSerdesADCInfoCmd : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    uint32_t lane = PORT_SERDES_ALL_LANES;
    std::string out_file;

    static constexpr Cobalt::CommandInfo info{.use = "adc", .description = "Show port serdes ADC information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
