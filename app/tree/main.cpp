// tarvok: start-up, the exit audit record and one command line through the
// command tree.
#include <pwd.h>
#include <syslog.h>
#include <malloc.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "api/jvx_state.h"
#include "app/runtime/card_workers.h"
#include "app/runtime/runtime.h"
#include "app/tree/root.h"
#include "cli/cobalt.h"
#include "nic_ipc/card_channel.h"

namespace {

std::string g_audit_cmd;
std::string g_audit_user;
bool g_audit_armed = false;
bool g_audit_result_set = false;
int32_t g_audit_result = 0;

// Runs at exit, also when a command calls exit itself; a process ended by a
// signal leaves no record.
void audit_log_at_exit() {
    if (!g_audit_armed) {
        return;
    }
    openlog("tarvok", LOG_PID, LOG_USER);
    if (g_audit_result_set) {
        syslog(LOG_INFO, "user:%s, cmd:%s, result:%d", g_audit_user.c_str(), g_audit_cmd.c_str(), g_audit_result);
    } else {
        syslog(LOG_INFO, "user:%s, cmd:%s, result:terminated", g_audit_user.c_str(), g_audit_cmd.c_str());
    }
    closelog();
}

std::string audit_user_get() {
    const char* sudo_user = getenv("SUDO_USER");
    if (sudo_user && getenv("SUDO_UID")) {
        return sudo_user;
    }
    const passwd* pw = getpwuid(getuid());
    return pw ? pw->pw_name : "unknown";
}

void audit_arm(int argc, char** argv) {
    for (int i = 0; i < argc; i++) {
        if (i) {
            g_audit_cmd += ' ';
        }
        g_audit_cmd += argv[i];
    }
    g_audit_user = audit_user_get();
    g_audit_armed = true;
    atexit(audit_log_at_exit);
    at_quick_exit(audit_log_at_exit);
}

}  // namespace

// A worker that missed its deadline may still use its command object after
// Execute returns, up to the very end of exit: the tree is never destroyed.
// Held through a global of external linkage so that the compiler keeps the
// store and leak checking sees the tree as reachable.
std::shared_ptr<Cobalt::detail::Command>* g_tarvok_root = nullptr;

int main(int argc, char** argv) {
    // One malloc arena for all threads: a per-card worker's first allocation
    // would otherwise map an arena of its own, and on a host of many CPUs each
    // such change of the memory map stops the other workers. The workers wait
    // on their cards, not on the allocator.
    mallopt(M_ARENA_MAX, 1);
    if (geteuid() != 0) {
        fputs("ERROR - tarvok requires root privileges, please login as superuser or use sudo\n", stderr);
        return -1;
    }
    if (getenv("IGNORE_IPC_ERR")) {
        g_ignore_ipc_err = true;
    }

    // Either getter ends the process with status 1 for a directory named in
    // the environment that cannot be used.
    jvx_init_params_s params;
    params.oper_dir = oper_dir_get();
    params.conf_dir = conf_dir_get();
    params.ignore_ipc_err = g_ignore_ipc_err;
    jvx_status_e status = jvx_init(&params);
    if (status != JVX_STATUS_OK) {
        fprintf(stderr, "ERROR - Failed to initialize JVX, err : %s\n", jvx_status_to_str(status));
        return -1;
    }

    // Armed before the tree is built, so that a command which ends the process
    // itself is still recorded.
    if (argc < 2 || strcmp(argv[1], "show") != 0) {
        audit_arm(argc, argv);
    }

    g_tarvok_root = new std::shared_ptr<Cobalt::detail::Command>(tarvok_tree_create());
    int result = (*g_tarvok_root)->Execute(std::vector<std::string>(argv + 1, argv + argc));

    g_audit_result = result;
    g_audit_result_set = true;
    card_workers_exit(result);
}
