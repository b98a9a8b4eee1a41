/*
 * Calls that act on the game append one line of text to a shared log, in call order, so a test can
 * compare a whole sequence at once. Queries answer from public fields the test fills in
 * beforehand, or with a constant, and leave no trace in the log. The text measurer keeps no state
 * at all.
 */
#pragma once
// A recording stand-in for the game behind the editor's hooks, and a 2D host
// that measures every character 6 by 10 pixels, for the editor's tests.

#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "draxel/qtwod/host.h"
#include "upgrades/editor/editor_hooks.h"

namespace korv3::testing {

class RecordingEditor : public EditorHooks {
public:
    // Each argument follows the name after one space, so different arguments give different log
    // lines.
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override {
        std::string line = std::string("unported ") + name;
        for (std::size_t i = 0; i < args.size(); ++i) line += " " + std::to_string(args[i].value);
        calls.push_back(line);
        return 0;
    }
    // Writes only the position; the rest of the caller's record keeps its old contents.
    qin::MouseRecord* pointer_state(qin::MouseRecord* out) override {
        out->x = x;
        out->y = y;
        return out;
    }
    // Looks up with find, so asking about a command the test never set gives 0 without adding an
    // entry to states.
    std::uint32_t command_state(std::int32_t command) override {
        auto it = states.find(command);
        return it == states.end() ? 0u : it->second;
    }
    void clear_input() override { calls.push_back("clear_input"); }
    void push_command_map() override {
        calls.push_back("push_command_map");
        ++maps;
    }
    void pop_command_map() override {
        calls.push_back("pop_command_map");
        --maps;
    }
    std::int32_t bind_command(std::int32_t command, std::int32_t key, std::int32_t button) override {
        calls.push_back("bind " + std::to_string(command) + " " + std::to_string(key) + " " +
                        std::to_string(button));
        return 0;
    }
    float frame_time() override { return 0.05f; }
    std::int32_t font(const char*) override { return 0; }
    void free_camera() override { calls.push_back("free_camera"); }
    void follow_player() override { calls.push_back("follow_player"); }
    std::int32_t pause_query() override { return pause_answer; }
    void pause(std::int32_t flag) override { calls.push_back("pause " + std::to_string(flag)); }
    void net_frame(float) override { calls.push_back("net_frame"); }
    void net_views_frame(bool open) override {
        calls.push_back(open ? "net_views_frame 1" : "net_views_frame 0");
    }
    std::int32_t report_not_ported(const char* name) override {
        calls.push_back(std::string("not ported ") + name);
        return 0;
    }

    std::vector<std::string> calls;
    std::map<std::int32_t, std::uint32_t> states;
    std::int32_t x = 0;
    std::int32_t y = 0;
    // pause() only logs and does not change this, so a test that needs a paused game sets it by
    // hand.
    std::int32_t pause_answer = 0;
    // Pushes minus pops: 0 once they balance, negative after a pop too many.
    int maps = 0;
};

class MeasuringHost : public qtwod::Host {
public:
    // Counts bytes on a single line: "OK" measures 12 by 10, and an empty string 0 by 10.
    void text_extent(const char* text, std::int32_t, std::int32_t* width, std::int32_t* height) override {
        *width = 6 * static_cast<std::int32_t>(std::strlen(text));
        *height = 10;
    }
};

}  // namespace korv3::testing
