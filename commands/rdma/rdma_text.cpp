/*
 * Formats through vsnprintf into 256 bytes, appending at most 255; a zero or negative result
 * appends nothing.
 */
#include "commands/rdma/rdma_text.h"

#include <cstdarg>
#include <cstdio>

void rdma_line_append(std::string& out, const char* fmt, ...) {
    char line[256];
    va_list ap;
    va_start(ap, fmt);
    const int n = vsnprintf(line, sizeof(line), fmt, ap);
    va_end(ap);
    if (n > 0) out.append(line, static_cast<size_t>(n) < sizeof(line) ? static_cast<size_t>(n) : sizeof(line) - 1);
}
