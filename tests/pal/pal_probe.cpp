// pal_probe STEP...: runs dispatch-layer and logger steps in order, one
// result line each on standard output, so that a test sees a fresh process
// with the environment it chose.
//   init T | teardown T        sdk::lib::pal_init / pal_teardown with type T
//   reg PA                     sdk::lib::pal_reg_read of one word
//   cpld_id | sub_asic         the dispatchers of slots 36 and 42
//   null_logger | record_logger   install the discarding or a recording callback
//   module N                   logger_register_module_id(N)
//   pal_log L TEXT | pal_log_enable 0|1
//   trace_long N               one trace of N characters through the callback
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sdk/lib/logger/logger.h"
#include "sdk/lib/pal/pal.h"
#include "sdk/platform/pal/src/pal_platform.h"

namespace {

int32_t record_logger_cb(uint32_t mod, uint32_t level, const char* format, ...) {
    char text[SDK_TRACE_LINE_MAX];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof(text), format, ap);
    va_end(ap);
    printf("cb mod=%u level=%u: %s\n", mod, level, text);
    return 0;
}

uint64_t num(const char* s) { return strtoull(s, nullptr, 0); }

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; i++) {
        std::string step = argv[i];
        const char* arg = i + 1 < argc ? argv[i + 1] : "0";
        if (step == "init") {
            printf("init %s: %u\n", arg, static_cast<unsigned>(sdk::lib::pal_init(num(arg), nullptr)));
            i++;
        } else if (step == "teardown") {
            printf("teardown %s: %u\n", arg, static_cast<unsigned>(sdk::lib::pal_teardown(num(arg))));
            i++;
        } else if (step == "reg") {
            uint32_t word = 0;
            unsigned rc = sdk::lib::pal_reg_read(num(arg), &word, 1);
            printf("reg %s: %u 0x%08x\n", arg, rc, word);
            i++;
        } else if (step == "cpld_id") {
            printf("cpld_id: %d\n", sdk::lib::pal_get_cpld_id());
        } else if (step == "sub_asic") {
            printf("sub_asic: %d\n", sdk::lib::pal_get_sub_asic());
        } else if (step == "null_logger") {
            logger_init(null_logger_cb_);
        } else if (step == "record_logger") {
            logger_init(record_logger_cb);
        } else if (step == "module") {
            logger_register_module_id(static_cast<int32_t>(num(arg)));
            i++;
        } else if (step == "pal_log_enable") {
            pal_set_log_enable(num(arg) != 0);
            i++;
        } else if (step == "pal_log" && i + 2 < argc) {
            pal_log(static_cast<uint32_t>(num(arg)), "%s", argv[i + 2]);
            i += 2;
        } else if (step == "trace_long") {
            std::string text(num(arg), 'x');
            logger_trace_cb()(0, SDK_TRACE_ERR, "%s", text.c_str());
            i++;
        } else {
            fprintf(stderr, "pal_probe: unknown step %s\n", step.c_str());
            return 2;
        }
        fflush(stdout);
    }
    return 0;
}
