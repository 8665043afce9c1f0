// The verb roots under "tarvok": show, reset, update, clear and debug, and
// debug update below debug. A verb only groups the commands of the families;
// naming it alone prints its usage and fails.
#pragma once

#include <memory>

#include "cli/cobalt.h"

class ShowCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "show", .description = "Show commands"};
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class ResetCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "reset", .description = "Reset commands"};
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class UpdateCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "update", .description = "Update commands"};
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class ClearCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "clear", .description = "Clear commands"};
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class DebugCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "debug", .description = "Debug commands"};
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};

class DebugUpdateCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "update", .description = "Debug update commands"};
    void CreateChildren(std::shared_ptr<Cobalt::detail::Command> node);
};
