/*
 * Per-thread trace sinks, one each for the engine and its flash client.
 */
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fwupdate_trace.h"

thread_local fw_trace_sink_s g_fwupdate_trace;
thread_local fw_trace_sink_s g_rfc_trace;
