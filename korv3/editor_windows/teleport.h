#pragma once
// The editor's Teleport window: it moves the player's vehicle to a place of
// the mission's place list, or to a position and heading typed in, and keeps
// the mission's named places in location.qrd of the campaign copy that the
// editor writes into. The place list is "Current Location", the nav points
// of the running waynet and the places of location.qrd, in that order.
//
// The game is reached only through TeleportHooks; the window installs its
// own the first time it opens. Main thread only.

#include <cstdint>
#include <string>
#include <vector>

#include "korv3/editor_windows/editor_files.h"
#include "upgrades/editor/editor_form.h"
#include "upgrades/editor/field_exchange.h"

namespace qrdr {
struct Node;
}

namespace korv3 {

class TeleportHooks {
public:
    virtual ~TeleportHooks() = default;
    virtual bool current_position(float out[3]);
    // The heading in radians.
    virtual void move_to(float x, float y, float z, float heading);
    virtual std::vector<TeleportPlace> nav_points();
    // Kind 4 asks Yes (6) or No; kind 48 warns (1). Ids index the text table.
    virtual std::int32_t message_box(std::int32_t kind, std::int32_t caption_id, std::int32_t text_id,
                                     const std::string& argument);
};

TeleportHooks* teleport_hooks();
// Null puts the default object back.
void set_teleport_hooks(TeleportHooks* hooks);
bool teleport_hooks_are_default();
// The player's position through the hooks, the editor's own installed first
// when none are; false without a player.
bool editor_player_point(float out[3]);

// The place list as the window opens: the position, the hooks' nav points and
// the places of a location.qrd tree (none: no file).
std::vector<TeleportPlace> teleport_places(const float position[3], const qrdr::Node* tree);

// The values behind the window's fields.
struct TeleportForm {
    static constexpr std::int32_t kPlaceField = 1073;
    static constexpr std::int32_t kXField = 1009;
    static constexpr std::int32_t kYField = 1010;
    static constexpr std::int32_t kZField = 1011;
    static constexpr std::int32_t kYawField = 1012;

    void reset(std::vector<TeleportPlace>* list, const float position[3], float heading);
    void fill();
    // 0 loads the values into the texts, 1 checks the texts and stores them.
    bool exchange(int direction);
    void pick();
    void add_place();
    void ask_delete();
    void delete_picked();
    bool result(float position[3], float* heading, std::int32_t* changed_out);

    FieldMap fields;
    std::vector<TeleportPlace>* places = nullptr;
    std::int32_t changed = 0;
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float yaw = 0.0f;
};

struct TeleportState {
    std::vector<TeleportPlace> places;
    TeleportForm form;
    std::string location_folder;
    EditorForm window;
    EditorForm confirm;
    std::string status;
};
TeleportState& teleport_state();

// The " TELEPORT" row of the editor's menu.
void open_teleport();
// The window's OK; also the continuation of the save prompt.
void teleport_ok();
// Sets the status text and the window's last row.
void teleport_status(const std::string& text);

}  // namespace korv3
