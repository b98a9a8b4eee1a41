// The world environment read from a reader block of the text form: fog and
// underwater fog, wind, sun, temperature, weather, fluctuation, the failed
// read, the empty slots, the frame step, the mission's read with its step
// and release, and the terrain kinds.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "draxel/qclass/camera.h"
#include "draxel/qclass/light_sound.h"
#include "draxel/qclass/list.h"
#include "draxel/qclass/node.h"
#include "draxel/qclass/tests/scene_fixture.h"
#include "draxel/qclass/tree.h"
#include "draxel/qclass/world.h"
#include "draxel/qmodel/environment.h"
#include "draxel/qmodel/frame_lights.h"
#include "draxel/qmodel/material.h"
#include "draxel/qmodel/puffer.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/weather.h"
#include "draxel/qvideo/fog.h"
#include "korv3/engine/entities/entity_queries.h"
#include "korv3/engine/mission/mission_world.h"
#include "korv3/engine/world/weather_effects.h"
#include "korv3/engine/world/world_env.h"
#include "korv3/mission/mission.h"
#include "testing/testing.h"

namespace {

using scene_test::reports;

std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
}

struct Weather {
    qmod::WeatherFields fields{};
    std::int32_t particles = 0;
};
Weather g_weather;

std::string f(float v) {
    char t[32];
    std::snprintf(t, sizeof t, "%.4g", static_cast<double>(v));
    return t;
}

void fill_table() {
    qmod::WorldEnv& t = qmod::world_env();
    t = qmod::WorldEnv{};
    t.game_mode = [] { return 0; };
    t.game_variant = [] { return 0; };
    t.sunlight_shown = [] { return 1; };
    t.jet_ceiling = [](float v) { calls().push_back("ceiling " + f(v)); };
    t.wind_velocity = [](const float* v) { calls().push_back("velocity " + f(v[0]) + " " + f(v[1]) + " " + f(v[2])); };
    t.wind_max_speed = [](float v) { calls().push_back("max_speed " + f(v)); };
    t.wind_random_accel = [](float v) { calls().push_back("accel " + f(v)); };
    t.wind_random_angvel = [](float v) { calls().push_back("angvel " + f(v)); };
    t.light_get_orientation = &qcls::light_get_orientation;
    t.light_set_orientation = &qcls::light_set_orientation;
    t.light_set_ambient = &qcls::light_set_ambient;
    t.light_set_diffuse = &qcls::light_set_diffuse;
    t.weather_snow = [](std::int32_t n) -> void* {
        calls().push_back("snow " + std::to_string(n));
        g_weather.particles = n;
        return &g_weather;
    };
    t.weather_rain = [](std::int32_t n) -> void* {
        calls().push_back("rain " + std::to_string(n));
        return &g_weather;
    };
    t.weather_ready = [](void*) { calls().push_back("weather ready"); };
    t.weather_release = [](void*) { calls().push_back("weather release"); };
    t.weather_free = [](void*) { calls().push_back("weather free"); };
    t.weather_step = [](void*, float s) { calls().push_back("weather step " + f(s)); };
    t.fluctuate_enable = [](std::int32_t on) { calls().push_back("fluctuate " + std::to_string(on)); };
    t.fluctuate_period = [](float v) { calls().push_back("period " + f(v)); };
    t.fluctuate_wavelength = [](float v) { calls().push_back("wavelength " + f(v)); };
    t.fluctuate_level = [](float b, float a) { calls().push_back("level " + f(b) + " " + f(a)); };
    t.fluctuate_heading = [](float v) { calls().push_back("heading " + f(v)); };
    t.fog_colour = [](const float* c) { calls().push_back("fog colour " + f(c[0]) + " " + f(c[1]) + " " + f(c[2])); };
}

qrdr::Node* parse(const std::string& text) {
    std::FILE* file = fmemopen(const_cast<char*>(text.data()), text.size(), "r");
    qrdr::Node* node = qrdr::read_text_file(file);
    std::fclose(file);
    return node;
}

class WorldEnvTest : public scene_test::Scene {
protected:
    WorldEnvTest() : Scene(true) {}
    void SetUp() override {
        Scene::SetUp();
        calls().clear();
        g_weather = Weather{};
        fill_table();
        qmod::env_slots_said_reset();
        qvid::fog_state().accelerated = 1;
        world_ = qcls::world_create();
        qmod::world_env().world = world_;
        qmod::env_init(&env_);
    }
    void TearDown() override {
        qmod::env_release(&env_);
        qmod::world_env() = qmod::WorldEnv{};
        qvid::fog_state().accelerated = 0;
        Scene::TearDown();
    }
    void apply(const std::string& text) {
        // Every block a test applies is a seed of the fuzz target that applies any block.
        kv3test::save_seed("fuzz_world_env",
                           std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                               std::to_string(applied_++),
                           text);
        qrdr::Node* entry = parse(text);
        ASSERT_NE(entry, nullptr);
        korv3::world_env_apply(&env_, entry, "world.qrd", "arena");
        qrdr::free_node(entry);
    }
    qmod::Environment env_{};
    qcls::Node* world_ = nullptr;
    int applied_ = 0;
};

TEST_F(WorldEnvTest, AFullBlockReachesTheWorldAndTheTable) {
    apply(R"(arena (
        fog (range (10 200) hwrange (30 400) color (0.5 0.25 0.125) altitude (5 50) state 2)
        underwater (range (1 2) hwrange (3 4) color (9 8 7))
        jet_ceiling 300
        global_wind (max_speed 4 random_accel 0.5 random_angvel 90 velocity (1 2 3))
        ambient_temperature 0
        weather (type SNOW particles 40 color (255 0 0) wind (dir 1.5 vel 3) gravity 9 alpha_gradient (0.25 0.75))
        fluctuate (period 2)
    ))");
    EXPECT_EQ(env_.fog_present, 1);
    EXPECT_EQ(env_.fog_range[0], 30.0f);  // accelerated: hwrange
    EXPECT_EQ(env_.fog_state, 2);
    EXPECT_EQ(env_.underwater_range[1], 4.0f);
    EXPECT_EQ(env_.underwater_altitude[1], 100.0f);  // the default stays
    float n = 0, r = 0;
    qcls::world_get_fog_range(world_, &n, &r);
    EXPECT_EQ(n, 30.0f);
    EXPECT_EQ(r, 400.0f);
    EXPECT_EQ(qmod::world_params().jet_ceiling, 300.0f);
    EXPECT_EQ(qmod::world_params().ambient_temperature, 20.0f);
    EXPECT_FLOAT_EQ(qmod::world_params().ambient_temperature_reciprocal, 0.05f);
    EXPECT_EQ(env_.weather, &g_weather);
    EXPECT_EQ(g_weather.fields.wind[1], 3.0f);
    EXPECT_EQ(g_weather.fields.gravity, 9.0f);
    EXPECT_EQ(g_weather.fields.alpha_gradient[1], 0.75f);
    EXPECT_EQ(g_weather.fields.colour, 0xF800);
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "ceiling 300", "max_speed 4", "accel 0.5", "angvel 1.571", "velocity 1 2 3", "snow 40",
                           "weather ready", "period 2", "wavelength 500", "level 0.7 0.3", "heading 0",
                           "weather step -1", "fluctuate 1"}));
}

TEST_F(WorldEnvTest, WithoutAccelerationRangeStaysAndBothColoursGoToTheGame) {
    qvid::fog_state().accelerated = 0;
    apply("arena (fog (range (10 200) hwrange (30 400) color (0.5 0.25 0.125)) underwater (hwrange (3 4)))");
    EXPECT_EQ(env_.fog_range[0], 10.0f);
    EXPECT_EQ(env_.underwater_range[1], 250.0f);
    ASSERT_GE(calls().size(), 2u);
    EXPECT_EQ(calls()[calls().size() - 2], "fog colour 0.5 0.25 0.125");
    EXPECT_EQ(calls().back(), "fog colour 50 50 80");
}

TEST_F(WorldEnvTest, WithoutFogTheWorldsOwnFogIsCopiedAndHailMakesNoWeather) {
    qcls::world_set_fog_range(world_, 7, 70);
    apply("arena (weather (type HAIL color (1 2 3) gravity 5))");
    EXPECT_EQ(env_.fog_present, 0);
    EXPECT_EQ(env_.fog_range[0], 7.0f);
    EXPECT_EQ(env_.fog_range[1], 70.0f);
    EXPECT_EQ(env_.weather, nullptr);
    EXPECT_EQ(g_weather.fields.gravity, 0.0f);
}

TEST_F(WorldEnvTest, AFailedReadIsReportedAndTheEndStepsStillRun) {
    qvid::fog_state().accelerated = 0;
    korv3::world_env_apply(&env_, nullptr, "missing.qrd", "arena");
    ASSERT_EQ(reports().size(), 1u);
    EXPECT_EQ(reports()[0].message, "Failed to read missing.qrd");
    EXPECT_EQ(reports()[0].line, 1852);
    EXPECT_EQ(reports()[0].kind, 512u);
    EXPECT_EQ(reports()[0].source, "mission");
    EXPECT_EQ(calls().back(), "fog colour 50 50 80");
}

TEST_F(WorldEnvTest, EveryEmptySlotIsSkippedAndNamedOnce) {
    qmod::world_env() = qmod::WorldEnv{};
    qmod::world_env().world = world_;
    qvid::fog_state().accelerated = 0;
    testing::internal::CaptureStdout();
    for (int i = 0; i < 2; ++i) {
        apply(R"(arena (jet_ceiling 3 global_wind (max_speed 4) weather (type RAIN) fluctuate (period 2)))");
        qmod::env_frame(&env_);
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(env_.weather, nullptr);
    for (const char* name : {"jet_ceiling", "wind_max_speed", "weather_rain", "fluctuate_period", "fluctuate_enable",
                             "fog_colour", "viewer_angles"}) {
        const std::string line = std::string("kv3: the world environment's slot ") + name + " is empty; its step is skipped\n";
        const auto at = out.find(line);
        EXPECT_NE(at, std::string::npos) << name;
        EXPECT_EQ(out.find(line, at + 1), std::string::npos) << name;
    }
}

TEST_F(WorldEnvTest, TheFrameStepFollowsTheViewersHeading) {
    qmod::WorldEnv& t = qmod::world_env();
    static float angles[2] = {0.0f, 1.5707964f};
    t.viewer_angles = [](qmod::Environment*) -> const float* { return angles; };
    t.fluctuate_step = [](const float* d) -> double {
        calls().push_back("step " + f(d[0]) + " " + f(d[2]));
        return 0.5;
    };
    t.fluctuate_advance = [](const float* v, double s) {
        calls().push_back("advance " + f(v[0]) + " " + f(v[1]) + " " + f(static_cast<float>(s)));
    };
    qmod::env_frame(&env_);
    EXPECT_TRUE(calls().empty());  // not fluctuating
    env_.fluctuate = 1;
    qmod::env_frame(&env_);
    EXPECT_EQ(calls(), (std::vector<std::string>{"step -1 4.371e-08", "advance 4.371e-08 1 0.5"}));
}

// A reader file of the text form in the temporary folder, removed with it.
class TextFile {
public:
    TextFile(const char* name, const std::string& text)
        : path_(std::filesystem::temp_directory_path() / (std::string(name) + std::to_string(::getpid()))) {
        std::ofstream(path_) << text;
    }
    ~TextFile() { std::filesystem::remove(path_); }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// The mission's world parameters read: the table gets the mission's world and
// camera nodes and the system's own routines, the terrain kinds are
// registered, the block reaches the world, the puffers and the sunlight's
// fluctuation; the mission step advances the fluctuation and the release lets
// it all go.
TEST_F(WorldEnvTest, TheMissionsReadFillsTheTableAndItsStepAndReleaseRunTheEnvironment) {
    qcls::node_set_name(world_, "world1");
    qcls::Node* camera = named(qcls::camera_create(), "camera1");
    const std::vector<std::string> kept_soils = qmod::soil_names();
    qmod::soil_names() = {"rock", "water"};
    korv3::terrain_kinds()[1] = 0;
    const TextFile file("world_env_mission", R"(arena (
        fog (range (10 200) color (0.5 0.25 0.125))
        jet_ceiling 300
        global_wind (max_speed 4)
        fluctuate (period 2)
    ))");
    korv3::WorldParams params;
    korv3::mission_world_params_read(params, file.path().c_str(), "arena");

    qmod::WorldEnv& t = qmod::world_env();
    EXPECT_EQ(t.world, world_);
    EXPECT_EQ(t.camera, camera);
    EXPECT_EQ(korv3::terrain_kinds()[1], 1);  // water
    EXPECT_EQ(t.light_set_ambient, &qcls::light_set_ambient);
    EXPECT_EQ(t.wind_max_speed, &qmod::puffer_wind_max_speed);
    float n = 0, r = 0;
    qcls::world_get_fog_range(world_, &n, &r);
    EXPECT_EQ(n, 10.0f);
    EXPECT_EQ(r, 200.0f);
    // The ceiling started the puffers before the wind was read.
    EXPECT_NE(qmod::puffer_tick_node(), nullptr);
    EXPECT_EQ(qmod::puffer_wind().max_speed, 4.0f);
    EXPECT_EQ(qmod::frame_lights().fluctuate, 1);
    ASSERT_NE(params.data, nullptr);
    EXPECT_EQ(params.effect_on, 1);

    // The game's viewer slots: the step advances the sunlight's pattern.
    static float angles[2] = {0.0f, 1.5707964f};
    t.viewer_angles = [](qmod::Environment*) -> const float* { return angles; };
    t.fluctuate_step = [](const float*) -> double { return 0.5; };
    qmod::frame_lights().phase_z = 0.0f;
    ASSERT_NE(params.step, nullptr);
    params.step(params, 0.1f);
    EXPECT_NE(qmod::frame_lights().phase_z, 0.0f);

    ASSERT_NE(params.release, nullptr);
    params.release(params);
    EXPECT_EQ(params.data, nullptr);
    EXPECT_EQ(params.effect_on, 0);
    EXPECT_EQ(params.step, nullptr);
    EXPECT_EQ(t.world, nullptr);
    EXPECT_EQ(t.camera, nullptr);
    EXPECT_EQ(qmod::frame_lights().fluctuate, 0);
    EXPECT_EQ(qmod::puffer_tick_node(), nullptr);

    // A block the file does not hold is named; the parameters are still set up.
    testing::internal::CaptureStderr();
    korv3::mission_world_params_read(params, file.path().c_str(), "other");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "kv3: no block other in " + file.path() + "\n");
    EXPECT_NE(params.data, nullptr);
    params.release(params);

    qmod::soil_names() = kept_soils;
    korv3::terrain_kinds()[1] = 0;
    qmod::puffer_host() = qmod::PufferHost{};
    qmod::sprite_entry() = nullptr;
}

// The entities' shadows take the running mission's sun from the sunlight its
// environment read found: the light's shine direction (made current from its
// node, switched on or off) and its ambient, diffuse and the direction's
// height share. No environment, a "sunlight" of another class, and a light
// shining upwards give no sun.
TEST_F(WorldEnvTest, TheMissionsSunlightIsTheSunOfTheShadows) {
    qcls::node_set_name(world_, "world1");
    struct Case {
        const char* name;
        bool light;   // "sunlight" is a light (else a camera)
        float pitch;  // degrees, the sun block's first angle
        bool read;    // the mission's world parameters were read
        bool sun;
    };
    for (const Case& c :
         {Case{"falling", true, -45.0f, true, true}, Case{"straight down", true, -90.0f, true, true},
          Case{"no environment", true, -45.0f, false, false}, Case{"not a light", false, -45.0f, true, false},
          Case{"shining upwards", true, 45.0f, true, false}}) {
        SCOPED_TRACE(c.name);
        qcls::Node* sunlight = named(c.light ? qcls::light_create() : qcls::camera_create(), "sunlight");
        ASSERT_NE(sunlight, nullptr);
        const TextFile file("world_env_sun",
                            "arena ( sun (orientation (" + f(c.pitch) + " 30 0) diffuse 0.8 ambient 0.3) )");
        korv3::WorldParams& params = korv3::mission_state().world_params;
        if (c.read) korv3::mission_world_params_read(params, file.path().c_str(), "arena");
        const korv3::ShadowSun* sun = korv3::mission_sun();
        EXPECT_EQ(sun != nullptr, c.sun);
        if (sun != nullptr) {
            const qcls::LightData* l = qcls::light_data(sunlight);
            EXPECT_LT(sun->direction[1], 0.0f);
            for (int i = 0; i < 3; ++i) EXPECT_EQ(sun->direction[i], l->shine[i]) << i;
            const float length = std::hypot(sun->direction[0], sun->direction[1], sun->direction[2]);
            EXPECT_NEAR(length, 1.0f, 1e-5f);
            EXPECT_NEAR(sun->direction[1], -std::sin(-c.pitch * 3.14159265f / 180.0f), 1e-5f);
            EXPECT_EQ(sun->factors[0], 0.3f);
            EXPECT_EQ(sun->factors[1], 0.8f);
            EXPECT_EQ(sun->factors[2], sun->direction[1]);
        }
        if (params.release != nullptr) params.release(params);
        EXPECT_EQ(korv3::mission_sun(), nullptr) << "the release takes the sun away";
        (void)qcls::node_delete(sunlight);
    }
    qmod::puffer_host() = qmod::PufferHost{};
    qmod::sprite_entry() = nullptr;
}

// Each terrain kind's soil gets the kind in the table, found by its name
// (any case); entry 0 is always 0, a soil past entry 63 is left out, and a
// soil that names no terrain kind keeps its entry.
TEST(TerrainKinds, EachKindsSoilGetsTheKindAndOtherEntriesKeepTheirs) {
    std::vector<std::string> soils = {"rock", "Grass", "water", "LAVA", "custom"};
    while (soils.size() < 63) soils.push_back("filler" + std::to_string(soils.size()));
    soils.push_back("mech");  // entry 63, the last one
    soils.push_back("silt");  // entry 64, past the table
    const std::vector<std::string> kept = qmod::soil_names();
    qmod::soil_names() = soils;
    std::int32_t* table = korv3::terrain_kinds();
    for (std::int32_t i = 0; i < korv3::kTerrainKindSlots; ++i) table[i] = 99;

    korv3::terrain_kinds_register();

    struct Case {
        std::int32_t entry;
        std::int32_t kind;
    };
    const Case cases[] = {
        {0, 0},    // "rock": entry 0 is 0 whatever soil it holds
        {1, 2},    // "Grass": grass
        {2, 1},    // "water"
        {3, 8},    // "LAVA": lava
        {4, 99},   // "custom" names no kind: kept
        {40, 99},  // a filler: kept
        {63, 7},   // "mech", the last entry
    };
    for (const Case& c : cases) EXPECT_EQ(table[c.entry], c.kind) << "entry " << c.entry;

    // A soil list without the kinds' names changes nothing but entry 0.
    qmod::soil_names() = {"rock", "sand"};
    table[0] = 5;
    table[1] = 6;
    korv3::terrain_kinds_register();
    EXPECT_EQ(table[0], 0);
    EXPECT_EQ(table[1], 6);

    qmod::soil_names() = kept;
    for (std::int32_t i = 0; i < korv3::kTerrainKindSlots; ++i) table[i] = 0;
}

}  // namespace

// With the game's own entries, a weather block makes a snow effect with the
// block's values, registers it for the weather step, and gives it the camera
// on the next step; the environment's release unregisters and destroys it.
TEST_F(WorldEnvTest, TheGamesEntriesRegisterTheBlocksWeatherAndTheReleaseDestroysIt) {
    korv3::fill_world_env_game(nullptr);
    qcls::Node* camera = qcls::camera_create();
    qmod::world_env().camera = camera;
    apply("arena (weather (type SNOW particles 12 color (255 0 0) wind (dir 1.5 vel 3) gravity 9 "
          "alpha_gradient (0.25 0.75)))");
    ASSERT_EQ(korv3::weather_effects().size(), 1u);
    korv3::WeatherEffect* effect = korv3::weather_effects().front();
    EXPECT_EQ(korv3::weather_fields_of(effect), env_.weather);
    ASSERT_NE(dynamic_cast<qtwod::Snow*>(effect->overlay), nullptr);
    EXPECT_EQ(effect->overlay->count, 12);
    EXPECT_EQ(effect->overlay->colour, 0xF800) << "the values went in at the registration";
    EXPECT_FLOAT_EQ(effect->overlay->wind_strength, 3.0f);
    EXPECT_FLOAT_EQ(effect->overlay->size_start, 0.75f);
    EXPECT_EQ(effect->values.node, camera) << "the camera is set after the registration";
    EXPECT_EQ(effect->overlay->camera, nullptr);
    EXPECT_EQ(effect->overlay->flags & qtwod::kHidden, 0u) << "shown at the end of the read";
    korv3::weather_effects_step(0.0f);
    EXPECT_EQ(effect->overlay->camera, camera);
    qmod::env_release(&env_);
    EXPECT_TRUE(korv3::weather_effects().empty());
    EXPECT_EQ(env_.weather, nullptr);
    qmod::world_env().camera = nullptr;
    (void)qcls::node_release(camera);
}
