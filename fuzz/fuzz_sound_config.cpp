// Fuzzes the sound configuration: the input is the text of sounds.qrd, read
// through load_config; then every bank is loaded and unloaded (no archive and
// no loose file exists, so nothing is read from disk), names are looked up,
// and every group is played for a few frames on the silent output. The
// input's length chooses the fixes switch and the demo flag.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qerror/qerr.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_config.h"
#include "draxel/qsnd/sound_groups.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qsnd/sound_state.h"
#include "draxel/switches/switches.h"
#include "fuzz/fuzz_input.h"
#include "platform/silent/silent_sound_output.h"

namespace {

std::string g_path;

std::FILE* opener(const char* path, const char* mode) {
    if (std::string(path) != "sounds.qrd") return nullptr;
    return std::fopen(g_path.c_str(), mode);
}

std::string finder(const char*) {
    return {};
}

// Frames of group play; each pass of a group that holds itself starts it again.
constexpr int kFrames = 8;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    (void)std::freopen("/dev/null", "w", stdout);
    qutl::set_game_file_opener(&opener);
    qutl::set_game_file_finder(&finder);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    g_path = kv3fuzz::input_path("fuzz_sound_config");
    if (!kv3fuzz::write_input(g_path, data, size)) std::abort();
    korv3::switches().fixes = size & 1;
    platform::SilentSoundOutput output(nullptr);
    qsnd::sound_state() = qsnd::SoundState{};
    qsnd::sound_device() = qsnd::SoundDevice{};
    qsnd::sound_device().output = &output;
    (void)qsnd::init(0);
    (void)qsnd::load_config(0, "sounds.qrd", &qsnd::read_extra, static_cast<std::int32_t>((size >> 1) & 1));
    for (std::int32_t i = 0; i < qsnd::bank_count(); ++i) (void)qsnd::load_bank_sounds(qsnd::bank_at(i));
    std::vector<qsnd::Group*> groups;
    for (const auto& group : qsnd::sound_state().groups) groups.push_back(group.get());
    for (qsnd::Group* group : groups) {
        (void)qsnd::find_sound(group->name);
        (void)qsnd::play(group, 1.0f);
    }
    for (int i = 0; i < kFrames; ++i) {
        qsnd::set_frame_time(0.25f, static_cast<float>(i) * 0.25f);
        qsnd::update(0, 1);
    }
    if (qsnd::bank_count() > 0) (void)qsnd::release_bank(qsnd::bank_at(0));
    (void)qsnd::close(&qsnd::free_extra);
    (void)qsnd::shutdown();
    qsnd::sound_state() = qsnd::SoundState{};
    qsnd::sound_device() = qsnd::SoundDevice{};
    return 0;
}
