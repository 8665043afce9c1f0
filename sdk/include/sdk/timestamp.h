// The time stamp that leads every line of the firmware update engine's trace:
// local "%Y-%m-%d %H:%M:%S", a point, and the microseconds of the current
// second as a plain number (5 ms past the second reads ".5000", 42 us ".42").
#pragma once

#include <sys/time.h>

#include <cstdio>
#include <ctime>
#include <string>

inline std::string fw_time_stamp_str(const timeval& tv) {
    struct tm tm;
    time_t sec = tv.tv_sec;
    localtime_r(&sec, &tm);
    char buf[64];
    size_t n = strftime(buf, sizeof(buf), "%Y-%m-%d %H:%M:%S", &tm);
    snprintf(buf + n, sizeof(buf) - n, ".%ld", static_cast<long>(tv.tv_usec));
    return buf;
}

inline std::string fw_time_stamp_str() {
    timeval tv;
    gettimeofday(&tv, nullptr);
    return fw_time_stamp_str(tv);
}
