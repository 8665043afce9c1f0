// A stand-in view on the deadline form of the table views: the RoCE opcode
// decode table, all cards waited for by one deadline.
//
//   table_probe [-c UUIDS] [-b BDFS]
//
// Prints what the view prints; exit status the command's result.
#include <cstdlib>
#include <string>
#include <vector>

#include "api/jvx_state.h"
#include "app/runtime/card_flags.h"
#include "app/runtime/runtime.h"
#include "cli/cobalt.h"
#include "commands/pipeline/pipeline_table.h"
#include "commands/pipeline/show_internal_table_decode_roce_opcode.h"
#include "nic_ipc/card_channel.h"

namespace {

class TableProbeCommand : public card_cmd_s {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "table_probe", .description = "Show one table by a deadline"};

    void RegisterFlags() { register_card_flags(this); }

    int Run(const std::vector<std::string>&) {
        return pipeline_table_deadline_run<decode_roce_opcode_ctxt_s, show_decode_roce_opcode_info_cb>(
            this, "Legend\n\n", decode_roce_opcode_table_print);
    }
};

}  // namespace

int main(int argc, char** argv) {
    g_ignore_ipc_err = getenv("IGNORE_IPC_ERR") != nullptr;
    jvx_init_params_s params{oper_dir_get(), conf_dir_get(), g_ignore_ipc_err};
    if (jvx_init(&params) != JVX_STATUS_OK) return 2;
    auto root = Cobalt::detail::Convert<TableProbeCommand>{}();
    int rc = root->Execute(std::vector<std::string>(argv + 1, argv + argc));
    fflush(stdout);
    card_workers_exit(rc & 0xff);
}
