// periph_probe STEP...: platform-library and dispatch-layer steps in order,
// one result line each on standard output, in a process of its own.
//   pid                              prints "pid N tid N"
//   log                              platform-library levels 3 to 5 on
//   init T | teardown T              sdk::lib::pal_init / pal_teardown
//   reg PA N | regw PA V             dispatch slots 0 and 1 (N words; one word)
//   mem PA N | memw PA V             dispatch slots 5 and 6 (N bytes; one byte)
//   sub_asic                         dispatch slot 42
//   qsfp OFF N                       dispatch slot 26, lower page, port 1
//   sbus_rd R A G | sbus_wr R A G V | sbus_rst R A    the platform library's SerDes bus
//   lock_init NAME | lock NAME | unlock NAME          named locks
//   thread_lock NAME                 a thread takes the lock and ends holding it
//   count NAME FILE N                N times under the lock: FILE's number + 1
//   getlk PATH                       from a child process: who holds a record lock on PATH
//   sleep MS | kill
//   boardcfg_nparts | cpld_id        the board-configuration store's part count; the CPLD id
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>

#include "sdk/lib/pal/pal.h"
#include "sdk/platform/pal/src/ipc/boardcfg_ipc.h"
#include "sdk/platform/pal/src/locks.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

uint64_t num(const char* s) { return strtoull(s, nullptr, 0); }

std::map<std::string, pal_lock_s*> g_locks;

void getlk(const char* path) {
    pid_t child = fork();
    if (child == 0) {
        int fd = open(path, O_RDWR);
        struct flock fl;
        memset(&fl, 0, sizeof(fl));
        fl.l_type = F_WRLCK;
        fl.l_whence = SEEK_SET;
        if (fd < 0 || fcntl(fd, F_GETLK, &fl) != 0) {
            printf("getlk: error\n");
        } else if (fl.l_type == F_UNLCK) {
            printf("getlk: free\n");
        } else {
            printf("getlk: held by %d\n", static_cast<int>(fl.l_pid));
        }
        fflush(stdout);
        _exit(0);
    }
    waitpid(child, nullptr, 0);
}

void count(const char* name, const char* file, uint64_t n) {
    pal_lock_s*& lock = g_locks[name];
    if (pal_lock_init(name, &lock) != 0) {
        printf("count: lock_init failed\n");
        return;
    }
    for (uint64_t i = 0; i < n; i++) {
        if (pal_lock(lock) != 0) {
            printf("count: lock failed\n");
            return;
        }
        long v = 0;
        std::ifstream(file) >> v;
        std::ofstream(file, std::ios::trunc) << v + 1;
        pal_unlock(lock);
    }
    printf("count: done\n");
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        std::string step = argv[i];
        auto arg = [&](int k) -> const char* { return i + k < argc ? argv[i + k] : "0"; };
        if (step == "pid") {
            printf("pid %d tid %d\n", static_cast<int>(getpid()), static_cast<int>(gettid()));
        } else if (step == "log") {
            pal_set_log_enable(true);
        } else if (step == "init") {
            printf("init %s: %u\n", arg(1), static_cast<unsigned>(sdk::lib::pal_init(num(arg(1)), nullptr)));
            i++;
        } else if (step == "teardown") {
            printf("teardown %s: %u\n", arg(1), static_cast<unsigned>(sdk::lib::pal_teardown(num(arg(1)))));
            i++;
        } else if (step == "reg") {
            uint32_t n = static_cast<uint32_t>(num(arg(2)));
            uint32_t words[16] = {};
            unsigned rc = sdk::lib::pal_reg_read(num(arg(1)), words, n);
            printf("reg %s: %u", arg(1), rc);
            for (uint32_t w = 0; w < n; w++) printf(" 0x%08x", words[w]);
            printf("\n");
            i += 2;
        } else if (step == "regw") {
            uint32_t v = static_cast<uint32_t>(num(arg(2)));
            printf("regw %s: %u\n", arg(1), static_cast<unsigned>(sdk::lib::pal_reg_write(num(arg(1)), &v, 1)));
            i += 2;
        } else if (step == "mem") {
            uint64_t n = num(arg(2));
            uint8_t bytes[16] = {};
            unsigned rc = sdk::lib::pal_mem_read(num(arg(1)), bytes, n);
            printf("mem %s: %u", arg(1), rc);
            for (uint64_t b = 0; b < n; b++) printf(" %02x", bytes[b]);
            printf("\n");
            i += 2;
        } else if (step == "memw") {
            uint8_t v = static_cast<uint8_t>(num(arg(2)));
            printf("memw %s: %u\n", arg(1), static_cast<unsigned>(sdk::lib::pal_mem_write(num(arg(1)), &v, 1)));
            i += 2;
        } else if (step == "sub_asic") {
            printf("sub_asic: %d\n", sdk::lib::pal_get_sub_asic());
        } else if (step == "qsfp") {
            uint32_t n = static_cast<uint32_t>(num(arg(2)));
            uint8_t bytes[256] = {};
            unsigned rc = sdk::lib::pal_qsfp_read(bytes, n, static_cast<uint32_t>(num(arg(1))), sdk::lib::QSFP_PAGE_LOW,
                                                  0, 1);
            printf("qsfp %s: %u", arg(1), rc);
            for (uint32_t b = 0; b < n && b < sizeof(bytes); b++) printf(" %02x", bytes[b]);
            printf("\n");
            i += 2;
        } else if (step == "sbus_rd") {
            uint32_t v = pal_sbus_rd(static_cast<uint32_t>(num(arg(1))), static_cast<uint32_t>(num(arg(2))),
                                     static_cast<uint32_t>(num(arg(3))));
            printf("sbus_rd %s: 0x%x\n", arg(1), v);
            i += 3;
        } else if (step == "sbus_wr") {
            int32_t rc = pal_sbus_wr(static_cast<uint32_t>(num(arg(1))), static_cast<uint32_t>(num(arg(2))),
                                     static_cast<uint32_t>(num(arg(3))), static_cast<uint32_t>(num(arg(4))));
            printf("sbus_wr %s: %d\n", arg(1), rc);
            i += 4;
        } else if (step == "sbus_rst") {
            int32_t rc = pal_sbus_rst(static_cast<uint32_t>(num(arg(1))), static_cast<uint32_t>(num(arg(2))));
            printf("sbus_rst %s: %d\n", arg(1), rc);
            i += 2;
        } else if (step == "lock_init") {
            printf("lock_init %s: %d\n", arg(1), pal_lock_init(arg(1), &g_locks[arg(1)]));
            i++;
        } else if (step == "lock") {
            printf("lock %s: %d\n", arg(1), pal_lock(g_locks[arg(1)]));
            i++;
        } else if (step == "unlock") {
            printf("unlock %s: %d\n", arg(1), pal_unlock(g_locks[arg(1)]));
            i++;
        } else if (step == "thread_lock") {
            pal_lock_s* lock = g_locks[arg(1)];
            std::thread([lock] { printf("thread lock: %d\n", pal_lock(lock)); }).join();
            i++;
        } else if (step == "count") {
            count(arg(1), arg(2), num(arg(3)));
            i += 3;
        } else if (step == "getlk") {
            fflush(stdout);
            getlk(arg(1));
            i++;
        } else if (step == "sleep") {
            usleep(static_cast<useconds_t>(num(arg(1)) * 1000));
            i++;
        } else if (step == "kill") {
            fflush(stdout);
            raise(SIGKILL);
        } else if (step == "cpld_id") {
            printf("cpld_id: 0x%x\n", pal_get_cpld_id());
        } else if (step == "boardcfg_nparts") {
            uint32_t n = 0;
            int32_t rc = boardcfg_ipc_nparts(&n);
            printf("boardcfg_nparts: %d %u\n", rc, n);
        } else {
            fprintf(stderr, "periph_probe: unknown step %s\n", step.c_str());
            return 2;
        }
        fflush(stdout);
    }
    return 0;
}
