// mkfwpkg: writes a real firmware package (a tar archive made by tar) for
// the firmware tests, the benchmarks and the README's firmware update, good
// or broken in a chosen way. `mkfwpkg --help` prints what it takes (k_usage).
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "base/sys_util.h"
#include "infra/upgrade/tools/velnor/fwupdate/ostrel/fw_manifest.h"

namespace {

// Printed unchanged by --help and -h. Its text also records the behaviour main and parse_entry
// implement: entry syntax, the options, the default and whole sets, and exit status 2 for a
// refusal.
const char* const k_usage = R"(usage: mkfwpkg [OPTIONS] OUTPUT [ENTRY...]

Writes a firmware package, a tar archive, to OUTPUT.

  mkfwpkg --whole /tmp/fw.tar     a package the emulated cards take whole

ENTRY, an image the chip manifest lists (no ENTRY: the default set below;
the one word "none": no image at all):
  fw:OBJ:FILEOBJ[,OPT...]   an image of file object FILEOBJ of firmware object OBJ
  list:SECTION[,OPT...]     an entry of "bitfiles", "fw_cfg", "device_config" or "oprom"
OPT:
  size=N          bytes of the image (default --size)
  algo=ALG        the manifest's algorithm (default --algo); an unknown one is written as given
  hash=upper|wrong|empty   the manifest's digest: upper case, one digit changed, that of empty input
  missing         named in the manifest, left out of the archive
  flip            one byte of the archived image differs from the one the digest was taken of
  board=ID        the entry's board_id list holds ID (default "#"); repeated, each adds one;
                  "board=" alone leaves the list empty
  version=V       the entry's image_version (default 1.2.3-E-45)
  name=MEMBER     the member name (last option: takes the rest, commas included); an
                  absolute one or one with ".." is named only, never archived

OPTIONS:
  --whole                  the defaults of a package the emulated cards (board 0x00010005)
                           take whole: --algo sha512, a profile "default" on the card's
                           stored device configuration, and the whole set below
                           (the options after it change these)
  --size N                 default image size (4096)
  --algo ALG               default algorithm (sha256)
  --chip NAME              the chip named by asic_compat_list[0] and asic_manifests (ostrel)
  --asic-member NAME       member holding the chip manifest (ostrel/MANIFEST)
  --asic-algo ALG          its algorithm in MANIFEST (sha256)
  --asic-hash upper|wrong|empty   its digest in MANIFEST
  --asic-missing           the chip manifest named but not archived
  --set KEY=JSON           a top-level key of MANIFEST (JSON text); --unset KEY drops one
  --asic-set KEY=JSON      the same for the chip manifest; --asic-unset KEY
  --type OBJ=TYPE          .firmware.OBJ.type (default OBJ); TYPE "-" leaves it out
  --no-manifest            no MANIFEST member
  --profile JSON           the card profile file's content (one profile "default")
  --profile-member NAME    its member name (ostrel/card_profile.json)
  --no-profile             no card profile file
  --no-boot                no boot images
  --help, -h               this text

Default set: suc (kernel_fit, boot), soc (kernel_fit, uboot, uboot_spl),
partition_table and uboot_tpl (image), one entry of each list section;
beside them card_profile.json, boot images and a device configuration.
Whole set (--whole): soc kernel_fit as ostrel/zephyr_pcie.img, soc uboot and
uboot_spl, uboot_tpl image at version 9.0.0 (newer than the cards'), the
device configuration as ostrel/device_config.dtb, fw_cfg, bitfiles for board
0x00010005, suc kernel_fit and boot, oprom.
Image bytes are a function of the member name and size: two runs write the
same archive members. Exit status: 0 written, 2 refused (the reason on
standard error).
)";

// The entries of the default set and of the whole set.
const std::vector<std::string> k_default_set = {
    "fw:suc:kernel_fit", "fw:suc:boot", "fw:soc:kernel_fit", "fw:soc:uboot", "fw:soc:uboot_spl",
    "fw:partition_table:image", "fw:uboot_tpl:image", "list:bitfiles", "list:fw_cfg", "list:device_config",
    "list:oprom"};
// Used instead of k_default_set when --whole is given and no ENTRY follows OUTPUT. Each string
// goes through parse_entry like a command-line entry, so name= has to stay the last option of an
// entry.
const std::vector<std::string> k_whole_set = {
    "fw:soc:kernel_fit,name=ostrel/zephyr_pcie.img", "fw:soc:uboot", "fw:soc:uboot_spl",
    "fw:uboot_tpl:image,version=9.0.0", "list:device_config,name=ostrel/device_config.dtb", "list:fw_cfg",
    "list:bitfiles,board=0x00010005", "fw:suc:kernel_fit", "fw:suc:boot", "list:oprom"};
// Installed as the profile content at the point --whole is read. A --profile later on the command
// line replaces it, and one earlier is overwritten by it.
const char* const k_whole_profile = R"({"profile": [{"name": "default", "device_config": "default"}]})";

// One parsed ENTRY, filled in stages: parse_entry sets the kind, options and defaults, main
// supplies a default name, digests_s::take stores the raw digest in hash, and digest_form then
// reshapes it.
struct image_s {
    bool list = false;
    std::string obj, fileobj;  // fw: entries
    std::string section;       // list: entries
    std::string name;
    std::string algo;
    std::string hash_form;  // "", "upper", "wrong", "empty"
    // Holds "#" until the first board= option clears it.
    std::vector<std::string> boards = {"#"};
    // Marks that a board= option was already seen, so only the first one clears the default list
    // and later ones append.
    bool board_set = false;  // boards came from board= options
    std::string version = "1.2.3-E-45";
    // Seeded from --size (or 4096) before the entry's own size= option is applied.
    size_t size = 0;
    // A missing image is still staged and hashed, so its manifest entry carries a digest, but it
    // is left out of the tar member list. An unarchivable name also forces missing.
    bool missing = false, flip = false;
    // Filled through a pointer by digests_s::take, so the image must not move between want and
    // take.
    std::string hash;  // as written to the manifest
};

// Top-level keys in the order set.
using json_obj_t = std::vector<std::pair<std::string, std::string>>;

// Replaces the value of an existing key in place, keeping its position; a new key is appended. A
// --set of an existing key therefore keeps the original key order, and keys stay unique.
void obj_set(json_obj_t& o, const std::string& key, const std::string& json) {
    for (auto& kv : o) {
        if (kv.first == key) {
            kv.second = json;
            return;
        }
    }
    o.emplace_back(key, json);
}

// Removes the single pair with this key, if there is one. Because obj_set never duplicates a key,
// one erase is enough; an absent key is a no-op.
void obj_unset(json_obj_t& o, const std::string& key) {
    for (auto it = o.begin(); it != o.end(); ++it) {
        if (it->first == key) {
            o.erase(it);
            return;
        }
    }
}

// Keys are quoted, but values are pasted in as given, so invalid JSON from --set passes through
// unchecked. The size test puts a separator before every pair except the first. An empty object
// gives "{}\n".
std::string obj_text(const json_obj_t& o) {
    std::string out = "{";
    for (const auto& [k, v] : o) {
        if (out.size() > 1) out += ",\n";
        out += fw_json_quote(k);
        out += ": ";
        out += v;
    }
    return out + "}\n";
}

std::string cat(std::initializer_list<std::string_view> parts) {
    std::string out;
    for (auto p : parts) out += p;
    return out;
}

// Exit status 2 is the "refused" status the usage text promises. write_file passes an empty what
// and the dir_create error text as detail.
[[noreturn]] void die(const char* what, const std::string& detail = "") {
    fprintf(stderr, "mkfwpkg: %s%s\n", what, detail.c_str());
    exit(2);
}

// Any algorithm other than md5 and sha512 falls back to sha256sum. The manifest can then name an
// unknown algorithm while its hash is a SHA-256 digest.
const char* program_of(const std::string& algo) {
    if (algo == "md5") return "md5sum";
    if (algo == "sha512") return "sha512sum";
    return "sha256sum";  // also for an algorithm no reader knows
}

// The digests of the files by the algorithm's program, one run for all of
// them (in order, one line each).
std::vector<std::string> digests_of_files(const std::string& algo, const std::vector<std::string>& paths) {
    // The "--" makes the program treat every following argument as a file, even a path starting
    // with "-".
    std::vector<std::string> argv = {program_of(algo), "--"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    run_result_s r = run_argv(argv);
    if (r.status != 0) die("cannot hash with ", argv[0]);
    std::vector<std::string> out;
    // Splits the output at newlines. After the final newline pos equals the output size, so the
    // loop stops without adding an empty line.
    for (size_t pos = 0; pos < r.out.size();) {
        size_t end = r.out.find('\n', pos);
        if (end == std::string::npos) end = r.out.size();
        std::string line = r.out.substr(pos, end - pos);
        // GNU sum programs put a backslash before a line whose file name they had to escape.
        // Dropping it leaves the digest at the start of the line.
        if (!line.empty() && line[0] == '\\') line.erase(0, 1);  // a name the program escaped
        // The digest is the text up to the first space.
        out.push_back(line.substr(0, line.find(' ')));
        pos = end + 1;
    }
    // Ensures exactly one digest per path, so callers can index the result in the order they
    // passed paths.
    if (out.size() != paths.size()) die("unexpected output of ", argv[0]);
    return out;
}

// "upper" upper-cases every character. "wrong" changes only the first: '0' becomes '1' and
// anything else becomes '0', so "a3f…" becomes "03f…". "empty" substitutes the same algorithm's
// digest of empty input. "" leaves the hash as it is, and any other form exits.
std::string digest_form(std::string hash, const std::string& form, const std::string& empty_hash) {
    if (form == "upper") {
        for (char& c : hash) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    } else if (form == "wrong") {
        hash[0] = hash[0] == '0' ? '1' : '0';
    } else if (form == "empty") {
        hash = empty_hash;
    } else if (!form.empty()) {
        die("unknown digest form ", form);
    }
    return hash;
}

// Digests of staged files, taken together per algorithm.
struct digests_s {
    // Maps each algorithm to its (destination pointer, file path) pairs, in the order they were
    // wanted.
    std::map<std::string, std::vector<std::pair<std::string*, std::string>>> by_algo;  // (result, path)

    // Only queues the request; nothing is hashed until take runs.
    void want(const std::string& algo, const std::string& path, std::string* out) { by_algo[algo].emplace_back(out, path); }
    // Each wanted digest, and that of empty input per algorithm in empty[algo].
    void take(std::map<std::string, std::string>& empty) {
        // One program run per algorithm; the map visits algorithms in sorted order.
        for (auto& [algo, items] : by_algo) {
            // /dev/null goes first, so got[0] is the empty-input digest and item i's digest is
            // got[i + 1].
            std::vector<std::string> paths = {"/dev/null"};
            for (const auto& [out, path] : items) paths.push_back(path);
            std::vector<std::string> got = digests_of_files(algo, paths);
            empty[algo] = got[0];
            for (size_t i = 0; i < items.size(); i++) *items[i].first = got[i + 1];
        }
        // Clearing lets main call take a second time, for the chip manifest, without hashing the
        // images again.
        by_algo.clear();
    }
};

// Creates every directory in the path up to its last slash before writing. "wb" truncates an
// existing file, which the flip rewrite relies on to replace staged bytes.
void write_file(const std::string& path, const std::string& data) {
    const size_t slash = path.rfind('/');
    std::string err;
    if (slash != std::string::npos && dir_create(path.substr(0, slash), &err) != 0) die("", err);
    FILE* f = fopen(path.c_str(), "wb");
    if (!f || fwrite(data.data(), 1, data.size(), f) != data.size() || fclose(f) != 0) die("cannot write ", path);
}

// Deterministic bytes of one image.
std::string image_bytes(const std::string& name, size_t size) {
    // Hashes each byte of the name into x with xor then multiply, then mixes in the size.
    // Different names or sizes therefore start different streams, and the same pair always gives
    // the same bytes.
    uint64_t x = 1469598103934665603ull;
    for (unsigned char c : name) x = (x ^ c) * 1099511628211ull;
    x ^= size;
    std::string data(size, '\0');
    // Each round applies three xorshift steps and copies up to 8 bytes of x. For size 12 there are
    // two rounds: 8 bytes, then the last 4.
    for (size_t i = 0; i < size; i += 8) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        memcpy(&data[i], &x, std::min<size_t>(8, size - i));
    }
    return data;
}

// The entry is split at its first comma into head and options. Size and algorithm start from the
// command-line defaults and are then overridden by options.
image_s parse_entry(const std::string& arg, size_t size, const std::string& algo) {
    image_s img;
    img.size = size;
    img.algo = algo;
    std::string head = arg, opts;
    const size_t comma = arg.find(',');
    if (comma != std::string::npos) {
        head = arg.substr(0, comma);
        opts = arg.substr(comma + 1);
    }
    if (head.rfind("fw:", 0) == 0) {
        // The search starts after "fw:". "fw:soc:uboot" gives obj "soc" and fileobj "uboot", while
        // "fw:soc" exits. Any further colons stay part of fileobj.
        const size_t colon = head.find(':', 3);
        if (colon == std::string::npos) die("fw entry needs OBJ:FILEOBJ: ", arg);
        img.obj = head.substr(3, colon - 3);
        img.fileobj = head.substr(colon + 1);
    } else if (head.rfind("list:", 0) == 0) {
        img.list = true;
        // The section is not checked here. main writes only bitfiles, fw_cfg, device_config and
        // oprom to the chip manifest, though any list image is still staged and archived.
        img.section = head.substr(5);
    } else {
        die("unknown entry ", arg);
    }
    while (!opts.empty()) {
        // name= consumes the rest of the string, commas included, so no option can follow it.
        if (opts.rfind("name=", 0) == 0) {
            img.name = opts.substr(5);
            break;
        }
        const size_t c = opts.find(',');
        const std::string opt = opts.substr(0, c);
        opts = c == std::string::npos ? "" : opts.substr(c + 1);
        const size_t eq = opt.find('=');
        // An option without '=' gets an empty value, as with "missing" or "flip".
        const std::string k = opt.substr(0, eq), v = eq == std::string::npos ? "" : opt.substr(eq + 1);
        // Base 0 also accepts hexadecimal ("0x1000") and octal ("010") sizes.
        if (k == "size") img.size = strtoull(v.c_str(), nullptr, 0);
        else if (k == "algo") img.algo = v;
        else if (k == "hash") img.hash_form = v;
        else if (k == "board") {
            // The first board= drops the "#" default. "board=" alone clears and adds nothing,
            // which leaves board_id as [].
            if (!img.board_set) img.boards.clear();
            img.board_set = true;
            if (!v.empty()) img.boards.push_back(v);
        } else if (k == "version") img.version = v;
        else if (k == "missing") img.missing = true;
        else if (k == "flip") img.flip = true;
        else die("unknown entry option ", opt);
    }
    return img;
}

// n counts earlier entries with the same key. Examples: fw:soc:uboot gives "ostrel/soc_uboot.img",
// and a second one gives "ostrel/soc_uboot_1.img". list:fw_cfg gives
// "ostrel/firmware_config_default.bin", then "ostrel/fw_cfg_1.bin". list:bitfiles gives
// "ostrel/bitfiles_0.bin". list:device_config gives "device_config/0.bin", the path the default
// profile names.
std::string default_name(const image_s& img, size_t n) {
    std::string name = img.list && img.section == "device_config" ? "device_config/" : "ostrel/";
    if (!img.list) {
        name += img.obj;
        name += '_';
        name += img.fileobj;
        if (n > 0) {
            name += '_';
            name += std::to_string(n);
        }
        return name + ".img";
    }
    if (img.section == "fw_cfg" && n == 0) return name + "firmware_config_default.bin";
    if (img.section != "device_config") {
        name += img.section;
        name += '_';
    }
    return name + std::to_string(n) + ".bin";
}

// Builds one manifest entry from the image's final name, algorithm, reshaped hash, version and
// boards; an empty board list is written as [].
std::string entry_json(const image_s& img) {
    std::string boards;
    for (const auto& b : img.boards) boards += cat({boards.empty() ? "" : ", ", fw_json_quote(b)});
    return cat({"{\"name\": ", fw_json_quote(img.name), ", \"verify\": {\"algorithm\": ", fw_json_quote(img.algo),
                ", \"hash\": ", fw_json_quote(img.hash), "}, \"image_version\": ", fw_json_quote(img.version),
                ", \"board_id\": [", boards, "]}"});
}

}  // namespace

int main(int argc, char** argv) {
    size_t size = 4096;
    // chip names both asic_compat_list[0] and the asic_manifests key; asic_hash is a digest_form
    // form, not a digest.
    std::string algo = "sha256", chip = "ostrel", asic_member = "ostrel/MANIFEST", asic_algo = "sha256", asic_hash;
    bool asic_missing = false, no_manifest = false, no_profile = false, no_boot = false, whole = false;
    std::string profile =
        "{\"profile\": [{\"name\": \"default\", \"description\": \"default profile\", \"device_config\": "
        "\"device_config/0.bin\", \"port\": [{\"port\": 1, \"breakout_mode\": \"none\"}]}]}\n";
    std::string profile_member = "ostrel/card_profile.json";
    // Kept in command-line order, so a set followed by an unset of the same key ends with the key
    // absent.
    std::vector<std::pair<bool, std::string>> sets, asic_sets;  // (set, "KEY=JSON") or (unset, "KEY")
    // A later --type for the same OBJ replaces the earlier one.
    std::map<std::string, std::string> types;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; i++) {
        const std::string a = argv[i];
        // Consumes the next argument as this option's value, advancing i; a value-taking option as
        // the last argument exits.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) die("option needs a value: ", a);
            return argv[++i];
        };
        if (a == "--help" || a == "-h") {
            fputs(k_usage, stdout);
            return 0;
        } else if (a == "--whole") {
            whole = true;
            algo = "sha512";
            profile = k_whole_profile;
        } else if (a == "--size") size = strtoull(value().c_str(), nullptr, 0);
        else if (a == "--algo") algo = value();
        else if (a == "--chip") chip = value();
        else if (a == "--asic-member") asic_member = value();
        else if (a == "--asic-algo") asic_algo = value();
        else if (a == "--asic-hash") asic_hash = value();
        else if (a == "--asic-missing") asic_missing = true;
        else if (a == "--no-manifest") no_manifest = true;
        else if (a == "--profile") profile = value();
        else if (a == "--profile-member") profile_member = value();
        else if (a == "--no-profile") no_profile = true;
        else if (a == "--no-boot") no_boot = true;
        else if (a == "--set") sets.emplace_back(true, value());
        else if (a == "--unset") sets.emplace_back(false, value());
        else if (a == "--asic-set") asic_sets.emplace_back(true, value());
        else if (a == "--asic-unset") asic_sets.emplace_back(false, value());
        else if (a == "--type") {
            const std::string v = value();
            const size_t eq = v.find('=');
            if (eq == std::string::npos) die("--type needs OBJ=TYPE");
            types[v.substr(0, eq)] = v.substr(eq + 1);
        } else if (a.size() > 1 && a[0] == '-' && a.rfind("--", 0) == 0) {
            die("unknown option (mkfwpkg --help lists them): ", a);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.empty()) die("usage: mkfwpkg [OPTIONS] OUTPUT [ENTRY...] (mkfwpkg --help tells more)");
    const std::string output = positional[0];
    std::vector<std::string> entries(positional.begin() + 1, positional.end());
    // "none" means no images only when it is the sole entry; among other entries it reaches
    // parse_entry and exits as an unknown entry.
    if (entries.size() == 1 && entries[0] == "none") {
        entries.clear();
    } else if (entries.empty()) {
        entries = whole ? k_whole_set : k_default_set;
    }

    // mkdtemp overwrites the XXXXXX in place, which is why the template is a writable array.
    char stage_tmpl[] = "/tmp/mkfwpkg.XXXXXX";
    if (!mkdtemp(stage_tmpl)) die("cannot make a staging directory");
    const std::string stage = stage_tmpl;
    // Final order: images, chip manifest, profile, boot images, with MANIFEST inserted at the
    // front.
    std::vector<std::string> members;  // in archive order

    std::vector<image_s> images;
    // Images are added only in the loop below, and digest pointers are taken after it ends, so
    // they stay valid.
    images.reserve(entries.size());
    std::map<std::string, size_t> per_section;
    std::vector<std::string> staged_paths;
    digests_s digests;
    for (const auto& e : entries) {
        image_s img = parse_entry(e, size, algo);
        // n is how many earlier entries shared this section, or this object and file object, which
        // is what default_name numbers its names with.
        if (img.name.empty()) img.name = default_name(img, per_section[img.list ? img.section : img.obj + img.fileobj]++);
        // A name tar would take from outside the staging directory is only
        // ever named, never archived.
        const bool archivable = !img.name.empty() && img.name[0] != '/' && img.name.find("..") == std::string::npos;
        // An entry marked missing is still staged and hashed, but it is never a tar member.
        img.missing = img.missing || !archivable;
        // An unarchivable name is staged under an index-based file so its bytes can still be
        // hashed. For example, the third image with name "/etc/x" is staged as stage +
        // "/.unarchived2".
        staged_paths.push_back(archivable ? stage + "/" + img.name
                                          : cat({stage, "/.unarchived", std::to_string(images.size())}));
        // Written even for missing images, because the digest is taken from this staged file.
        write_file(staged_paths.back(), image_bytes(img.name, img.size));
        if (!img.missing) members.push_back(img.name);
        images.push_back(img);
    }
    // All images queued at once, so take runs one program per algorithm for every image together.
    for (size_t i = 0; i < images.size(); i++) digests.want(images[i].algo, staged_paths[i], &images[i].hash);
    std::map<std::string, std::string> empty;
    digests.take(empty);
    for (size_t i = 0; i < images.size(); i++) {
        image_s& img = images[i];
        img.hash = digest_form(img.hash, img.hash_form, empty[img.algo]);
        // The digest was already taken from the original bytes. Rewriting the staged file with its
        // middle byte inverted leaves the manifest digest stale; for size 4096, byte 2048 is xored
        // with 0xff. A size 0 image has no byte to flip.
        if (img.flip && img.size > 0) {
            std::string data = image_bytes(img.name, img.size);
            data[data.size() / 2] = static_cast<char>(data[data.size() / 2] ^ 0xff);
            write_file(staged_paths[i], data);
        }
    }

    // The chip manifest.
    json_obj_t asic;
    obj_set(asic, "software_version", "\"1.2.3-E-45\"");
    // Object to file object to images. File objects are emitted in sorted map order, and objects
    // in fw_order, the order of their first entry.
    std::map<std::string, std::map<std::string, std::vector<const image_s*>>> firmware;
    std::vector<std::string> fw_order;
    std::map<std::string, std::vector<const image_s*>> lists;
    for (const auto& img : images) {
        if (img.list) {
            lists[img.section].push_back(&img);
            continue;
        }
        if (!firmware.count(img.obj)) fw_order.push_back(img.obj);
        firmware[img.obj][img.fileobj].push_back(&img);
    }
    if (!fw_order.empty()) {
        std::string fw = "{";
        for (const auto& obj : fw_order) {
            if (fw.size() > 1) fw += ", ";
            fw += fw_json_quote(obj) + ": {";
            // The type defaults to the object's own name; "-" omits the type key.
            const std::string type = types.count(obj) ? types[obj] : obj;
            if (type != "-") fw += cat({"\"type\": ", fw_json_quote(type), ", "});
            fw += "\"files\": {";
            bool first = true;
            for (const auto& [fileobj, imgs] : firmware[obj]) {
                fw += cat({first ? "" : ", ", fw_json_quote(fileobj), ": ["});
                first = false;
                // Several entries for one file object become one array, in entry order.
                for (size_t i = 0; i < imgs.size(); i++) fw += cat({i ? ", " : "", entry_json(*imgs[i])});
                fw += "]";
            }
            fw += "}}";
        }
        obj_set(asic, "firmware", fw + "}");
    }
    // Sections are written in this fixed order whatever the entry order, and a section with no
    // entries gets no key.
    for (const char* section : {"bitfiles", "fw_cfg", "device_config", "oprom"}) {
        auto it = lists.find(section);
        if (it == lists.end()) continue;
        std::string arr = "[";
        for (size_t i = 0; i < it->second.size(); i++) arr += cat({i ? ", " : "", entry_json(*it->second[i])});
        obj_set(asic, section, arr + "]");
    }
    // Applied after the generated keys, so --asic-set and --asic-unset can replace or remove
    // firmware or section keys too.
    for (const auto& [set, kv] : asic_sets) {
        const size_t eq = kv.find('=');
        if (set && eq == std::string::npos) die("--asic-set needs KEY=JSON");
        set ? obj_set(asic, kv.substr(0, eq), kv.substr(eq + 1)) : obj_unset(asic, kv);
    }
    // The chip manifest is staged at its member path even with --asic-missing, because its digest
    // is still needed.
    const std::string asic_staged = stage + "/" + asic_member;
    write_file(asic_staged, obj_text(asic));
    if (!asic_missing) members.push_back(asic_member);
    std::string asic_digest;
    // The earlier take cleared the queue, so only the chip manifest is hashed here, and empty gets
    // asic_algo's empty-input digest.
    digests.want(asic_algo, asic_staged, &asic_digest);
    digests.take(empty);
    asic_digest = digest_form(asic_digest, asic_hash, empty[asic_algo]);

    // The package manifest.
    json_obj_t manifest;
    obj_set(manifest, "package_version", "2");
    obj_set(manifest, "software_version", "\"1.2.3-E-45\"");
    obj_set(manifest, "asic_compat_list", cat({"[", fw_json_quote(chip), "]"}));
    // This entry links the chip name to the chip manifest member and the digest just computed,
    // possibly reshaped by --asic-hash.
    obj_set(manifest, "asic_manifests",
            cat({"{", fw_json_quote(chip), ": {\"name\": ", fw_json_quote(asic_member), ", \"verify\": {\"algorithm\": ",
                 fw_json_quote(asic_algo), ", \"hash\": ", fw_json_quote(asic_digest), "}}}"}));
    obj_set(manifest, "package_compat", "{\"board_policy\": \"accept\"}");
    // Applied after the defaults, so --set and --unset can replace or drop any of them.
    for (const auto& [set, kv] : sets) {
        const size_t eq = kv.find('=');
        if (set && eq == std::string::npos) die("--set needs KEY=JSON");
        set ? obj_set(manifest, kv.substr(0, eq), kv.substr(eq + 1)) : obj_unset(manifest, kv);
    }
    if (!no_manifest) {
        write_file(stage + "/MANIFEST", obj_text(manifest));
        // MANIFEST becomes the first tar member.
        members.insert(members.begin(), "MANIFEST");
    }

    // What the installation copies besides the listed images.
    if (!no_profile) {
        write_file(stage + "/" + profile_member, profile);
        members.push_back(profile_member);
    }
    // Two fixed 512-byte images, whose bytes depend only on their names; --no-boot skips both.
    for (const char* boot : {"ostrel/zephyr_boot.bin", "ostrel/fip.bin"}) {
        if (no_boot) break;
        write_file(stage + "/" + boot, image_bytes(boot, 512));
        members.push_back(boot);
    }

    // Names go to tar in a NUL-separated list, read verbatim: a name with a
    // leading "-" or a shell metacharacter is a name.
    std::string list;
    // Each name ends with a NUL, which matches tar's --null.
    for (const auto& m : members) list += m + '\0';
    write_file(stage + "/.members", list);
    // -C makes every member name relative to the staging directory; --no-recursion archives
    // exactly the listed names.
    run_result_s r = run_argv({"tar", "-cf", output, "-C", stage, "--null", "--verbatim-files-from", "--no-recursion",
                               "-T", stage + "/.members"});
    // The staging directory is removed before tar's status is checked, so a tar failure also
    // leaves no staging directory.
    run_argv({"rm", "-rf", "--", stage});
    if (r.status != 0) die("tar failed");
    return 0;
}
