#include "korv3/mission/game_interp.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "draxel/qinterp/engine_api.h"
#include "draxel/qreader/key_observer.h"

namespace korv3 {
namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether the first word of `text` is `word`.
bool first_word_is(const char* text, const char* word) {
    if (text == nullptr) return false;
    while (is_space(*text)) ++text;
    const std::size_t n = std::strlen(word);
    return std::strncmp(text, word, n) == 0 && (text[n] == '\0' || is_space(text[n]));
}

bool g_gravity_refusal_told = false;

// "WorldSetGravity": the first argument as the gravity and its reciprocal.
void set_gravity(qint::Interp& interp) {
    const char* arg = interp.argc > 1 ? interp.argv[1] : nullptr;
    const double value = arg != nullptr ? std::strtod(arg, nullptr) : 0.0;
    const float gravity = static_cast<float>(value);
    if (arg == nullptr || gravity == 0.0f || !std::isfinite(gravity)) {
        // Differs from the old game: a missing, zero or endless gravity is refused (no endless reciprocal).
        if (!g_gravity_refusal_told) {
            g_gravity_refusal_told = true;
            std::fprintf(stderr,
                         "kv3: interp: WorldSetGravity needs a finite value other than 0 (given \"%s\"); "
                         "the gravity stays %g (logged once)\n",
                         arg != nullptr ? arg : "", static_cast<double>(world_physics().gravity));
        }
        return;
    }
    WorldPhysics& physics = world_physics();
    physics.gravity = gravity;
    // One single-precision division, as the old game rounded it.
    physics.gravity_reciprocal = 1.0f / gravity;
}

}  // namespace

WorldPhysics& world_physics() {
    static WorldPhysics physics;
    return physics;
}

qint::Interp*& current_interp() {
    static qint::Interp* interp = nullptr;
    return interp;
}

const qint::InterpHooks& game_interp_hooks() {
    static const qint::InterpHooks hooks{&game_command, qint::default_hooks().post_command,
                                         &read_archive_command};
    return hooks;
}

void create_game_interp(qint::Interp& interp) {
    qint::interp_init(interp, "interp.qbd", ".;qbd");
    interp.hooks = &game_interp_hooks();
    interp.user = nullptr;
    qint::register_variable(interp, "DamageScale", qint::kVarFloat, &world_physics().damage_scale);
}

bool game_command(qint::Interp& interp, const char* command) {
    if (command == nullptr) return true;
    if (command[0] == 'W') {
        qrdr::tell_key_observer("WorldSetGravity", &interp);
        if (std::strcmp(command, "WorldSetGravity") == 0) {
            set_gravity(interp);
            return false;
        }
        return qint::default_hooks().pre_command(interp, command);
    }
    // The base handling only while a console feeds the interpreter.
    if (interp.console_attached) return qint::default_hooks().pre_command(interp, command);
    return true;
}

bool read_archive_command(qint::Interp& interp, const char* command) {
    if (!first_word_is(command, "DraxelReadQBDFile")) return true;
    qint::set_macro(interp, "USEQBD", "false");
    return false;
}

bool interp_set_current_mech(qint::Interp& interp, VehicleRecord* vehicle, const char* name) {
    interp.user = vehicle;
    if (vehicle == nullptr) return false;
    // Differs from the old game: the name itself became the current object, which the node commands then
    // read as a scene node; the mech's node is found by its name as "FindNode" finds it, else none is
    // current.
    interp.current_node = name != nullptr && name[0] != '\0'
                              ? qint::call_engine("e.find_node", qint::engine().find_node, 6, name)
                              : nullptr;
    qint::print(interp, "current mech = %s", name != nullptr ? name : "");
    return true;
}

void interp_console_print(const char* format, ...) {
    qint::Interp* interp = current_interp();
    if (interp == nullptr) return;
    va_list args;
    va_start(args, format);
    qint::vprint(*interp, format, args);
    va_end(args);
}

}  // namespace korv3
