/*
 * Keeps the latest message and the MODS mission record in function-local statics, each made on
 * first use.
 */
#include "upgrades/editor/editor_message.h"

#include <cstdio>

namespace korv3 {

namespace {

std::string& message_line() {
    static std::string line;
    return line;
}

}  // namespace

void editor_message(std::string_view text) {
    message_line().assign(text);
    std::printf("kv3: game editor: %s\n", message_line().c_str());
    // Flushed at once, so the message is not left in the buffer.
    std::fflush(stdout);
}

const std::string& editor_message_line() {
    return message_line();
}

ModsEditState& mods_edit_state() {
    static ModsEditState state;
    return state;
}

}  // namespace korv3
