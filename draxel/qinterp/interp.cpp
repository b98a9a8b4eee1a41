#include "draxel/qinterp/interp.h"

#include <cstring>

namespace qint {

const InterpHooks& default_hooks() {
    static const InterpHooks hooks{&hook_miss, &hook_miss, nullptr};
    return hooks;
}

void interp_init(Interp& interp, const char* archive_name, const char* search_path) {
    interp.hooks = &default_hooks();
    interp.archive_name = archive_name != nullptr ? archive_name : "";
    interp.search_path = search_path != nullptr ? search_path : "";
}

bool hook_miss(Interp& interp, const char*) {
    ++interp.misses;
    return true;
}

void set_macro(Interp& interp, const char* name, const char* value) {
    if (name == nullptr) return;
    const char* text = value != nullptr ? value : "";
    for (Macro& m : interp.macros) {
        if (m.name == name) {
            m.value = text;
            return;
        }
    }
    interp.macros.push_back({name, text});
}

const char* find_macro(const Interp& interp, const char* name) {
    if (name == nullptr) return nullptr;
    for (const Macro& m : interp.macros) {
        if (m.name == name) return m.value.c_str();
    }
    return nullptr;
}

void add_variable(Interp& interp, const char* name, std::int32_t type, void* value) {
    if (name == nullptr) return;
    for (Variable& v : interp.variables) {
        if (v.name == name) {
            v.type = type;
            v.value = value;
            return;
        }
    }
    interp.variables.push_back({name, type, value});
}

const Variable* find_variable(const Interp& interp, const char* name) {
    if (name == nullptr) return nullptr;
    for (const Variable& v : interp.variables) {
        if (v.name == name) return &v;
    }
    return nullptr;
}

void vprint(Interp& interp, const char* format, va_list args) {
    if (interp.print_callback != nullptr) interp.print_callback(format, args);
}

void print(Interp& interp, const char* format, ...) {
    va_list args;
    va_start(args, format);
    vprint(interp, format, args);
    va_end(args);
}

}  // namespace qint
