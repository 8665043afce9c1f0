// Process-wide switches that main sets at start-up, before the command tree
// is built; only read afterwards, so workers read them without a lock.
#pragma once

// IGNORE_IPC_ERR was in the environment (any value, empty included): IPC
// callers skip the checks their own code names.
extern bool g_ignore_ipc_err;
