// A joystick drives the player's mech: SDL's virtual stick opened by the
// input module, read by the player's control source through the controls
// entries the mech unit's wiring fills, moves the throttle.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "draxel/qin/input_state.h"
#include "draxel/switches/switches.h"
#include "korv3/calls/call_tables.h"
#include "korv3/mech/mech_controls.h"
#include "korv3/mech_wiring/mech_wiring.h"
#include "sdlfe/input/input.h"

namespace {

class JoystickThrottle : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_JOYSTICK | SDL_INIT_GAMEPAD)) << SDL_GetError();
        int count = 0;
        SDL_JoystickID* ids = SDL_GetJoysticks(&count);
        SDL_free(ids);
        if (count != 0) GTEST_SKIP() << "a real joystick is attached; the input would choose among them";
        SDL_VirtualJoystickDesc desc;
        SDL_INIT_INTERFACE(&desc);
        desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        desc.naxes = 4;
        desc.nbuttons = 8;
        desc.name = "kv3 test throttle stick";
        id_ = SDL_AttachVirtualJoystick(&desc);
        ASSERT_NE(id_, 0u) << SDL_GetError();
        handle_ = SDL_OpenJoystick(id_);
        ASSERT_NE(handle_, nullptr) << SDL_GetError();
        kept_switches_ = korv3::switches();
        kept_bindings_ = korv3::axis_bindings();
    }
    void TearDown() override {
        korv3::wire_mech(nullptr);
        qin::controller_close();
        qin::set_input_device(nullptr);
        qin::input_state().device = nullptr;
        korv3::controls_callbacks().setup_input = nullptr;
        korv3::switches() = kept_switches_;
        korv3::axis_bindings() = kept_bindings_;
        if (handle_ != nullptr) SDL_CloseJoystick(handle_);
        if (id_ != 0) SDL_DetachVirtualJoystick(id_);
        SDL_Quit();
    }
    // The stick's throttle (its third axis) moved to the value; the input
    // module reads it as the game's step does.
    void move_throttle(Sint16 value) {
        ASSERT_TRUE(SDL_SetJoystickVirtualAxis(handle_, 2, value)) << SDL_GetError();
        SDL_UpdateJoysticks();
        ASSERT_NE(qin::controller_poll(false), nullptr);
    }

    SDL_JoystickID id_ = 0;
    SDL_Joystick* handle_ = nullptr;
    sdlfe::SdlInput input_;
    korv3::Switches kept_switches_;
    korv3::AxisBindings kept_bindings_;
};

// The joystick's default throttle binding (its Z with the scale -0.5 and the
// intercept 0.5) gives full throttle with the stick pushed forward, half in
// the middle and none pulled back; with the throttle's reverse zone the
// pulled-back stick runs the mech backwards and the middle is near the stop
// band's edge.
TEST_P(JoystickThrottle, TheVirtualSticksThrottleMovesThePlayersThrottle) {
    const bool reverse_zone = GetParam();
    korv3::switches().fixes = 1;
    korv3::switches().throttle_reverse = reverse_zone ? 1 : 0;
    sdlfe::SdlInput& input = input_;
    input.joystick_axes = "x,y,z,rz";
    input.hid_axis_usages = [](SDL_Joystick*) { return std::vector<std::uint16_t>{}; };
    qin::set_input_device(&input);
    qin::input_state().device = &input;
    ASSERT_EQ(qin::controller_open(), 1) << "the input module opens the virtual stick";
    EXPECT_FALSE(qin::controller_active()) << "a flight stick is no game controller";

    korv3::EngineLink link;
    korv3::wire_mech(&link);
    korv3::controls_callbacks().setup_input = [] {};
    korv3::axis_bindings().defaults = 1;
    korv3::PlayerControls controls;
    controls.reset_devices(4);
    ASSERT_EQ(korv3::axis_bindings().axes[0].code, 3) << "the throttle is the stick's Z";

    struct Case {
        Sint16 axis;
        float plain, reversing;
    };
    // A stick reads -1000..1000 in the input module's ranges; SDL's middle
    // (0) lies half a step above the range's centre.
    const Case cases[] = {
        {-32768, 1.0f, 1.0f},
        {0, 0.5f, (0.5f - 0.425f) / 0.575f},
        {32767, 0.0f, -1.0f},
        {-16384, 0.75f, (0.75f - 0.425f) / 0.575f},
    };
    for (const Case& c : cases) {
        move_throttle(c.axis);
        (void)controls.step(1.0f / 30.0f);
        const float expected = reverse_zone ? c.reversing : c.plain;
        EXPECT_NEAR(controls.throttle_target, expected, 0.01f) << "axis " << c.axis;
    }
    EXPECT_EQ(controls.axis_throttle, 1) << "the axis holds the throttle";

    // Unwired, the mech unit reads no joystick: the axis gives nothing.
    korv3::wire_mech(nullptr);
    EXPECT_EQ(korv3::axis_raw(3), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Input, JoystickThrottle, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return p.param ? std::string("ReverseZone") : std::string("Plain");
                         });

}  // namespace
