// tarvok update firmware cpld (hidden): programs the CPLD of every selected
// card from an image, or the gold CPLD with --gold, with the progress table
// of update firmware; a card takes the new CPLD at its next reset.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "app/runtime/card_cmd.h"
#include "cli/cobalt.h"

class UpdateFirmwareCPLDCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool quiet;
    std::shared_ptr<FILE> log_fp;  // the --log-file stream while a run has it open
    bool gold;
    std::string image;
    std::string log_file;

    static constexpr Cobalt::CommandInfo info{.use = "cpld", .description = "Update CPLD"};

    bool Hidden() { return true; }
    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};
