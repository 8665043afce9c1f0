// trovek against what a user would run in its place on the same data: 200
// tasks that print 200 MiB of mixed text in all. The peers: the same 200
// command lines run 8 at a time by xargs through /bin/bash -c, each piped into
// gzip -9 to a file, then tar of the files (the script a user would write);
// tar | gzip -9 and tar | pigz -9 of the data (the compression floor); and
// trovek with 200 empty tasks (the process floor). Every run is started with
// posix_spawn; the variants run in turn, round after round, and each ratio is
// taken per round and printed with its min, median and max. Prints wall time,
// CPU time, peak memory (the largest resident set of the run's processes) and
// output size, each the median of the rounds, and the machine's load.
//
// Takes the collector's lock in /tmp: run it inside the sandbox (make bench).
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/bench_util.h"

namespace {

constexpr int k_tasks = 200;
constexpr size_t k_total = size_t{200} << 20;
constexpr int k_repeat = 3;
constexpr double k_target_script = 0.6;  // trovek, 8 threads / the xargs script

struct measure_s {
    double wall = 0;  // seconds
    double cpu = 0;   // user + system seconds of all processes of the run
    long peak_kib = 0;
    uint64_t out_bytes = 0;
    int status = 0;
};

// Log-like text: time stamps, levels, components, words, counters and hex
// dumps, compressible about as well as real diagnostic output.
std::string mixed_text(size_t size, std::mt19937_64& gen) {
    static const char* words[] = {"link",  "up",     "down",   "port",  "queue", "drop",  "retry", "timeout",
                                  "lif",   "rdma",   "qp",     "error", "ok",    "reset", "fw",    "pcie",
                                  "sram",  "ecc",    "serdes", "lane",  "fec",   "pfc",   "xoff",  "credit",
                                  "state", "change", "from",   "to",    "ready", "init",  "dma",   "ring"};
    static const char* levels[] = {"INFO", "DEBUG", "WARN", "ERROR"};
    static const char* parts[] = {"hal", "nicmgr", "pciemgr", "linkmgr", "rdma", "qos", "sysmon"};
    std::string out;
    out.reserve(size + 256);
    uint64_t t = 1700000000000ULL + gen() % 1000000;
    char line[512];
    while (out.size() < size) {
        uint64_t r = gen();
        t += r % 5000;
        switch (r % 10) {
            case 0: {  // a hex dump line
                int n = snprintf(line, sizeof(line), "%08llx:", static_cast<unsigned long long>(r >> 32));
                for (int i = 0; i < 8; i++) {
                    n += snprintf(line + n, sizeof(line) - n, " %08x", static_cast<unsigned>(gen()));
                }
                line[n++] = '\n';
                out.append(line, static_cast<size_t>(n));
                break;
            }
            case 1: {  // a counter table row
                int n = snprintf(line, sizeof(line), "%-24s %12llu %12llu %8u\n", words[r % 32],
                                 static_cast<unsigned long long>(gen() % 100000000),
                                 static_cast<unsigned long long>(gen() % 1000), static_cast<unsigned>(r % 64));
                out.append(line, static_cast<size_t>(n));
                break;
            }
            default: {  // a log message
                int n = snprintf(line, sizeof(line), "[%llu.%03llu] %s %s:", static_cast<unsigned long long>(t / 1000),
                                 static_cast<unsigned long long>(t % 1000), levels[(r >> 8) % 4],
                                 parts[(r >> 12) % 7]);
                int count = 4 + static_cast<int>((r >> 16) % 10);
                for (int i = 0; i < count; i++) {
                    uint64_t w = gen();
                    if (w % 7 == 0) {
                        n += snprintf(line + n, sizeof(line) - n, " 0x%llx", static_cast<unsigned long long>(w >> 40));
                    } else {
                        n += snprintf(line + n, sizeof(line) - n, " %s", words[w % 32]);
                    }
                }
                line[n++] = '\n';
                out.append(line, static_cast<size_t>(n));
            }
        }
    }
    out.resize(size);
    return out;
}

void make_data(const std::string& dir) {
    std::filesystem::create_directories(dir);
    std::mt19937_64 gen(42);
    // Sizes from about a quarter to twice the mean, adding up to the total.
    std::vector<double> weights(k_tasks);
    double sum = 0;
    for (auto& w : weights) {
        w = 0.25 + static_cast<double>(gen() % 1750) / 1000.0;
        sum += w;
    }
    size_t written = 0;
    for (int i = 0; i < k_tasks; i++) {
        size_t size = i + 1 == k_tasks ? k_total - written : static_cast<size_t>(k_total * weights[i] / sum);
        written += size;
        char name[32];
        snprintf(name, sizeof(name), "/f%03d.txt", i);
        std::ofstream(dir + name, std::ios::binary) << mixed_text(size, gen);
    }
}

// Task i's command line: print one data file; with data empty, nothing.
std::string task_cmd(const std::string& data, int i) {
    if (data.empty()) return "true";
    char cmd[256];
    snprintf(cmd, sizeof(cmd), "cat %s/f%03d.txt", data.c_str(), i);
    return cmd;
}

void make_cmd_file(const std::string& path, const std::string& data, int threads) {
    std::ofstream f(path);
    f << "{ \"settings\": [ { \"max_threads\": " << threads << ", \"default_timeout\": 600 } ],\n  \"tasks\": [\n";
    for (int i = 0; i < k_tasks; i++) {
        char line[512];
        const std::string cmd = task_cmd(data, i);
        snprintf(line, sizeof(line), "    { \"cmd\": \"%s\", \"name\": \"f%03d\" }%s\n", cmd.c_str(), i,
                 i + 1 < k_tasks ? "," : "");
        f << line;
    }
    f << "  ],\n  \"cores\": [], \"logs\": [] }\n";
}

measure_s measure(const std::vector<std::string>& argv, const std::string& output) {
    std::filesystem::remove(output);
    auto t0 = std::chrono::steady_clock::now();
    const pid_t pid = bench::spawn_quiet(argv);
    measure_s m;
    if (pid < 0) {
        m.status = 127;
        return m;
    }
    int ws = 0;
    rusage ru{};
    wait4(pid, &ws, 0, &ru);
    m.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // wait4 folds the reaped descendants into the child's figures.
    m.cpu = static_cast<double>(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) +
            static_cast<double>(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    m.peak_kib = ru.ru_maxrss;
    m.status = WIFEXITED(ws) ? WEXITSTATUS(ws) : 128 + WTERMSIG(ws);
    struct stat st;
    m.out_bytes = stat(output.c_str(), &st) == 0 ? static_cast<uint64_t>(st.st_size) : 0;
    return m;
}

measure_s median(std::vector<measure_s> runs) {
    std::sort(runs.begin(), runs.end(), [](const measure_s& a, const measure_s& b) { return a.wall < b.wall; });
    return runs[runs.size() / 2];
}

void print(const char* label, const measure_s& m) {
    printf("%-26s %8.2f s %8.2f s %9.1f MiB %9.1f MiB%s\n", label, m.wall, m.cpu, m.peak_kib / 1024.0,
           m.out_bytes / 1048576.0, m.status == 0 ? "" : "   FAILED");
}

}  // namespace

int main(int argc, char** argv) {
    const char* build = getenv("TARVOK_BUILD_DIR");
    std::string trovek = std::string(build ? build : std::filesystem::path(argv[0]).parent_path().string()) + "/trovek";
    char tmpl[] = "/tmp/bench_trovek.XXXXXX";
    if (!mkdtemp(tmpl)) {
        perror("mkdtemp");
        return 1;
    }
    const std::string work = tmpl;
    const std::string data = work + "/data";
    printf("generating %d files, %zu MiB of mixed text ...\n", k_tasks, k_total >> 20);
    fflush(stdout);
    make_data(data);
    std::filesystem::create_directories(work + "/log");

    struct variant_s {
        std::string label;
        std::vector<std::string> argv;
        std::string output;
        std::vector<measure_s> runs;
    };
    std::vector<variant_s> variants;
    auto add_trovek = [&](const std::string& label, const std::string& tag, const std::string& task_data, int threads) {
        std::string cmd = work + "/cmd_" + tag + ".json", dest = work + "/dest_" + tag;
        make_cmd_file(cmd, task_data, threads);
        variants.push_back({label, {trovek, "-C", cmd, "-d", dest, "-o", "bundle.tar.gz", "-l", work + "/log", "-r"},
                            dest + "/bundle.tar.gz", {}});
    };
    auto add_pipeline = [&](const std::string& label, const std::string& compressor, const std::string& tag) {
        std::string out = work + "/" + tag + ".tar.gz";
        variants.push_back({label, {"/bin/sh", "-c", "tar -cf - -C " + work + " data | " + compressor + " > " + out},
                            out, {}});
    };
    // The script a user would write: the same command lines, 8 at a time,
    // each through bash into gzip -9, then tar of the files.
    auto add_script = [&](const std::string& label) {
        const std::string lines = work + "/script_lines.txt", out_dir = work + "/script_out",
                          out = work + "/script.tar";
        {
            std::ofstream f(lines);
            for (int i = 0; i < k_tasks; i++) {
                char name[16];
                snprintf(name, sizeof(name), "f%03d", i);
                f << task_cmd(data, i) << " | gzip -9 > " << out_dir << "/" << name << ".gz\n";
            }
        }
        variants.push_back({label,
                            {"/bin/sh", "-c",
                             "rm -rf " + out_dir + " && mkdir " + out_dir + " && xargs -d '\\n' -n 1 -P 8 /bin/bash -c < " +
                                 lines + " && tar -cf " + out + " -C " + work + " script_out"},
                            out,
                            {}});
    };
    enum { TROVEK_1, TROVEK_8, SCRIPT, GZIP, PIGZ, EMPTY };
    add_trovek("trovek, max_threads 1", "1", data, 1);
    add_trovek("trovek, max_threads 8", "8", data, 8);
    add_script("xargs -P 8 bash|gzip -9, tar");
    add_pipeline("tar | gzip -9", "gzip -9", "gzip");
    add_pipeline("tar | pigz -9", "pigz -9", "pigz");
    // What starting the 200 task commands costs by itself on this machine.
    add_trovek("trovek, 8, empty tasks", "empty", "", 8);

    // Round by round, so that every variant meets the same machine load.
    printf("%d rounds, variants in turn, started with posix_spawn; %ld CPUs; load average at the start %s\n",
           k_repeat, sysconf(_SC_NPROCESSORS_ONLN), bench::loadavg().c_str());
    fflush(stdout);
    for (int round = 0; round < k_repeat; round++) {
        for (auto& v : variants) {
            v.runs.push_back(measure(v.argv, v.output));
        }
    }
    printf("load average at the end %s\n\n", bench::loadavg().c_str());
    printf("%-30s %10s %10s %13s %13s\n", "run (median)", "wall", "cpu", "peak memory", "output");
    bool ok = true;
    std::vector<measure_s> medians;
    for (auto& v : variants) {
        medians.push_back(median(v.runs));
        for (const auto& r : v.runs) ok = ok && r.status == 0;
        print(v.label.c_str(), medians.back());
    }

    struct ratio_s {
        const char* label;
        int num, den;
        double target;  // 0: none
    };
    const ratio_s ratios[] = {
        {"trovek 8 / xargs script", TROVEK_8, SCRIPT, k_target_script},
        {"trovek 8 / tar | pigz -9", TROVEK_8, PIGZ, 0},
        {"trovek 8 / tar | gzip -9", TROVEK_8, GZIP, 0},
        {"trovek 1 / xargs script", TROVEK_1, SCRIPT, 0},
        {"200 empty tasks / trovek 8", EMPTY, TROVEK_8, 0},
    };
    printf("\n%-62s %6s %6s %6s  target\n", "wall-time ratio per round", "min", "median", "max");
    for (const auto& r : ratios) {
        std::vector<double> a, b;
        for (int i = 0; i < k_repeat; i++) {
            a.push_back(variants[r.num].runs[i].wall);
            b.push_back(variants[r.den].runs[i].wall);
        }
        ok = bench::ratio_line(r.label, bench::ratios(a, b), r.target) && ok;
    }
    printf("200 empty tasks (the process floor): %.2f s\n", medians[EMPTY].wall);

    std::filesystem::remove_all(work);
    return ok ? 0 : 1;
}
