// trovek: runs the command files' tasks and packs their output, with the log
// and core locations, into one .tar.gz bundle.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "collector/entry.h"
#include "collector/task_mgr.h"
#include "collector/trovek.h"

int main(int argc, char** argv) {
    using namespace sdk::rvk;

    // Nothing else, not even -h, before the lock is held.
    if (rvk_lock_acquire()) {
        fputs("trovek collection is already in progress\n", stderr);
        return 10;
    }
    rvk_signal_init();
    atexit(rvk_lock_release);
    // Registered after the lock's release, so run before it: the working
    // directory goes while the lock still keeps another run out.
    atexit(rvk_workdir_remove);
    task_mgr::init();
    rvk_process_cmd_line_args(argc, argv);
    if (setreuid(0, 0) != 0) {
        fprintf(stderr, "Failed to setup uid, err %s\n", strerror(errno));
        return 1;
    }
    trovek* collector = trovek::factory(g_rvk_conf);
    int result = collector->collect_trovek();
    trovek::destroy(collector);
    if (result == 0) {
        printf("trovek created in %s\n", g_rvk_conf.out_file.c_str());
    } else {
        fputs("Errors while running some of the trovek tasks.\n", stderr);
    }
    return result;
}
