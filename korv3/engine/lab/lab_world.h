#pragma once
// The engine's lab/ folder: the facade's slots for the mech lab. It includes base/;
// its slots call the briefing's and the menus' slots of flow/.
//
// The mech lab's little scene: the chosen mech turning in a small 3D view
// beside the lab's lists. The facade builds and owns the lab world while the
// lab is open; the lab screen names mechs by emulated old records of the byte
// store, one per mech index, with the mech index at +8 and the current motion
// number at +16.

#include <cstdint>
#include <map>
#include <vector>

#include "draxel/qvideo/fog.h"

namespace qcls {
struct Node;
}

namespace korv3 {

struct SkinInstance;

// Where the lab record keeps its mech index and its motion number.
inline constexpr std::uint32_t kLabRecordSize = 20;
inline constexpr std::uint32_t kLabRecordIndex = 8;
inline constexpr std::uint32_t kLabRecordMotion = 16;
// The gap in the mech table: no lab record is made for it.
inline constexpr std::int32_t kLabSkippedMech = 19;
// The lab camera's field of view, horizontal by vertical, in radians.
inline constexpr float kLabFovH = 1.2915436f;
inline constexpr float kLabFovV = 1.3089969f;

// One mech of the lab world: its scene node (null until first shown), its
// motion object, its current motion number and the skin shown on it (null
// until one is chosen).
struct LabMech {
    qcls::Node* node = nullptr;
    void* motion = nullptr;
    std::int32_t motion_number = -1;
    SkinInstance* skin = nullptr;
};

struct LabWorld {
    qcls::Node* world = nullptr;   // "labworld"
    qcls::Node* window = nullptr;  // "labwindow"
    qcls::Node* camera = nullptr;  // "labcam"
    // The hardware 3D switch when the lab opened.
    std::uint32_t hardware = 0;
    // Keyed by the lab record's old address.
    std::map<std::uint32_t, LabMech> mechs;
};

// The lab screen's state, as the game states keep it for the lab screen.
struct LabViewState {
    std::vector<std::uint32_t> records;
    std::uint32_t current = 0;
    std::uint32_t highlighted = 0;
    std::int32_t saved_display = 0;
    // The drawing module's second control word when the lab opened.
    std::int32_t saved_draw_word = 0;
    // The fog the mission's world set when the lab opened: the lab's own world
    // sets the fog as it draws, and the mission's world sets it only when it
    // changes, so its fog comes back when the lab closes.
    qvid::FogParams saved_fog{};
    std::uint32_t hardware = 0;
    bool loaded_world = false;
    bool open = false;
    float camera_position[3] = {0.0f, 0.0f, 0.0f};
    float camera_target[3] = {0.0f, 0.0f, 0.0f};
    // The turn values the lab screen steps: (0, 5), -11, (0.02, pi), 0 when opened.
    float turn_range[2] = {0.0f, 0.0f};
    float turn_offset = 0.0f;
    float turn_speed[2] = {0.0f, 0.0f};
    float turn_angle = 0.0f;
};
LabViewState& lab_view_state();

// What the lab needs of the mission loader, the mech models and motions and
// the model renderer; the facade holds one once those modules provide it.
class LabScene {
public:
    virtual ~LabScene() = default;
    // Loads the lab's world when the scene has no nodes at all.
    virtual void load_lab_world() = 0;
    // A copy of the mech's model tree; null when the mech has no model.
    virtual qcls::Node* copy_mech_model(std::int32_t mech_index) = 0;
    // How many motions the mech's motion set holds; -1 without a motion set.
    virtual std::int32_t motion_count(std::int32_t mech_index) = 0;
    virtual void* make_motion(std::int32_t mech_index, qcls::Node* node, std::int32_t motion) = 0;
    // The node moves from the old motion object to the new one.
    virtual void switch_motion(qcls::Node* node, void* old_motion, void* new_motion) = 0;
    virtual void delete_motion(void* motion) = 0;
    // Lets the motion set finish its load.
    virtual void finish_motions(std::int32_t mech_index) = 0;
    // One lab frame of the motion played on the node (nothing by default).
    virtual void play_motion(qcls::Node* /*node*/, void* /*motion*/, float /*seconds*/) {}
    // Draws the lab world through its camera into its window: by default
    // the current lab record's mech through the camera's single-subtree pass.
    virtual void draw(const LabWorld& lab);
};

// The world the lab loads when the scene holds no nodes ("lab").
inline constexpr int kLabWorldIndex = 6;

// The lab's motions of a chassis, in the order the lab numbers them: those of
// its gaits <key>_<gait> that the motion archive holds.
inline constexpr const char* kLabGaits[] = {"walk", "trot", "run", "limp", "stand", "step"};
// How long one lab frame lasts in the motion's time.
inline constexpr float kLabFrameSeconds = 1.0f / 30.0f;

// The facade's own lab scene: the lab's world through the mission loader,
// the mechs' model trees from the mech library and their gaits from the
// motion archive. A motion plays on the model in place: each frame poses its
// hip and torso as the motion gives them and bends each leg (thigh and calf
// in the leg's own plane) so that its foot reaches the motion's foot.
class LibraryLabScene final : public LabScene {
public:
    ~LibraryLabScene() override;
    void load_lab_world() override;
    qcls::Node* copy_mech_model(std::int32_t mech_index) override;
    // -1 without the archive or any gait of the chassis.
    std::int32_t motion_count(std::int32_t mech_index) override;
    void* make_motion(std::int32_t mech_index, qcls::Node* node, std::int32_t motion) override;
    void switch_motion(qcls::Node* node, void* old_motion, void* new_motion) override;
    void delete_motion(void* motion) override;
    void finish_motions(std::int32_t) override {}
    void play_motion(qcls::Node* node, void* motion, float seconds) override;

private:
    // The gaits each chassis has, found on first asking.
    const std::vector<const char*>& gaits_of(std::int32_t mech_index);
    std::map<std::int32_t, std::vector<const char*>> gaits_;
};

// The lab's pose of a mech model at a motion's current time (the hip, the
// torso and the legs as above); nothing for a node without those parts.
class MechAnim;
void pose_lab_model(qcls::Node* node, MechAnim& motion);

// The lab view's corners in the render rectangle: the old 640 x 480 layout's
// (210, 52)-(430, 288), or with wide menus on a display wider than 640 those
// corners moved by half the extra width and scaled to the render size, in
// integer arithmetic.
struct LabViewRect {
    std::int32_t x1 = 210;
    std::int32_t y1 = 52;
    std::int32_t x2 = 430;
    std::int32_t y2 = 288;
};
LabViewRect lab_view_rect(bool wide_menus, std::int32_t display_width, std::int32_t display_height,
                          std::int32_t render_width, std::int32_t render_height);

}  // namespace korv3
