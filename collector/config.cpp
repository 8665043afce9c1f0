// Reading the JSON command files into the collector and the task queue.
#include <boost/property_tree/json_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "collector/task_mgr.h"
#include "collector/trovek.h"
#include "sdk/include/sdk/json_read.h"

namespace sdk::rvk {

namespace {

namespace pt = boost::property_tree;

// A value that names its own variable, directly or through others, would be
// replaced without end.
constexpr int k_max_substitutions = 1000;

[[noreturn]] void config_fail(const std::string& msg) {
    fprintf(stderr, "%s\n", msg.c_str());
    exit(1);
}

// Reads one task ("cmd") or location ("path") entry with its checks and
// messages, which differ only by kind. nullopt: a verbose-only entry of a run
// without -v.
std::optional<rvk_config_s_> read_entry(const pt::ptree& node, const std::string& kind, const char* text_key,
                                        uint16_t default_timeout, bool verbose_run) {
    rvk_config_s_ e;
    e.path = node.get<std::string>(text_key, "");
    e.name = node.get<std::string>("name", "");
    e.ignore_failure = node.get<bool>("ignore-failure", false);
    e.condition = node.get<std::string>("condition", "");
    if (e.path.empty()) {
        config_fail("Invalid " + kind + " cmd");
    }
    // The name becomes a file name in the working directory: it must stay a
    // name there.
    if (e.name.empty() || e.name == "." || e.name == ".." || e.name.find('/') != std::string::npos) {
        config_fail("Invalid name given for " + kind + " cmd " + e.path);
    }
    e.timeout = node.get<uint16_t>("timeout", default_timeout);
    if (node.get<bool>("verbose", false) && !verbose_run) {
        return std::nullopt;
    }
    if (node.get<bool>("substitute", false)) {
        if (rvk_env_substitute(e.path) != 0) {
            config_fail("Failed to substitue env vars for " + kind + " cmd " + e.path);
        }
        if (rvk_env_substitute(e.condition) != 0) {
            config_fail("Failed to substitue env vars for " + kind + " condition " + e.condition);
        }
    }
    return e;
}

}  // namespace

int rvk_env_substitute(std::string& s) {
    for (int n = 0;; n++) {
        // The leftmost "${" followed by a name of one or more characters
        // other than "}" and then "}"; "${}" is no reference.
        size_t at = s.find("${");
        size_t close = std::string::npos;
        while (at != std::string::npos) {
            close = s.find('}', at + 2);
            if (close == std::string::npos) {
                return 0;
            }
            if (close > at + 2) {
                break;
            }
            at = s.find("${", at + 1);
        }
        if (at == std::string::npos) {
            return 0;
        }
        std::string name = s.substr(at + 2, close - at - 2);
        const char* value = getenv(name.c_str());
        if (!value || n == k_max_substitutions) {
            fprintf(stderr, "Failed to substitue env var %s\n", name.c_str());
            return -1;
        }
        s.replace(at, close + 1 - at, value);
    }
}

void trovek::process_config_() {
    for (const auto& file : cmd_files) {
        try {
            parse_config_file_(file);
        } catch (const pt::file_parser_error& e) {
            // The reader's text begins with the file name already.
            fprintf(stderr, "Exception while processing %s\n", e.what());
            exit(1);
        } catch (const std::exception& e) {
            fprintf(stderr, "Exception while processing %s%s\n", file.c_str(), e.what());
            exit(1);
        }
    }
}

void trovek::parse_config_file_(const std::string& path) {
    pt::ptree root;
    sdk::json_read_bounded(path, root);

    const char* multiple = "Multiple settings provided, Configure setting only once";
    if (auto settings = root.get_child_optional("settings"); settings && !settings->empty()) {
        if (settings_seen) {
            config_fail(multiple);
        }
        const pt::ptree& first = settings->begin()->second;
        default_timeout = first.get<uint16_t>("default_timeout", k_default_timeout);
        max_threads = first.get<uint8_t>("max_threads", k_default_max_threads);
        if (max_threads == 0) {
            config_fail("Max threads should not be 0");
        }
        settings_seen = true;
        if (settings->size() > 1) {
            config_fail(multiple);
        }
    }

    auto mgr = task_mgr::instance();
    for (const auto& member : root.get_child("tasks")) {
        // A task is read like a location whose text is its command.
        if (auto e = read_entry(member.second, "task", "cmd", default_timeout, verbose)) {
            mgr->add_task(e->path, e->name, e->timeout, e->ignore_failure, e->condition);
        }
    }
    for (const auto& member : root.get_child("cores")) {
        cores.push_back(*read_entry(member.second, "core", "path", default_timeout, true));
    }
    for (const auto& member : root.get_child("logs")) {
        logs.push_back(*read_entry(member.second, "log", "path", default_timeout, true));
    }
}

}  // namespace sdk::rvk
