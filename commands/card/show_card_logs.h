// tarvok show card logs: the firmware logs of the cards (console, SUC,
// secure-monitor, boot-fault), on stdout or into one file per card and kind.
// The non-persistent log shown on stdout is also kept in the operational
// directory. Under TARVOK_CRON_JOB the files have no time in their names and
// grow by appending.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cli/cobalt.h"

class ShowCardLogsCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;
    bool cron_job;
    bool persistent;
    bool non_persistent;
    bool secure_monitor;
    bool boot_fault;
    bool all;
    std::string out_dir;
    std::string time_text;  // ctime of the run, without its line end

    static constexpr Cobalt::CommandInfo info{.use = "logs", .description = "Show NIC/card logs"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

// Path of one log file: dir + "/" + the kind's prefix ("log_",
// "persistent_log_", "secure_monitor_log_", "boot_fault_log_") + id, then
// ".log" for a cron job or "_" + time_text + ".log"; blanks and colons of the
// name (not of dir) become '_' and '-'.
std::string card_log_file_name(const std::string& dir, const std::string& id, const std::string& time_text, bool cron,
                               uint32_t kind);
