#pragma once
// The weapon-groups page of the mech lab: two file lists of the current mech's
// weapons. The ungrouped list holds the weapons in no group; the grouped list
// holds a header for each of the five groups, each followed by the weapons of
// that group. Choosing a weapon moves it: from the ungrouped list into the
// group highlighted in the grouped list, from the grouped list out of its
// group. Every weapon row stands on a tag that names the body location of the
// weapon.
//
// Main thread only.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "draxel/qtwod/text.h"
#include "korv3/app/file_list.h"
#include "korv3/hud/hud_panels.h"

namespace korv3 {

// What the weapon lists need of the lab beyond the facade's item names: the
// current mech's configuration and the weapon groups of its weapons.
class LabWeaponGroups {
public:
    virtual ~LabWeaponGroups() = default;
    // The current mech's configuration (0 when it has none).
    virtual std::uint32_t current_config() = 0;
    // The group 0..4 of a weapon item, -1 for none.
    virtual std::int32_t weapon_group(std::uint32_t item) = 0;
    virtual void set_weapon_group(std::uint32_t item, std::int32_t group) = 0;
    // The name of the body location the item is placed in on the current mech's chassis.
    virtual std::string location_name(std::uint32_t item) = 0;
};

// The weapon groups as the facade answers them, for the mech record that
// `current_mech` names (its handle; 0 for none): the record's configuration,
// each weapon's group word, and the name of the body location a weapon sits
// in on the record's chassis ("none" when it is not placed).
class FacadeWeaponGroups final : public LabWeaponGroups {
public:
    FacadeWeaponGroups(GameEngine& facade, std::function<std::uint32_t()> current_mech);
    std::uint32_t current_config() override;
    std::int32_t weapon_group(std::uint32_t item) override;
    void set_weapon_group(std::uint32_t item, std::int32_t group) override;
    std::string location_name(std::uint32_t item) override;

private:
    std::uint32_t mech() const { return current_mech_ ? current_mech_() : 0; }

    GameEngine& engine_;
    std::function<std::uint32_t()> current_mech_;
};

// The dark grey plate under a weapon row with the name of the weapon's
// location right-aligned at its right end.
class LabLocationTag : public HudPanel {
public:
    static constexpr std::int32_t kWidth = 172;
    static constexpr std::int32_t kHeight = 12;
    // The tag stands this far left of its row, its text this far before its right edge.
    static constexpr std::int32_t kLeftOfRow = 3;
    static constexpr std::int32_t kTextInset = 5;

    LabLocationTag();
    // Places the tag for a row whose corner is (x, y).
    void place_for_row(std::int32_t x, std::int32_t y);
    void set_shown(bool shown);
    void tick(float dt) override;

    qtwod::Text label;
};

class LabWeaponList : public FileList {
public:
    static constexpr std::int32_t kGroups = 5;
    // The game text of a group's header, with the group's number from 1.
    static constexpr std::int32_t kGroupText = 587;
    static constexpr std::size_t kMaxGroupText = 63;
    // Rows stand this far apart; a header other than the first this much more.
    static constexpr std::int32_t kRowStep = 17;
    static constexpr std::int32_t kHeaderGap = 5;

    LabWeaponList(GameEngine* facade, std::int32_t command_id, bool grouped_list);
    ~LabWeaponList() override;

    // The file list's keys, and "STATIC_FONT", the headers' font.
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    // A row chosen: a weapon goes into the target group (see the header
    // comment) with the select sound, and both lists are filled again; a
    // header of the grouped list is highlighted. Indexes outside the entries
    // change nothing.
    void select(std::int32_t index) override;
    // The file list's rows, then the tags.
    void refresh_rows() override;

    // Highlights entry `index` (-1 none) as the file list does.
    void highlight(std::int32_t index) { FileList::select(index); }
    // Appends group `group`'s header (valued the group).
    std::int32_t add_group(std::int32_t group);
    // In the grouped list an entry valued below 5 is a group's header.
    bool is_header(std::int32_t index) const;
    // The group the highlighted entry names: its value for a header, -1 for a
    // weapon, 0 when nothing is highlighted.
    std::int32_t highlighted_group() const;
    // Places the rows 17 pixels apart (headers 5 lower but the first), in
    // their fonts, the weapons on their location tags; the selection bar
    // follows the selected row.
    void place_tags();

    const bool grouped;
    std::int32_t static_font = 0;
    // The other list of the page and the lab; the list works alone without them.
    LabWeaponList* partner = nullptr;
    LabWeaponGroups* lab = nullptr;
    // The tags, made on first use, one for each row object that showed a weapon.
    std::map<const FileRow*, std::unique_ptr<LabLocationTag>> tags;

private:
    void place_row(FileRow& row, std::int32_t x, std::int32_t y);
};

// Fills both lists from the lab's current configuration: the ungrouped
// weapons, then each group's header and weapons; the header of the group that
// was highlighted (group 0 when a weapon was, or nothing) is highlighted again.
// Nothing without a configuration.
void show_weapon_groups(LabWeaponGroups& lab, LabWeaponList& ungrouped, LabWeaponList& grouped);

}  // namespace korv3
