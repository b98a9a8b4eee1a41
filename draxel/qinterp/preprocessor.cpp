// The directives of the script language, seen before any command: conditional
// blocks, macros, nested scripts, folder making, variables, the listing of
// both and the end of a script.

#include <cstdio>
#include <cstring>
#include <string>

#include "draxel/qinterp/engine_api.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qreader/key_observer.h"

namespace qint {
namespace {

// Reads a name, an operator and a value from the line. A name alone, or an operator that starts
// with neither "=" nor "set", ends the command without output or change.
void run_var(Interp& interp) {
    const char* name = next_text(interp);
    if (name == nullptr) name = "";
    const Variable* variable = find_variable(interp, name);
    if (variable == nullptr) {
        print(interp, "Can't find variable ( %s )", name);
        return;
    }
    const char* op = next_text(interp);
    if (op == nullptr) return;
    if (op[0] != '=' && std::strncmp(op, "set", 3) != 0) return;
    // The type tag alone decides how the untyped value pointer is cast, so it must agree with what
    // the pointer refers to.
    switch (variable->type) {
        case kVarText:
            print(interp, "Can't modify string variables (yet!)");
            break;
        case kVarFloat:
            *static_cast<float*>(variable->value) = next_float(interp, 0.0f);
            break;
        case kVarInt:
            *static_cast<std::int32_t*>(variable->value) = next_int(interp, 0);
            break;
        default:
            break;
    }
    print_variable(interp, *variable);
}

void run_who(Interp& interp) {
    print(interp, "%d Macros", static_cast<int>(interp.macros.size()));
    for (const Macro& m : interp.macros) print(interp, "%12s: %s", m.name.c_str(), m.value.c_str());
    print(interp, "%d Variables", static_cast<int>(interp.variables.size()));
    for (const Variable& v : interp.variables) print_variable(interp, v);
}

void run_source(Interp& interp) {
    const char* name = next_text(interp);
    if (name != nullptr) {
        // The copy keeps the name for the call and the messages, because next_text returns a
        // pointer that this function does not own.
        const std::string copy = name;
        // Differs from the old game: sourcing had no limit, so a script that sources itself never ended.
        if (interp.run_overrun) {
            // The outermost script already stopped and said why.
        } else if (interp.saved.size() + 1 >= kMaxSourceDepth) {
            // The old value is tested, so the message appears for the first refusal and later ones
            // only add to the count.
            if (interp.run_refusals++ == 0)
                std::printf("kv3: interp: source %s refused: scripts are nested %zu deep already\n", copy.c_str(),
                            kMaxSourceDepth);
        } else if (interp.sourced >= kMaxSourcedScripts) {
            if (interp.run_refusals++ == 0)
                std::printf("kv3: interp: source %s refused: %zu scripts sourced by one line already\n",
                            copy.c_str(), kMaxSourcedScripts);
        } else {
            // Raised before the script runs, so source lines inside it already see the new count.
            ++interp.sourced;
            run_script(interp, copy.c_str());
        }
    }
    // A Quit inside the sourced script sets this flag; clearing it keeps that Quit from reaching
    // the script that did the sourcing.
    interp.quit = false;
}

}  // namespace

// Compares the first length characters only, so longer words match too: "settle" passes for "set".
// The comparison respects case, which lets a command such as "SetAltitudeSurface" through. The
// observer hears of the pair whether or not it matches.
bool starts_with(const char* word, const char* name, std::size_t length) {
    qrdr::tell_key_observer(name, word);
    return std::strncmp(word, name, length) == 0;
}

bool same_text(const char* word, const char* name) {
    qrdr::tell_key_observer(name, word);
    return std::strcmp(word, name) == 0;
}

// Evaluates strictly from left to right, with no precedence for "&&". With A true and B and C
// false, "A || B && C" becomes (true || false) && false, which is false. An empty condition is
// false, so ifdef without a name skips and ifndef without one does not.
bool eval_condition(Interp& interp) {
    const char* first = next_text(interp);
    if (first == nullptr) return false;
    bool value = is_true(interp, first);
    for (;;) {
        const char* op = next_text(interp);
        if (op == nullptr) break;
        const bool is_and = op[0] == '&' && op[1] == '&';
        const bool is_or = op[0] == '|' && op[1] == '|';
        if (!is_and && !is_or) break;
        const char* name = next_text(interp);
        if (name == nullptr) break;
        const bool other = is_true(interp, name);
        value = is_and ? (value && other) : (value || other);
    }
    return value;
}

// Returns true only for a line that is no directive and is not being skipped, which leaves the
// caller to run it.
bool expand_macros(Interp& interp, const char* command) {
    const char* w = command != nullptr ? command : "";
    interp.next_arg = 1;
    // Tested before the skip check, since no other line can end skipping. The endif of a block
    // that was not skipped finds the depth at 0 and leaves it there.
    if (starts_with(w, "endif", 5)) {
        if (interp.skip_depth > 0) --interp.skip_depth;
        return false;
    }
    if (interp.skip_depth > 0) return false;
    if (starts_with(w, "ifdef", 5)) {
        if (!eval_condition(interp)) ++interp.skip_depth;
        return false;
    }
    if (starts_with(w, "ifndef", 6)) {
        if (eval_condition(interp)) ++interp.skip_depth;
        return false;
    }
    if (starts_with(w, "mkdir", 5)) {
        const char* path = next_text(interp);
        const int result = call_engine("engine().make_dir", engine().make_dir, path);
        if (result != 0 && result != 17)
            print_error(interp, "%s %s FAILED (errno == %d)", w, path != nullptr ? path : "", result);
        return false;
    }
    if (same_text(w, "Quit")) {
        interp.quit = true;
        return false;
    }
    if (starts_with(w, "set", 3)) {
        // Read in separate statements because C++ does not fix the order in which call arguments
        // are evaluated.
        const char* name = next_text(interp);
        const char* value = next_text(interp);
        set_macro(interp, name, value);
        return false;
    }
    if (starts_with(w, "source", 6)) {
        run_source(interp);
        return false;
    }
    if (starts_with(w, "who", 3)) {
        run_who(interp);
        return false;
    }
    if (starts_with(w, "var", 3)) {
        run_var(interp);
        return false;
    }
    return true;
}

}  // namespace qint
