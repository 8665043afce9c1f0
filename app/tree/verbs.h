// The verb roots under "tarvok": show, reset, recover, update, clear and
// debug, and debug update below debug. A verb only groups the commands of the
// families (its table in app/tree/<verb>.cpp); naming it alone prints its
// usage and fails.
#pragma once

#include "cli/cobalt.h"

class ShowCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "show", .description = "Show commands"};
};

class ResetCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "reset", .description = "Reset commands"};
};

class RecoverCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "recover", .description = "Recovery commands"};
};

class UpdateCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "update", .description = "Update commands"};
};

class ClearCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "clear", .description = "Clear commands"};
};

class DebugCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "debug", .description = "Debug commands"};
};

class DebugUpdateCommand {
public:
    Cobalt::Talkback talkback;
    static constexpr Cobalt::CommandInfo info{.use = "update", .description = "Debug update commands"};
};
