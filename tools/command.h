// Sub-commands of `ztr`. Each lives in its own file and registers itself:
//   static ztr::tool::Command cmd{"room", "GAME_FILE ROOM_INDEX", "print a room's instances", runRoom};
#pragma once

#include <vector>

namespace ztr::tool {

struct Command {
    // run receives the arguments after the command name; returns the exit status.
    using Run = int (*)(int argc, char** argv);
    const char* name;
    const char* args;
    const char* summary;
    Run run;

    Command(const char* name, const char* args, const char* summary, Run run);
};

const std::vector<const Command*>& commands();

}  // namespace ztr::tool
