#pragma once
// The brain hook tests' small handle table: an object's handle is its place
// in `g_objects` from 0x100001, a new object takes the next place, and the
// engine link answers an object for a handle and a handle for an object; a
// reported step is kept in `g_reports`. Each test file has its own table.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/calls/call_tables.h"

namespace {

std::vector<void*> g_objects;
std::vector<std::string> g_reports;

std::uint32_t handle_of(void* object) {
    for (std::size_t i = 0; i < g_objects.size(); ++i)
        if (g_objects[i] == object) return 0x100001u + static_cast<std::uint32_t>(i);
    g_objects.push_back(object);
    return 0x100000u + static_cast<std::uint32_t>(g_objects.size());
}

korv3::EngineLink link_of_objects() {
    korv3::EngineLink l;
    l.unported = [](qgame::Unported*, const char* name, qgame::UnportedArgs) -> std::int64_t {
        g_reports.emplace_back(name);
        return 0;
    };
    l.object_for_handle = [](qgame::Unported*, std::uint32_t h) -> void* {
        return h > 0x100000u && h - 0x100001u < g_objects.size() ? g_objects[h - 0x100001u] : nullptr;
    };
    l.handle_for = [](qgame::Unported*, void* object) -> std::uint32_t { return handle_of(object); };
    return l;
}

}  // namespace
