#include "commands/pipeline/show_internal_table_key.h"

#include "app/runtime/card_flags.h"
#include "commands/cmd_not_available.h"

using Cobalt::detail::Command;

namespace {

void register_key_type_flag(Cobalt::detail::CommandObject object, std::string* key_type) {
    Command::AddFlag(object, key_type, "key-type",
                     {.usage = "Specify key table type \"translation-only\" or \"memory-region\" to be shown",
                      .value_name = "key-type"});
}

}  // namespace

void ShowPipelineInternalTableKeyTable::RegisterFlags() {
    register_lif_flags(this);
    register_key_type_flag(this, &key_type);
}

int ShowPipelineInternalTableKeyTable::Run(const std::vector<std::string>& args) { return cmd_not_available(talkback); }

void ShowPipelineInternalTableKeyTableXlate::RegisterFlags() {
    register_lif_flags(this);
    Command::AddFlag(this, &key_xlate_index, "key-xlate-index",
                     {.usage = "Specify key xlate table index", .value_name = "key-xlate-index"});
    register_key_type_flag(this, &key_type);
    // Decimal unless the text holds "0x", whatever the usage says.
    Command::AddFlag(this, &address_to_xlate, "address-to-xlate",
                     {.usage = "Specify virtual address to translate in hex", .value_name = "address-to-xlate"});
    Command::AddFlag(this, &level, "level",
                     {.usage = "Specify page table levels to be shown", .value_name = "level", .hidden = true});
}

int ShowPipelineInternalTableKeyTableXlate::Run(const std::vector<std::string>& args) {
    return cmd_not_available(talkback);
}
