/*
 * Defines the process-wide IPC-error switch that main sets at start-up.
 */
#include "app/entry.h"

bool g_ignore_ipc_err = false;
