// The action chain's key injector: the old key codes reach SDL's event queue
// as the keyboard's own events, on the scancode that stands for the code.

#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <vector>

#include "sdlfe/drivers/action_chain/action_chain.h"
#include "sdlfe/input/keycodes.h"

namespace {

class ActionKeys : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(SDL_Init(SDL_INIT_EVENTS)) << SDL_GetError();
        SDL_FlushEvents(SDL_EVENT_FIRST, SDL_EVENT_LAST);
    }
    void TearDown() override { SDL_Quit(); }

    std::vector<SDL_KeyboardEvent> keys() {
        std::vector<SDL_KeyboardEvent> out;
        SDL_Event event;
        while (SDL_PollEvent(&event))
            if (event.type == SDL_EVENT_KEY_DOWN || event.type == SDL_EVENT_KEY_UP) out.push_back(event.key);
        return out;
    }
};

TEST_F(ActionKeys, AnOldKeyCodeIsPushedAsItsScancodesEvent) {
    // 0x1e is A, 0x38 left Alt, 0x9c (0x1c + 0x80) the keypad's Enter.
    for (const std::int32_t code : {0x1e, 0x38, 0x9c}) {
        sdlfe::push_old_key(code, true);
        sdlfe::push_old_key(code, false);
        const std::vector<SDL_KeyboardEvent> got = keys();
        ASSERT_EQ(got.size(), 2u) << code;
        EXPECT_EQ(got[0].type, SDL_EVENT_KEY_DOWN);
        EXPECT_TRUE(got[0].down);
        EXPECT_EQ(got[1].type, SDL_EVENT_KEY_UP);
        EXPECT_FALSE(got[1].down);
        for (const SDL_KeyboardEvent& k : got) {
            EXPECT_EQ(sdlfe::scancode_to_key(static_cast<int>(k.scancode)), code);
            EXPECT_EQ(static_cast<int>(k.scancode), sdlfe::key_scancode(code));
            EXPECT_EQ(k.key, 0u);
            EXPECT_EQ(k.mod, 0u);
        }
    }
    EXPECT_EQ(sdlfe::key_scancode(0x1e), static_cast<int>(SDL_SCANCODE_A));
}

TEST_F(ActionKeys, ACodeNoScancodeStandsForIsDropped) {
    std::int32_t unmapped = 0;
    for (std::int32_t code = 1; code <= 255 && unmapped == 0; ++code)
        if (sdlfe::key_scancode(code) == 0) unmapped = code;
    ASSERT_NE(unmapped, 0);
    for (const std::int32_t code : {0, -3, 256, unmapped}) sdlfe::push_old_key(code, true);
    EXPECT_TRUE(keys().empty());
}

}  // namespace
