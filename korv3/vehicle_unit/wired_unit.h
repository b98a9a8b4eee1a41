#pragma once
// The vehicle unit's hook objects that install_vehicle_hooks makes current.
// Each reports an old routine through host entry 1 of the unit's copy of the
// engine link and carries out the operations it overrides; the rest keep the
// default body of their interface.
//
// Main thread only.

#include <cstdint>
#include <cstdio>

#include "korv3/ai/brain_hooks.h"
#include "korv3/ai/waynet.h"
#include "korv3/fieldbase/field_base.h"
#include "korv3/stealth/stealth.h"
#include "korv3/veh_basic/veh_basic.h"
#include "korv3/vehicle_unit/vehicle_unit.h"
#include "upgrades/editor/editor_hooks.h"

namespace korv3 {

class WiredVehicles : public VehBasicHooks {
public:
    explicit WiredVehicles(std::FILE* out = stdout) : out_(out) {}

    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    std::int32_t note_new_object(void* object, std::int32_t type) override;
    void prepare_type(const char* type, const char* node_name) override;
    // A field base's death and hits go to the field-base code.
    void destroy_vehicle(BasicVehicle* vehicle, std::int32_t a, std::int32_t b) override;
    std::int32_t take_hit(BasicVehicle* vehicle, WeaponDefinition* weapon, std::int32_t zone,
                          float damage) override;
    // Gives the vehicle its node and moves the tree's owner marks to it.
    void attach_node(BasicVehicle* vehicle, qcls::Node* node) override;
    void store_node(BasicVehicle* vehicle, qcls::Node* node) override;
    void register_vehicle(BasicVehicle* vehicle) override;
    void unregister_vehicle(BasicVehicle* vehicle) override;
    void death_notice(BasicVehicle* vehicle) override;
    // The bump another module noted against the vehicle goes with it.
    void release_bump_report(void* contact) override;
    void set_position(BasicVehicle* vehicle, const float* point) override;
    void resync_vehicle(BasicVehicle* vehicle) override;
    void credit_kill(void* owner, BasicVehicle* vehicle) override;

    // ---- The scene, effects, weapons and hits (wired_vehicles.cpp).
    qcls::Node* find_named(const char* name) override;
    qcls::Node* copy_tree(qcls::Node* node) override;
    void name_node(qcls::Node* node, const char* name) override;
    bool add_to_world(qcls::Node* node) override;
    void remove_from_world(qcls::Node* node) override;
    void delete_tree(qcls::Node* node) override;
    void remove_hit_callbacks(qcls::Node* node) override;
    void give_camera_mode(BasicVehicle* vehicle, CameraMode* mode) override;
    void stop_effect(qeff::AnimEntry* effect) override;
    void free_weapon_list(void* list) override;
    // The vehicle's weapon set takes the controls' fire state (the one before
    // kept as held) and steps its weapons by the frame time.
    void weapon_state(void* list, std::int32_t state, float time) override;
    void test_points(const float* points, std::int32_t count, float length, void* results) override;
    // The surfaces of the mission's world under a point, with their zones.
    std::int32_t locate_point(float x, float y, float z, LocateResults* results) override;
    // What the world's surfaces and objects put across each segment of a sweep.
    void test_point_list(const void* points, std::int32_t count, void* results) override;
    // The active camera's zone list; null without a camera.
    const std::uint8_t* camera_zones() override;
    std::uint32_t load_icon(const char* name) override;
    void free_icon(std::uint32_t icon) override;
    void* shot_attacker() override;
    void report_health(float fraction) override;
    void report_destroyed() override;
    void* attacker_entity(void* attacker) override;
    void anim_start(qeff::AnimEntry* anim, qcls::Node* node, std::int32_t value) override;
    void weapon_list_teardown(void* list) override;
    const float* node_matrix(qcls::Node* node) override;
    void set_tint(qcls::Node* node, float strength) override;
    void set_tint_on(qcls::Node* node, std::int32_t on) override;
    void anim_play(qeff::AnimEntry* anim, qcls::Node* node) override;
    float game_clock() override;
    std::int32_t camera_mode_id() override;
    float texture_scroll(void* model, float speed_a, float speed_b) override;
    void* node_entity(qcls::Node* node) override;

private:
    std::FILE* out_;
};

namespace ai {
class AivRecord;
}

class WiredStealth : public StealthHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    void register_object(std::int32_t type, void* object) override;
    qrdr::Node* load_reader_file(const char* name) override;
    const qrdr::Node* find_value(const qrdr::Node* node, const char* key) override;
    void free_reader_file(qrdr::Node* node) override;
    // The stealth vehicle's aiv record lives only from slot 9 to slot 11 of
    // one placement; the object's destructor does not free it.
    void* new_mission_vehicle() override;
    bool mission_vehicle_lookup(void* record, const char* name, float* position, float* heading) override;
    void free_mission_vehicle(void* record) override;
    // A new object3d node.
    qcls::Node* create_node() override;
    // The developer overlay's lines of kind 0.
    void overlay_texts() override;
    // The mouse pick: the reticle's screen point turned into a segment from
    // the active camera's near plane to its far plane; the first world hit,
    // or the far end when nothing is hit, becomes the overlay's aim point.
    void reticle_ray(Reticle* image) override;
    const ai::AivRecord* record() const { return record_; }

private:
    ai::AivRecord* record_ = nullptr;
};

class WiredEditor : public EditorHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    // Puts the stealth vehicle on the ground at the point, heading 0.
    void teleport(const float* point) override;
    // The camera operations act on the active camera control's camera and
    // give their empty values without a control, a camera or view data.
    void free_camera() override;
    void follow_player() override;
    void camera_prepare() override;
    void screen_size(std::int32_t* width, std::int32_t* height) override;
    void camera_clip(float* near_clip, float* far_clip) override;
    void set_camera_clip(float near_clip, float far_clip) override;
    float* camera_position() override;
    float camera_pitch() override;
    bool view_pick(float* point) override;
    bool segment_blocked(const float* a, const float* b) override;
    qcls::Node* camera_world() override;
};

class WiredVehicleEditor : public VehicleEditorHooks {
public:
    // The sensed entities in order that are registered vehicles with AI
    // controls and a node, named by their node.
    // Mechs are named "player" (the player's) or by their first named
    // registration; unnamed mechs are left out.
    std::vector<EditableEntity> editable_entities() override;
    // The address of the entity's brain's parameters; null without a brain.
    void* brain_member(void* entity) override;
    // A mech's entity masks, a registered vehicle's own three masks.
    void set_teams(void* entity, std::uint32_t own, std::uint32_t friends, std::uint32_t foes) override;
    // The player's vehicle's friends and foes masks; 0 without one.
    std::uint32_t player_friends() override;
    std::uint32_t player_foes() override;
    bool has_player() override;
    void* app_call(std::int32_t index, std::int32_t value) override;
    // A mech's chassis' loadout list; null otherwise.
    void* loadout_list(void* entity) override;
    // Places the entity; its brain leaves the net first and is bound to it again.
    void move_entity(void* entity, void* net, const float* point, float heading) override;
};

class WiredFieldBases : public FieldBaseHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    void note_object(std::int32_t old_size, void* object) override;
    std::int32_t engine_mode() override;
    // Nothing: the reader finds the animations through its mounts, so there
    // is no folder to push or pop.
    void animations_folder(const char* /*folder*/, bool /*first*/) override {}
    // The campaign's field-base count; 3 outside a campaign.
    std::int32_t campaign_base_count() override;
    // The "mobilehq" motion drives the arms and covers: loaded from the
    // motions (reported when it is not there), its objects by name, sampled
    // at a time of 0 (closed) to 1 (open).
    MobileHqScript* mobilehq_new() override;
    void mobilehq_free(MobileHqScript* script) override;
    void* script_animation(MobileHqScript* script, const char* name) override;
    void script_sample_position(void* animation, float t, float* out) override;
    void script_sample_rotation(void* animation, float t, float* out) override;
    void end_guidance() override;
    // A registered vehicle's world position; anything else the report.
    bool position_of(void* entity, float* out) override;
    // A mech is repaired; anything else reports and is left alone.
    void repair(void* entity, float dt) override;
    // The current point of the field base's waynet; null without it.
    void* guidance_point() override;
    // A waypoint's name when its name flag is set; else null.
    const char* point_name(void* point) override;
    // A registered vehicle's own team mask; anything else the report.
    std::int32_t team_mask_of(void* entity) override;
    // The radio cue at volume 1.0, held to its minimum delay.
    void play_radio(void* sound) override;
    // A vehicle with AI controls hands the attacker to its brain; anything
    // else the report.
    void ai_attacked(BasicVehicle* vehicle, void* attacker, std::int32_t part, float amount,
                     void* entity) override;
    float clock_seconds() override;
    std::int32_t frame_count() override;
    // A mech's shut-down state; false for anything else.
    bool is_shut_down(void* entity) override;
    // The position of a net node with one; false and zeros otherwise.
    bool point_position(void* point, float* out) override;
    // The active camera control's target and mode; without a control: null,
    // -1 and nothing.
    void* camera_target() override;
    std::int32_t camera_mode() override;
    void set_camera_mode(std::int32_t mode) override;
    // A mech is moved to the point; anything else the report.
    void place_at(void* entity, const float* position) override;
    // The effect on the node with no direction; null for no effect.
    void* start_effect(qeff::AnimEntry* effect, qcls::Node* node) override;
    // The multiplayer game's flag through the engine's query; without the
    // query the report.
    bool station_ready() override;
    // The player's vehicle.
    void* station_player() override;
    // The current campaign game; null outside a campaign.
    void* campaign_game() override;
    // The current campaign game loses a base; any other game the report.
    void field_cut(void* game) override;

    // The friends mask of the player's vehicle; 0 without one.
    std::int32_t player_friend_mask() override;
    // The options' damage factor for friendly hits, the one the mechs use.
    float friendly_damage_factor() override;
};

// Its reports go nowhere, as the old interface's did.
class WiredFieldCut : public FieldCutHooks {
public:
    // The game text of the id with the argument, on the HUD's message panel
    // for that many seconds; nothing without the panel.
    void show_message(float seconds, std::int32_t text_id, const char* text) override;
};

// The brain hooks' field-base questions, answered by the field-base queries;
// every other slot keeps its body, and its reports go to the engine.
class WiredBrainHooks : public ai::BrainHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    // A brain's message on the HUD's message panel for 4 s; nothing without the panel.
    void show_message(const char* text) override;
    std::int32_t field_bases_up() override;
    bool has_field_base_net() override;
    // The current point of the field base's waynet; without one the point is
    // zeroed and the answer false.
    bool field_base_position(float* point) override;
    bool field_bases_called() override;
    bool field_base_docked() override;

    // The handle resolution and the old-global slots (wired_brain.cpp). A
    // handle stands, in this order, for the squad menu's command target
    // marker while it is the menu's order target, a target record of the
    // mission's target list, a registered vehicle, or any other object (as
    // a rule a mech); 0 or an unknown handle for nothing.
    void object_created(std::int32_t size, void* object) override;
    // A freed object (a vehicle net that went with its record) leaves no
    // handle naming its memory.
    void object_freed(void* object) override;
    ai::EntityHandle handle_for(void* object) override;
    // The lance order reports go to the log.
    void lance_order(ai::Brain* brain, std::int32_t order, void* target, std::int32_t taken) override;
    void lance_order_unheard(std::int32_t order, const char* text) override;
    // The sensing record of a handle: a target record's own, a vehicle's or
    // a mech's leading block; null for 0 and for anything else (the
    // squad menu's marker keeps no such record here).
    ai::AiTarget* target_of(ai::EntityHandle h) override;
    // The alive flag of what the handle names (a shown marker lives); a null
    // object is not alive.
    bool is_alive(ai::EntityHandle h) override;
    float mission_time() override;
    float health(ai::EntityHandle h) override;
    void position(ai::EntityHandle h, float* point) override;
    // A registered vehicle runs no motion script: false and 0.0; a mech
    // answers whether it is off the ground and its jump fuel. Only a mech
    // predicts where its target will be.
    bool motion_state(ai::EntityHandle h) override;
    float motion_value(ai::EntityHandle h) override;
    bool predict_position(ai::EntityHandle h, ai::EntityHandle target, float* point) override;
    // The entity's place (through slot 27) toward the goal, held to the
    // mission's inside/outside area.
    bool limit_path(ai::EntityHandle h, const float* goal, float* point) override;
    std::int32_t game_mode() override;
    ai::EntityHandle player_vehicle_handle() override;
    void count_old_event() override;
    std::int32_t line_of_sight(const float* from, const float* to, std::int32_t value,
                               std::uint8_t* flag) override;
    bool player_friend_mask(std::uint32_t* mask) override;
    // Where a mech faces (its heading's x and z, which the AI's states
    // steer by); 0 for anything else.
    void ground_position(ai::EntityHandle h, float* x, float* z) override;
    float speed_for_throttle(ai::EntityHandle h, float x) override;
    double throttle_for_speed(ai::EntityHandle h, float x) override;
    float speed_fraction(ai::EntityHandle h, float x) override;
    void describe(ai::EntityHandle h, ai::EntityDescription* description) override;
    ai::EntityHandle mech_handle(ai::EntityHandle h) override;
    void player_turns_hostile(std::int32_t a, std::int32_t b, std::int32_t c) override;
    void aim_attacker_at(ai::EntityHandle attacker, ai::EntityHandle target) override;
    bool field_base_take_mech(ai::EntityHandle h) override;
    void set_shut_down(ai::EntityHandle h, std::int32_t on) override;
    bool is_shut_down(ai::EntityHandle h) override;
    float heat(ai::EntityHandle h) override;
    ai::EntityHandle node_handle(ai::EntityHandle h) override;
    ai::EntityHandle target_node_handle(ai::EntityHandle h) override;
    bool node_intersects(ai::EntityHandle node) override;
    void set_node_intersects(ai::EntityHandle node, std::uint8_t on) override;
    bool is_field_base(ai::EntityHandle h) override;
    float current_speed(ai::EntityHandle h) override;
    // Why the field bases cannot serve the entity now, or null when they can.
    const char* field_base_refusal(ai::EntityHandle h) override;
    // Whether the way between the two points is clear of walls (the same
    // test as the segment's, answered the other way round); false without a
    // world.
    bool point_is_clear(const float* point, const float* extra) override;
    // The entity nearest the stalled vehicle that could stand on its point:
    // the nearest other entity the sensors know; 0 when there is none.
    ai::EntityHandle field_base_blocker(ai::EntityHandle vehicle, const char* name, const float* position) override;
    // True when a wall of the mission's world stands on the segment (steep
    // faces only: the ground under it and the vehicles on it do not block).
    bool segment_blocked(const float* from, const float* to) override;

    // The fire plans' slots (wired_brain.cpp): a mech's weapon set and its
    // weapons by handle, its torso's aim, its motion and its centroid. A
    // weapon-set or weapon handle counts only while a mech of the sensors'
    // entity list holds that set or weapon.
    void node_position(ai::EntityHandle node, float* point) override;
    float option_value_a() override;
    float option_value_b() override;
    bool ammo_level(ai::EntityHandle h, float* level) override;
    ai::EntityHandle weapon_set_handle(ai::EntityHandle h) override;
    ai::EntityHandle selected_weapon_handle(ai::EntityHandle h) override;
    void clear_aim_point(ai::EntityHandle h) override;
    void set_aim_point(ai::EntityHandle h, const float* point) override;
    void fire_for(ai::EntityHandle h, float seconds) override;
    bool weapon_ready(ai::EntityHandle h) override;
    float weapon_value(ai::EntityHandle h) override;
    std::int32_t weapon_call5(ai::EntityHandle h, std::int32_t a, std::int32_t b) override;
    void weapon_reload(ai::EntityHandle h) override;
    void center_torso(ai::EntityHandle h) override;
    bool can_aim_at(ai::EntityHandle h, const float* point) override;
    bool aimed_within(ai::EntityHandle h, float limit) override;
    std::int32_t fire_solution(ai::EntityHandle h, const void* record) override;
    void reset_centroid(ai::EntityHandle h) override;
    void mount_position(ai::EntityHandle h, float* point) override;
    ai::EntityHandle mount_element_handle(ai::EntityHandle h) override;
    float definition_float(ai::EntityHandle h) override;
    std::int32_t definition_word(ai::EntityHandle h) override;
    void centroid_position(ai::EntityHandle h, float* point) override;
    void velocity(ai::EntityHandle h, float* point) override;
    void orientation(ai::EntityHandle h, float* matrix) override;
    bool clamp_aim(ai::EntityHandle h, const float* direction, float* out) override;
    void aim_toward(ai::EntityHandle h, const float* point, std::int32_t word) override;
    float push_y(ai::EntityHandle h) override;
    float push_z(ai::EntityHandle h) override;
    void set_push(ai::EntityHandle h, float x, float y, float z) override;
    bool has_damage_marks(ai::EntityHandle h) override;
    float world_value() override;
    // The sensed entity of a contact: a mech or a registered vehicle in the
    // sensors' entity list; a target record, the marker or a mission entity
    // is a valid target as it is.
    ai::EntityHandle sensed_handle(const ai::Contact* reference) override;
    ai::EntityHandle valid_target_handle(const ai::Contact* reference) override;
    float range_squared(ai::EntityHandle h) override;
    void play_sound_at(qsnd::Playable* sound, const float* point, float volume) override;
    void place(ai::EntityHandle h, const float* point, float heading) override;
    void* owner_object(void* object) override;
    void brain_detached(void* object) override;
};

class WiredWaynets : public WaynetHooks {
public:
    std::int64_t unported(const char* name, qgame::UnportedArgs args) override;
    Waynet* current_waynet() override;
    void set_current_waynet(Waynet* waynet) override;
    // A registered vehicle's world position; anything else the report.
    bool position_of(void* entity, float* out) override;
    void* find_template(const char* name) override;
    // Whether the node has children.
    bool in_world(void* object) override;
    // Adds the node under the world's node; nothing without a world.
    void add_to_world(void* object) override;
    void set_active(void* object, bool on) override;
    void set_position(void* object, float x, float y, float z) override;
    void* find_sound(const char* name) override;
    // Plays the sound without a position at volume 1.0.
    void play_sound(void* sound) override;
    // The entity itself when it is a mech; else null.
    void* mech_of(void* entity) override;
    // The HUD's pictures through the 2D host: the radar's nav-point icons
    // (pictures, as the radar places its icons) and the arrows.
    void* new_icon(const char* name) override;
    void delete_object(void* object) override;
    void* load_picture(const char* name) override;
    void free_picture(void* picture) override;
    // The shared arrow image, one per program, drawn in the HUD's 2D layer.
    void marker_image_update() override;
    void marker_image_use(void* picture) override;
    void marker_image_size(std::int32_t* width, std::int32_t* height) override;
    void marker_image_move(std::int32_t x, std::int32_t y) override;
    void marker_image_show() override;
    bool marker_image_hidden() override;
    void marker_image_draw() override;
    // The 2D host's screen, and the HUD's projection of a world point onto it.
    std::int32_t screen_width() override;
    std::int32_t screen_height() override;
    std::int32_t project(const float* world, float* screen) override;
};

}  // namespace korv3
