/*
 * Stands in for the game side of the options module: one hooks object answers its calls and notes
 * each of them in the record that recorded() returns, which the tests then compare. Installing
 * with a reset clears the record and the options block first, while reinstalling swaps only the
 * hooks, so values set before it survive. The remaining functions pass single fields of the
 * options block and window record through, keeping the options headers out of the tests.
 */
#include <gtest/gtest.h>

#include "korv3/engine/facade/tests/startup_ops_options_fixture.h"
#include "korv3/options/detail_options.h"
#include "korv3/options/video_modes.h"

namespace optfix {
namespace {

class RecordingHooks : public korv3::OptionsHooks {
public:
    korv3::ObjectHandle player_mech() override { return recorded().mech; }
    void set_mech_flags(korv3::ObjectHandle m, std::int32_t flags) override {
        // A handle other than the one player_mech answers fails the running test, so the record
        // needs to keep only the flags.
        EXPECT_EQ(m, recorded().mech);
        recorded().mech_flags.push_back(flags);
    }
    void set_effects_detail(std::int32_t level) override { recorded().details.push_back(level); }
    void set_shadow_parts(bool) override { ++recorded().shadow_parts; }
    void controls_clear() override { ++recorded().controls_clears; }
    qrdr::Node* read_reader_file(const char* name) override {
        // Building a std::string from a null pointer is undefined, so a null name is recorded as
        // text.
        recorded().files.push_back(name ? name : "(null)");
        return nullptr;
    }
};

RecordingHooks hooks;

}  // namespace

Recorded& recorded() {
    static Recorded r;
    return r;
}

void reinstall_recording_hooks() {
    korv3::options_hooks_install(&hooks);
}

void install_recording_hooks() {
    // Assigned in place, so references taken earlier from recorded() stay valid.
    recorded() = Recorded{};
    korv3::options_block() = korv3::Options{};
    korv3::options_hooks_install(&hooks);
}

void remove_recording_hooks() {
    korv3::options_hooks_install(nullptr);
}

void set_gfx_flags_pair(std::uint32_t software, std::uint32_t hardware) {
    korv3::options_block().gfx_flags[0] = software;
    korv3::options_block().gfx_flags[1] = hardware;
}
void set_software_effects_level(std::int32_t level) {
    korv3::options_block().effects_level[0] = level;
}
void set_game_options(std::uint32_t word) {
    korv3::options_block().game_options = word;
}
std::uint32_t game_options() {
    return korv3::options_block().game_options;
}
std::int32_t hardware_switch() {
    return korv3::options_block().hw;
}
std::int32_t fast_menu() {
    return korv3::fast_menu();
}
std::int32_t window_width() {
    return korv3::window_rect().width;
}
std::int32_t window_x0() {
    return korv3::window_rect().x0;
}
bool video_mode_size(std::int32_t mode, std::int32_t& width, std::int32_t& height) {
    return korv3::video_mode_size(mode, width, height);
}

}  // namespace optfix
