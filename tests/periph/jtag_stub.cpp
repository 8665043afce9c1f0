// A stand-in for the JTAG access library: every call is printed on standard
// output, registers read back as a function of their address, and the
// environment makes calls fail (STUB_JTAG_FAIL_INIT, STUB_JTAG_FAIL_RD=N for
// the Nth read).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

int fail_at(const char* var) {
    const char* v = getenv(var);
    return v ? atoi(v) : 0;
}

__attribute__((constructor)) void jtag_stub_loaded() {
    printf("stub loaded\n");
    fflush(stdout);
}

}  // namespace

extern "C" {

int jtag_init(int port) {
    printf("stub jtag_init(%d)\n", port);
    return fail_at("STUB_JTAG_FAIL_INIT") ? 1 : 0;
}

int jtag_reset(int target) {
    printf("stub jtag_reset(%d)\n", target);
    return 0;
}

int jtag_enable(int target) {
    printf("stub jtag_enable(%d)\n", target);
    return 0;
}

int set_asic_target(const char* name) {
    printf("stub set_asic_target(%s)\n", name);
    return 0;
}

#ifndef JTAG_STUB_WITHOUT_RD
int jtag_rd(int target, uint64_t addr, uint32_t* value, int width) {
    static int calls;
    printf("stub jtag_rd(%d, 0x%lx, %d)\n", target, static_cast<unsigned long>(addr), width);
    if (++calls == fail_at("STUB_JTAG_FAIL_RD")) return -1;
    *value = static_cast<uint32_t>(addr) ^ 0xa5a50000u;
    return 0;
}
#endif

int jtag_wr(int target, uint64_t addr, uint32_t value, int width) {
    printf("stub jtag_wr(%d, 0x%lx, 0x%x, %d)\n", target, static_cast<unsigned long>(addr), value, width);
    return 0;
}

}  // extern "C"
