/*
 * Defines the top node "tarvok" and its one flag, --version/-V. tarvok_tree_create converts
 * RootCommand, which adds the six verb nodes in a fixed order, each built with its own children. A
 * local recover group holds only the card recovery command.
 */
#include "app/verbs/root.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/verbs/verbs.h"
#include "commands/card/recover_card.h"

using Cobalt::detail::Command;
using Cobalt::detail::Convert;

namespace {

class RecoverCommand {
public:
    Cobalt::Talkback talkback;

    static constexpr Cobalt::CommandInfo info{.use = "recover", .description = "Recovery commands"};

    void CreateChildren(std::shared_ptr<Command> node) { node->AddCommand(Convert<RecoverCardCommand>{}()); }
};

class RootCommand {
public:
    Cobalt::Talkback talkback;
    bool version;

    static constexpr Cobalt::CommandInfo info{.use = "tarvok", .description = "Command line interface"};

    void RegisterFlags() {
        Command::AddFlag(this, &version, "version", {.shorthand = "V", .usage = "Show tarvok version"});
    }

    void CreateChildren(std::shared_ptr<Command> node) {
        node->AddCommand(Convert<ShowCommand>{}());
        node->AddCommand(Convert<ResetCommand>{}());
        node->AddCommand(Convert<RecoverCommand>{}());
        node->AddCommand(Convert<DebugCommand>{}());
        node->AddCommand(Convert<UpdateCommand>{}());
        node->AddCommand(Convert<ClearCommand>{}());
    }

    // With no subcommand named, Run is reached: the version flag prints the release version and
    // succeeds with 0; otherwise help is printed and -1 returned.
    int Run(const std::vector<std::string>& args) {
        if (version) {
            printf("%s\n", TARVOK_RELEASE_VERSION);
            return 0;
        }
        talkback->Help();
        return -1;
    }
};

}  // namespace

// Each call builds a fresh tree; the caller owns the returned root.
std::shared_ptr<Command> tarvok_tree_create() { return Convert<RootCommand>{}(); }
