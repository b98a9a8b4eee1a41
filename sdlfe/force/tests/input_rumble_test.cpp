// The force device rumbling the joystick that the game's input object opened,
// wired as the start-up wires it.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "korv3/forcefx/force_records.h"
#include "draxel/qpaths/mounts.h"
#include "platform/input.h"
#include "sdlfe/force/force_device.h"
#include "sdlfe/input/input.h"
#include "testing/testing.h"

namespace {

using Pair = std::pair<std::uint16_t, std::uint16_t>;

// Runs once with a virtual flight stick (false) and once with a virtual gamepad (true), as the
// input object may open the two differently. The callback writes into requests_, which lives in
// the fixture and so outlasts the stick.
class InputRumbleTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) << SDL_GetError();
        int count = 0;
        SDL_JoystickID* ids = SDL_GetJoysticks(&count);
        // The list itself is not needed, just its count, but SDL leaves it to the caller to free.
        SDL_free(ids);
        if (count != 0) GTEST_SKIP() << "a real joystick is attached; the input would choose among them";
        saved_ = korv3::mount_list();
        korv3::set_mount_list(korv3::Mounts{});
        korv3::add_mount(dir_.path().string());

        korv3::IfrEffect e;
        e.name = "Engine Hum";
        e.category = "Periodic";
        e.parameters = {{"Magnitude", "5000"}, {"Period", "40000"}, {"InfiniteDuration", "1"}};
        korv3::IfrEffect k;
        k.name = "Kick";
        k.category = "Constant Force";
        k.parameters = {{"Magnitude", "10000"}, {"Duration", "300000"}};
        kv3test::write_file(dir_ / "force_eff.ifr", kv3test::bytes(korv3::ifr_write_records({e, k})));

        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        const bool gamepad = GetParam();
        desc.type = gamepad ? SDL_JOYSTICK_TYPE_GAMEPAD : SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        desc.naxes = gamepad ? SDL_GAMEPAD_AXIS_COUNT : 4;
        desc.nbuttons = gamepad ? SDL_GAMEPAD_BUTTON_COUNT : 8;
        desc.name = "kv3 test rumble stick";
        desc.userdata = &requests_;
        desc.Rumble = [](void* requests, Uint16 low, Uint16 high) {
            static_cast<std::vector<Pair>*>(requests)->emplace_back(low, high);
            return true;
        };
        id_ = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(id_, 0u) << SDL_GetError();
    }
    void TearDown() override {
        // The id is still 0 when SetUp stopped before attaching a stick. Detaching needs SDL
        // running, so it comes before SDL_Quit.
        if (id_ != 0) SDL_DetachVirtualJoystick(id_);
        SDL_Quit();
        korv3::set_mount_list(saved_);
    }

    kv3test::TempDir dir_;
    korv3::Mounts saved_;
    SDL_JoystickID id_ = 0;
    std::vector<Pair> requests_;
};

TEST_P(InputRumbleTest, EffectsRumbleTheInputsOpenJoystick) {
    std::uint64_t now = 100;
    // Declared before the device, whose joystick source refers to it, so it is also destroyed
    // after the device.
    sdlfe::SdlInput input;
    sdlfe::SdlForceDevice device([&input] { return input.sdl_joystick(); }, [&now] { return now; });
    ASSERT_TRUE(device.load("force_eff.ifr"));
    const auto hum = device.create_effects("Engine_Hum");
    const auto kick = device.create_effects("Kick");
    ASSERT_EQ(hum.size(), 1u);
    ASSERT_EQ(kick.size(), 1u);

    // Before the input opens its joystick nothing is sent anywhere.
    device.start(kick[0]);
    EXPECT_TRUE(requests_.empty());
    device.stop(kick[0]);

    // Keeps whatever create_device() prints out of the test's output; the text is not checked.
    testing::internal::CaptureStdout();
    ASSERT_TRUE(input.create_device(platform::kJoystick));
    testing::internal::GetCapturedStdout();
    ASSERT_NE(input.sdl_joystick(), nullptr);
    EXPECT_EQ(input.is_gamepad(), GetParam());
    std::uint32_t flags = 0;
    std::uint32_t axes = 0;
    input.joystick_caps(flags, axes);
    EXPECT_EQ(flags, 0x100u);  // the force-feedback bit the engine looks for

    device.start(hum[0]);
    device.start(kick[0]);
    now = 500;
    device.update_rumble();
    // Hum has a period of 40000 and so drives the high motor: 5000 x 65535 / 10000 = 32767. Kick
    // adds the low motor at full strength. It started at 100 and lasts 300, so at 500 it is over
    // and the low motor falls to 0.
    EXPECT_EQ(requests_, (std::vector<Pair>{{0, 32767}, {65535, 32767}, {0, 32767}}));
    EXPECT_EQ(device.last_rumble(), (sdlfe::SdlForceDevice::Rumble{0, 32767, 0xFFFFFFFFu}));

    // Released by the engine: the device has nothing to rumble any more.
    // (SDL itself stops the rumble as the joystick closes.)
    input.release_device(platform::kJoystick);
    EXPECT_EQ(input.sdl_joystick(), nullptr);
    // Three requests came from the device; the fourth is SDL's own as the joystick closes.
    ASSERT_EQ(requests_.size(), 4u);
    EXPECT_EQ(requests_.back(), (Pair{0, 0}));
    device.stop(hum[0]);
    // The hum was still running, but the source now gives null, so stopping it sends nothing more.
    EXPECT_EQ(requests_.size(), 4u);
    EXPECT_EQ(device.last_rumble(), sdlfe::SdlForceDevice::Rumble{});
}

INSTANTIATE_TEST_SUITE_P(Devices, InputRumbleTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             // Puts a word in place of the bare index in the names of the two test
                             // runs.
                             return std::string(param.param ? "Gamepad" : "Joystick");
                         });

}  // namespace
