// Process-wide state of the adapter-management API and its start-up.
#pragma once

#include <cstdint>
#include <string>

#include "api/jvx_status.h"

struct jvx_init_params_s {
    std::string oper_dir;
    std::string conf_dir;
    bool ignore_ipc_err = false;  // IGNORE_IPC_ERR was in the environment: sets g_ignore_ipc_err
};

// Written once by jvx_init in the main thread before any worker exists; only
// read afterwards, so workers read it without a lock. The directories it
// stores are base/dirs.h's, IGNORE_IPC_ERR is the card-message layer's
// g_ignore_ipc_err: one place each for the whole program.
struct jvx_state_s {
    bool initialized = false;
};

extern jvx_state_s g_jvx_state;

// Per thread; refreshed from JVX_TEST_ENV by every handle validation.
extern thread_local uint8_t g_jvx_test_env;

// Creates both directories and starts the API; a second call changes nothing.
jvx_status_e jvx_init(const jvx_init_params_s* params);

// The stored directories (base/dirs.h), or the defaults while none is stored.
const std::string& jvx_oper_dir();
const std::string& jvx_conf_dir();
