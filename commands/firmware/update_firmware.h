// tarvok update firmware: installs a firmware package on the cards, with the
// hidden cpld command below it. The node and its flags are complete; the
// installation is not built yet, so running it fails.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_card_handle.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class UpdateFirmwareCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool all;
    bool boot0;  // no flag on this chip's builds; stays false
    bool quiet;
    bool force;
    bool reset;
    bool gold_fw;
    FILE* log_fp;  // the --log-file stream while a run has it open
    std::string image;
    bool sarnoc;
    bool bootloader1;  // no flag on this chip's builds; stays false
    std::string log_file;

    static constexpr Cobalt::CommandInfo info{.use = "firmware", .description = "Update firmware"};

    void RegisterFlags();
    std::shared_ptr<Cobalt::detail::Command> CreateAnchorChildren(std::shared_ptr<Cobalt::detail::Command> node);
    int Run(const std::vector<std::string>& args);
};
