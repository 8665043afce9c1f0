// tarvok show card flash: the cards' flash partitions and the flash write
// protection, read from the card's flash service. The four protection workers
// (two reads, two changes) serve update card flash too.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/card.h"
#include "app/card_cmd.h"
#include "cardmsg/jvx_flash_msg.h"
#include "cli/cobalt.h"

class ShowCardFlashPartitionCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "partition",
                                              .description = "Show NIC flash partition information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardFlashStatusRegisterCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "status-register",
                                              .description = "Show NIC/card flash status register information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardFlashWriteProtectCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "write-protect",
                                              .description = "Show NIC/card flash write protect information"};

    void RegisterFlags();
    int Run(const std::vector<std::string>& args);
};

class ShowCardFlashCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "flash", .description = "Show NIC/card flash information"};

    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

struct card_flash_partition_get_ctxt_s : card_thread_ctxt_s {
    uint8_t count = 0;                               // partitions the card reported
    std::vector<flash_partition_info_s> partitions;  // those read, in index order
};

// COUNT, then INFO for every index the view shows; the first failure ends it.
void get_card_flash_partition_cb(card_flash_partition_get_ctxt_s& ctxt);

// "A", "B", "G" or "NA".
const char* flash_slot_str(uint32_t slot);

struct card_flash_reg_ctxt_s : card_thread_ctxt_s {
    bool enable = false;  // the change workers: enable (true) or disable protection
    uint8_t reg1 = 0;     // status register 1, or the write protection (0 disabled)
    uint8_t reg2 = 0;     // status register 2
};

void get_card_flash_status_reg_cb(card_flash_reg_ctxt_s& ctxt);
void get_card_write_protect_cb(card_flash_reg_ctxt_s& ctxt);
void set_card_flash_status_reg_cb(card_flash_reg_ctxt_s& ctxt);
void set_card_write_protect_cb(card_flash_reg_ctxt_s& ctxt);
