// The in-process bundle writer, read back by the real tar.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cerrno>
#include <filesystem>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "collector/bundle.h"
#include "tests/collector/util.h"
#include "tests/support/run.h"

namespace {

using collector_test::read_file;
using collector_test::temp_dir;
using collector_test::write_file;
using testsupport::run;

// Gives the same bytes for the same seed, so the data compression can hardly shrink is
// reproducible from run to run.
std::string noise(size_t n, unsigned seed) {
    std::mt19937 gen(seed);
    std::string s(n, '\0');
    for (auto& c : s) {
        c = static_cast<char>(gen());
    }
    return s;
}

// Writes the members of top, named relative to base, into out through a descriptor, closes it, and
// hands back the writer's status.
int pack(const std::string& out, const std::string& base, const std::string& top, std::string& err) {
    int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int rc = sdk::rvk::rvk_bundle_write(fd, base, top, err);
    close(fd);
    return rc;
}

// Covers large text, a gzip member, large raw data, an empty file, a 120-character name past the
// 100-byte name field of a plain tar header, and symlinks with short and 150-character targets.
TEST(Bundle, TarReadsBackEveryKindOfMember) {
    temp_dir d;
    std::string top = d.path + "/src/work";
    std::filesystem::create_directories(top + "/sub/deeper");
    const std::string text = [] {
        std::string t;
        for (int i = 0; i < 100000; i++) t += "line " + std::to_string(i) + " of a log\n";
        return t;
    }();
    write_file(top + "/a.txt", text);
    // A gzip member larger than one read, and plain data after it: the
    // compression level changes twice across member boundaries.
    const std::string packed = noise(3 << 20, 1);
    gzFile gz = gzopen((top + "/b.txt.gz").c_str(), "wb9");
    gzwrite(gz, packed.data(), static_cast<unsigned>(packed.size()));
    gzclose(gz);
    const std::string raw = noise(2500000, 2);
    write_file(top + "/big.bin", raw);
    write_file(top + "/empty", "");
    const std::string long_name = "sub/deeper/" + std::string(120, 'n') + ".txt";
    write_file(top + "/" + long_name, "long\n");
    ASSERT_EQ(symlink("a.txt", (top + "/link").c_str()), 0);
    const std::string long_target = std::string(150, 't');
    ASSERT_EQ(symlink(long_target.c_str(), (top + "/longlink").c_str()), 0);

    std::string out = d.path + "/out.tar.gz", err;
    // Base is the src directory and top is "work", so every member name starts with "work/".
    ASSERT_EQ(pack(out, d.path + "/src", "work", err), 0) << err;

    // The real tar must list every member, with directories marked by a trailing slash, in sorted
    // name order, and print no warning.
    auto list = run({"tar", "-tzf", out});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(list.out, "work/\nwork/a.txt\nwork/b.txt.gz\nwork/big.bin\nwork/empty\nwork/link\nwork/longlink\n"
                        "work/sub/\nwork/sub/deeper/\nwork/" + long_name + "\n");
    EXPECT_EQ(list.err, "");
    std::vector<std::string> names;
    // The in-process listing must name the same members in the same order as tar.
    ASSERT_EQ(sdk::rvk::rvk_bundle_list(out, names, err), 0) << err;
    std::string joined;
    for (const auto& n : names) joined += n + "\n";
    EXPECT_EQ(joined, list.out);

    std::string x = d.path + "/x";
    std::filesystem::create_directory(x);
    // Extraction by tar must give back every file byte for byte and each symlink with its exact
    // target.
    auto extract = run({"tar", "-xzf", out, "-C", x});
    ASSERT_EQ(extract.status, 0) << extract.err;
    EXPECT_EQ(read_file(x + "/work/a.txt"), text);
    EXPECT_EQ(collector_test::gunzip(x + "/work/b.txt.gz"), packed);
    EXPECT_EQ(read_file(x + "/work/big.bin"), raw);
    EXPECT_TRUE(collector_test::exists(x + "/work/empty"));
    EXPECT_EQ(read_file(x + "/work/" + long_name), "long\n");
    EXPECT_EQ(std::filesystem::read_symlink(x + "/work/link"), "a.txt");
    EXPECT_EQ(std::filesystem::read_symlink(x + "/work/longlink"), long_target);
}

TEST(Bundle, FailuresAreReported) {
    temp_dir d;
    std::filesystem::create_directories(d.path + "/src/work");
    write_file(d.path + "/src/work/a.txt", noise(1 << 20, 3));
    std::string err;

    // Every write to /dev/full fails with ENOSPC, and the writer must return that errno.
    int full = open("/dev/full", O_WRONLY);
    ASSERT_GE(full, 0);
    EXPECT_EQ(sdk::rvk::rvk_bundle_write(full, d.path + "/src", "work", err), ENOSPC);
    close(full);

    // A missing top gives ENOENT and a message naming the path.
    EXPECT_EQ(pack(d.path + "/out.tar.gz", d.path + "/src", "absent", err), ENOENT);
    EXPECT_NE(err.find("absent"), std::string::npos);
}

// Each row damages a good bundle a different way; listing must fail with a non-zero status and a
// message.
TEST(Bundle, DamagedBundleDoesNotReadBack) {
    temp_dir d;
    std::filesystem::create_directories(d.path + "/src/work");
    write_file(d.path + "/src/work/a.bin", noise(300000, 4));
    std::string good = d.path + "/good.tar.gz", err;
    ASSERT_EQ(pack(good, d.path + "/src", "work", err), 0);
    const std::string bytes = read_file(good);

    struct row {
        const char* label;
        std::string content;
    };
    std::string flipped = bytes;
    flipped[bytes.size() / 2] ^= 0x01;  // inside stored data: only the checksum notices
    const row rows[] = {
        {"one bit flipped", flipped},
        {"cut short", bytes.substr(0, bytes.size() - 100)},
        {"trailing data", bytes + "x"},
        {"not gzip", std::string(bytes.size(), 'x')},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // All rows reuse one path, and write_file overwrites it each time.
        std::string path = d.path + "/bad.tar.gz";
        write_file(path, r.content);
        std::vector<std::string> names;
        EXPECT_NE(sdk::rvk::rvk_bundle_list(path, names, err), 0);
        EXPECT_FALSE(err.empty());
    }
}

}  // namespace
