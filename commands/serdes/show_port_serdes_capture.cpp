#include "commands/serdes/show_port_serdes_capture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <span>
#include <string_view>
#include <utility>

#include "app/runtime/card_run.h"
#include "app/runtime/port_cmd.h"
#include "base/sys_util.h"
#include "commands/serdes/port_serdes_gta_log.h"
#include "commands/serdes/port_serdes_samples.h"
#include "commands/serdes/show_port_serdes_dump.h"

namespace {

constexpr int k_capture_timeout_s = 30;

constexpr std::string_view k_port_missing = "ERROR - \"--port\" is mandatory flag\n";
constexpr std::string_view k_lane_missing = "ERROR - \"--lane\" is mandatory flag\n";
// Lane 8 goes to the card: it takes the lane as one byte.
constexpr std::string_view k_lane_range = "ERROR - Invalid input for lane, allowed range [{min} - {max}]\n";
constexpr std::string_view k_samples_range = "ERROR - Invalid input for num-samples, allowed range [{min} - {max}]\n";
constexpr std::string_view k_out_file_missing = "ERROR - \"--out-file\" is mandatory flag\n";

// Before Run: the port. Then Run checks that it is one port UUID, and the
// rest in each command's order.
constexpr Cobalt::FlagRule k_port_rules[] = {Cobalt::Required("port", k_port_missing)};
constexpr Cobalt::FlagRule k_gta_log_rules[] = {Cobalt::Required("out-file", k_out_file_missing)};
constexpr Cobalt::FlagRule k_anlt_rules[] = {
    Cobalt::Required("lane", k_lane_missing),
    Cobalt::Range("lane", 0, 8, k_lane_range),
    Cobalt::Required("out-file", k_out_file_missing),
};
constexpr Cobalt::FlagRule k_ykscan_rules[] = {
    Cobalt::Required("out-file", k_out_file_missing),
    Cobalt::Required("lane", k_lane_missing),
    Cobalt::Range("lane", 0, 8, k_lane_range),
    Cobalt::Required("num-samples", "ERROR - Invalid input for num-samples, allowed range [1 - 800]\n"),
    Cobalt::Range("num-samples", 1, 800, k_samples_range),
};
constexpr Cobalt::FlagRule k_adc_rules[] = {
    Cobalt::Required("out-file", k_out_file_missing),
    Cobalt::Required("lane", k_lane_missing),
    Cobalt::Range("lane", 0, 8, k_lane_range),
};

// The whole --port text as one port UUID, then the command's own rules.
template <class X>
bool capture_checks(X* cmd, std::span<const Cobalt::FlagRule> rules) {
    return port_uuid_validate(cmd->port) && Cobalt::detail::CheckFlags(cmd, rules) == 0;
}

// The output file of a capture. It is opened only once the arguments and the
// port are known to be good, so that a refused command leaves a file of that
// name as it was, and never through a link or into a FIFO or a device: root
// writes where it is told and nowhere else.
class capture_file_s {
public:
    explicit capture_file_s(const std::string& path) : path_(path) {}
    capture_file_s(const capture_file_s&) = delete;
    capture_file_s& operator=(const capture_file_s&) = delete;
    ~capture_file_s() { close(); }

    // Created or emptied. false after the message on stderr.
    bool open() {
        const int fd = root_file_open(path_, O_WRONLY | O_CREAT | O_TRUNC, 0644, nullptr);
        f_ = fd < 0 ? nullptr : fdopen(fd, "w");
        if (!f_) {
            if (fd >= 0) ::close(fd);
            fprintf(stderr, "ERROR - Failed to open output file %s, doesn't exist or not accessible\n", path_.c_str());
            return false;
        }
        return true;
    }
    FILE* get() const { return f_; }
    // The stream is closed by whoever took it.
    FILE* take() { return std::exchange(f_, nullptr); }
    // 0; else the error number of the flush or the close that failed.
    int close() {
        if (!f_) return 0;
        errno = 0;
        int err = fflush(f_) != 0 ? (errno ? errno : EIO) : 0;
        errno = 0;
        if (fclose(f_) != 0 && !err) err = errno ? errno : EIO;
        f_ = nullptr;
        return err;
    }

private:
    std::string path_;
    FILE* f_ = nullptr;
};


// The view of a one-lane capture: the card's data into the file by print,
// which returns -1 when the file did not take it whole. The result is -1 too
// when the file cannot be closed, said on stderr.
template <class Ctx, class X, class Print>
int capture_run(X* cmd, const std::string& out_file, void (*cb)(Ctx&),
                std::function<void(Ctx&)> fill, Print&& print) {
    capture_file_s file(out_file);
    bool written = true;
    int rc = card_view_run<Ctx>(cmd, {
        // The card that owns the port (--card and --bdf are not looked at), then the file.
        .selection = {.form = CARD_SELECT_PORTS},
        .checks = [&] { return file.open() ? 0 : -1; },
        .work = {.cb = cb, .timeout_s = k_capture_timeout_s, .fill = std::move(fill)},
        .errors = {.blank_after = true},
        .text = [&](const Ctx& ctxt) { written &= print(ctxt, file.get()) == 0; },
        .result_last_failed = true,
    });
    if (const int err = file.close()) {
        fprintf(stderr, "ERROR - Failed to close output file %s, err : %s\n", out_file.c_str(), strerror(err));
        written = false;
    }
    if (rc == 0 && !written) rc = -1;
    return rc;
}

void register_out_file_flag(Cobalt::detail::CommandObject object, std::string* out_file, std::string_view usage) {
    Cobalt::detail::Command::AddFlag(object, out_file, "out-file",
                                     {.shorthand = "o", .usage = usage, .value_name = "file-path"});
}

}  // namespace

void ShowPortSerdesGTALogCmd::RegisterFlags() {
    register_port_uuid_flag(this);
    register_out_file_flag(this, &out_file, "Specify file to save GTA log");
    Cobalt::detail::Command::AddFlagRules(this, k_port_rules);
}

void ShowPortSerdesANLTCmd::RegisterFlags() {
    register_port_serdes_flags(this);
    register_out_file_flag(this, &out_file, "Specify file to save ANLT info");
    Cobalt::detail::Command::AddFlagRules(this, k_port_rules);
}

// The Y-K scan is of one port's lane.
void ShowPortSerdesYKscanCmd::RegisterFlags() {
    Cobalt::detail::Command::AddFlag(this, &port, "port",
                                     {.shorthand = "p", .usage = "Specify port UUID", .value_name = "port-uuid"});
    register_port_lane_flag(this, &lane);
    Cobalt::detail::Command::AddFlag(this, &num_samples, "num-samples",
                                     {.shorthand = "n",
                                      .usage = "Specify number of samples for the Y-K scan",
                                      .value_name = "0-800",
                                      .default_value = 0xFFFFFFFF});
    register_out_file_flag(this, &out_file, "Specify file to save Y-K scan info");
    Cobalt::detail::Command::AddFlagRules(this, k_port_rules);
}

void ShowPortSerdesADCInfoCmd::RegisterFlags() {
    register_port_serdes_flags(this);
    register_out_file_flag(this, &out_file, "Specify file to save ADC information");
    Cobalt::detail::Command::AddFlagRules(this, k_port_rules);
}

int ShowPortSerdesGTALogCmd::Run(const std::vector<std::string>& args) {
    if (!capture_checks(this, k_gta_log_rules)) return -1;
    capture_file_s file(out_file);
    bool written = true;
    // The printer closes the file it is given; the file of a card that failed
    // is closed here, empty.
    const int rc = card_view_run<port_serdes_gta_log_get_ctxt_s>(this, {
        .selection = {.form = CARD_SELECT_PORTS},
        .checks = [&] { return file.open() ? 0 : -1; },
        .work = {.cb = port_serdes_gta_log_get_cb, .timeout_s = k_capture_timeout_s},
        .errors = {.blank_after = true},
        .text =
            [&](const port_serdes_gta_log_get_ctxt_s& ctxt) {
                written &= print_port_serdes_gta_log(ctxt, file.take(), out_file) == 0;
            },
        .result_last_failed = true,
    });
    file.close();
    return rc == 0 && !written ? -1 : rc;
}

int ShowPortSerdesANLTCmd::Run(const std::vector<std::string>& args) {
    if (!capture_checks(this, k_anlt_rules)) return -1;
    return capture_run<port_serdes_anlt_get_ctxt_s>(
        this, out_file, port_serdes_anlt_get_cb, [this](port_serdes_anlt_get_ctxt_s& c) { c.lane = lane; },
        [this](const port_serdes_anlt_get_ctxt_s& c, FILE* f) { return print_port_serdes_anlt(c, f, out_file); });
}

int ShowPortSerdesYKscanCmd::Run(const std::vector<std::string>& args) {
    if (!capture_checks(this, k_ykscan_rules)) return -1;
    return capture_run<port_serdes_ykscan_get_ctxt_s>(
        this, out_file, port_serdes_ykscan_get_cb,
        [this](port_serdes_ykscan_get_ctxt_s& c) {
            c.lane = lane;
            c.num_samples = num_samples;
        },
        print_port_serdes_ykscan);
}

int ShowPortSerdesADCInfoCmd::Run(const std::vector<std::string>& args) {
    if (!capture_checks(this, k_adc_rules)) return -1;
    return capture_run<port_serdes_adc_info_get_ctxt_s>(
        this, out_file, port_serdes_adc_info_get_cb, [this](port_serdes_adc_info_get_ctxt_s& c) { c.lane = lane; },
        print_port_serdes_adc_info);
}
