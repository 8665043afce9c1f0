#include "infra/upgrade/tools/velnor/fwupdate/ostrel/rfc.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include "base/sys_util.h"

thread_local std::string g_dev_oper_dir;
thread_local uint8_t g_rfc_test_env = 0;

sdk::sdk_ret_t rfc_init(const rfc_init_params_s* params) {
    const std::string bdf(params->bdf, strnlen(params->bdf, sizeof(params->bdf)));
    const std::string oper(params->oper_dir, strnlen(params->oper_dir, sizeof(params->oper_dir)));
    g_dev_oper_dir = (oper + "/" + bdf + "/").substr(0, RFC_OPER_DIR_MAX);
    g_rfc_trace = {params->trace_cb, static_cast<int32_t>(params->trace_level), params->trace_cb_ctxt};
    if (const char* env = getenv("RFC_TEST_ENV")) {
        g_rfc_test_env = static_cast<uint8_t>(strtol(env, nullptr, 10));
    }
    if (g_rfc_test_env == 1) {
        RFC_TRACE(TRACE_LEVEL_ERROR, "Simulated remote flash client init failure");
        return sdk::SDK_RET_ERR;
    }
    return sdk::SDK_RET_OK;
}

FILE* rfc_output_file_open(const std::string& file_name) {
    const std::string path = g_dev_oper_dir + file_name;
    int fd = root_file_open(path, O_RDWR | O_CREAT | O_TRUNC, 0644, nullptr);
    FILE* f = fd < 0 ? nullptr : fdopen(fd, "w+");
    if (!f) {
        if (fd >= 0) close(fd);
        RFC_TRACE(TRACE_LEVEL_ERROR, "Failed to open file %s", path.c_str());
    }
    return f;
}
