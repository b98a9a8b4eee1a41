#pragma once
// The kinds of game a pilot plays: the mech lab, a campaign (one game a
// mission), instant action, multiplayer and training. A game holds the
// pilot's item store and mech slots, writes and reads its record inside the
// pilot's file, answers its kind and its texts, and for a campaign walks the
// operations and missions, keeps the equipment at risk in a mission and
// writes and reads the campaign's saved games.
//
// The games reach the rest of the program through the current pilot hooks.
//
// Kind numbers: -1 the plain Game, 0 lab, 1 campaign, 2 instant action,
// 3 multiplayer, 4 training.
//
// Records (little-endian, 32-bit unless said):
//   mech slot:  mech index, second value, first value, has configuration (0/1),
//               then the configuration's record;
//   every game: player slot, then the store's item list;
//   campaign:   operation, mission, a byte, field bases, field bases at
//               mission start, the carried word, the carried 16 bytes, the
//               item lists of salvage, store B, mission stock and store D, the
//               lance count and each lance slot;
//   action:     eight settings words, twenty words of the instant-action
//               screen's choices;
//   multiplayer: three words, an f32, four bytes, world, mission, a byte, a word;
//   training:   lesson, a word.

#include <array>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korv3/mechconfig/mech_config.h"
#include "korv3/mechconfig/store.h"
#include "korv3/pilot/pilot_hooks.h"
#include "korv3/pilot/score_board.h"

namespace korv3 {

class PilotFile;

// mission + 1, and on to the next operation's first mission after the last of
// an operation (the pilot hooks' count of its missions); true when the
// operation is then exactly 5 (the campaign is over).
bool next_campaign_mission(std::int32_t& operation, std::int32_t& mission);

// ---- Mech slots.
class MechSlot {
public:
    MechSlot() = default;
    explicit MechSlot(std::int32_t mech_index) : mech(mech_index) {}
    MechSlot(const MechSlot&) = delete;
    MechSlot& operator=(const MechSlot&) = delete;

    // Takes a configuration of this slot's chassis; another chassis is refused
    // (false; the slot keeps what it had).
    bool set_config(std::unique_ptr<MechConfig> config);
    // Copies the mech index, both values and the slot's own copy of the
    // configuration (a changed one is marked changed and recounted).
    void copy_from(const MechSlot& other);
    std::unique_ptr<MechSlot> copy() const;

    void write(std::FILE* file) const;
    bool read(std::FILE* file);

    std::int32_t mech = -1;
    std::unique_ptr<MechConfig> config;
    std::int32_t first = 0;
    std::int32_t second = 0;
    // The mech lab's mark on the record; leaving the lab clears it on every
    // record of the game. Not part of the saved record, nor copied.
    std::uint8_t lab_flag = 0;
    // A campaign lance slot's vehicle record (its number in the mission's
    // vehicle file; -1 none), set when the mission's vehicles are made. Not
    // part of the saved record, nor copied.
    std::int32_t record_entry = -1;
};

// ---- The game kinds.
class Game {
public:
    explicit Game(PilotFile* pilot);
    virtual ~Game();
    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // Writes the record at the file's position.
    virtual void save(std::FILE* file);
    // Reads the record; false when the file ended early.
    virtual bool load(std::FILE* file);
    virtual bool load_saved_game() { return true; }
    virtual std::int32_t kind() const { return -1; }
    // Texts by type: 4 the kind's name, 8 the mission's name, 12 the title,
    // 16 the description; none where the kind has none.
    virtual std::optional<std::string> text(std::int32_t type);

    PilotFile* pilot = nullptr;
    Store store{0};
    std::string game_text;
    MechSlot player{3};
};

class LabGame : public Game {
public:
    explicit LabGame(PilotFile* pilot);
    std::int32_t kind() const override { return 0; }

    std::int32_t value = 7;
    std::array<MechSlot, 3> slots;
};

class CampaignGame : public Game {
public:
    // A new campaign game at (operation, mission).
    CampaignGame(PilotFile* pilot, std::int32_t operation, std::int32_t mission);
    // Read from the file (and committed); `ok` tells whether the record was whole.
    CampaignGame(PilotFile* pilot, std::FILE* file, bool* ok = nullptr);

    void save(std::FILE* file) override;
    bool load(std::FILE* file) override;
    bool load_saved_game() override;
    std::int32_t kind() const override { return 1; }
    std::optional<std::string> text(std::int32_t type) override;

    // The mission's title; kept as the game's text.
    virtual std::string display_name();
    virtual std::int32_t operation_number() const { return operation; }
    virtual std::int32_t mission_number() const { return mission; }
    virtual std::int32_t world() const;
    // The mission's variant the load asks for; 0 for the game's own campaign.
    virtual std::int32_t variant() const { return 0; }
    virtual bool next_mission(std::int32_t& o, std::int32_t& m, std::int32_t& b);
    virtual std::optional<std::string> start_movie() const;

    // "%s//games//%s%02d%02d.kv3"; kept as the game's text.
    std::string save_path();
    // The same under another pilot name (not kept).
    virtual std::string save_path_for(const std::string& pilot_name) const;
    // Advance: the next mission's game, owned by `made` (none when the
    // campaign is over); else the mission starts and the answer is this game.
    struct Next {
        CampaignGame* game = nullptr;
        std::unique_ptr<CampaignGame> made;
    };
    Next next_game(bool advance, bool write);
    void commit();
    // The mission stock becomes the lance's chassis and configured items, as
    // at a mission's start; the briefing records it whenever it fits the
    // units, so that a commit gives back what the fitting took from the store.
    void record_lance();

    std::int32_t lance_count() const;
    MechSlot* slot(std::int32_t index);
    void set_lance_slot(std::int32_t index, std::unique_ptr<MechSlot> slot);
    void copy_lance(const CampaignGame& other);
    void clear_lance(bool remove);

    // The field cut, run when the campaign loses a field base: it lowers the
    // base count and moves part of the item store into the store of lost
    // items. The field-base module carries it out; it lies above this one.
    using FieldCut = void (*)(std::int32_t& base_count, Store& items, Store& lost);
    // The campaign loses a field base through `cut`; nothing for a null cut.
    // The lost items are kept in store D, so the next commit (a saved game
    // loaded again) gives them back with the base count at mission start,
    // while the next mission's game does not carry them.
    void lose_field_base(FieldCut cut);
    Store& lost_items() { return store_d; }
    // What came back from the mission (the mechs collected at its end) is
    // kept in store B: the next mission's game gets it with the store, and a
    // commit drops it, as the mission stock it came from goes back whole.
    Store& returned_items() { return store_b; }

    std::uint8_t flag_byte = 0;
    Store salvage{0};
    Store mission_stock{0};
    Store store_b{0};
    Store store_d{0};
    std::vector<std::unique_ptr<MechSlot>> lance;
    std::int32_t lance_size = 0;
    std::int32_t mission = 1;
    std::int32_t operation = 1;
    std::int32_t field_bases = 3;
    std::int32_t field_bases_at_start = 3;
    std::uint8_t fresh = 0;
    std::array<std::uint8_t, 16> carried_bytes{};
    std::int32_t carried_value = 0;
};

// The campaign factory: a mod campaign installs its own so that new and read
// campaign games are of its kind. The defaults make plain campaign games.
struct CampaignFactory {
    std::unique_ptr<CampaignGame> (*make)(PilotFile* pilot, std::int32_t operation, std::int32_t mission) = nullptr;
    std::unique_ptr<CampaignGame> (*read)(PilotFile* pilot, std::FILE* file, bool* ok) = nullptr;
};
void set_campaign_factory(const CampaignFactory* factory);
std::unique_ptr<CampaignGame> make_campaign_game(PilotFile* pilot, std::int32_t operation, std::int32_t mission);
std::unique_ptr<CampaignGame> read_campaign_game(PilotFile* pilot, std::FILE* file, bool* ok);

// The pilot screen's Instant Action record, row by row in the order it shows
// them: the game text of each row and the settings word it shows (text 0: a
// blank row, no word).
struct ActionRecordRow {
    std::int32_t text = 0;
    std::int32_t word = -1;
};
inline constexpr std::array<ActionRecordRow, 10> kActionRecordRows = {
    {{388, 0}, {389, 1}, {390, 2}, {0, -1}, {391, 3}, {392, 4}, {393, 5}, {394, 6}, {0, -1}, {3511, 7}}};

// The tallies among those rows: the first block's three the score counters
// (the kills of the player's mech, of its friends and of the others), the
// second block's four the won and the lost Attack missions then the won and
// the lost Defend missions, and the best wave the last.
struct TallyWords {
    std::size_t player_kills = 0;
    std::size_t friend_kills = 1;
    std::size_t other_kills = 2;
    std::size_t attack_won = 4;
    std::size_t attack_lost = 5;
    std::size_t defend_won = 6;
    std::size_t defend_lost = 7;
    std::size_t best_wave = 9;
};

// The keys of the Instant Action game's score counters: the player's mech
// ('L'), a friend ('P'); any other key counts into the third.
inline constexpr std::int32_t kScorePlayerKey = 76;
inline constexpr std::int32_t kScoreFriendKey = 80;

class ActionGame : public Game {
public:
    explicit ActionGame(PilotFile* pilot);
    void save(std::FILE* file) override;
    bool load(std::FILE* file) override;
    std::int32_t kind() const override { return 2; }
    std::optional<std::string> text(std::int32_t type) override;
    // The settings word that the record's row shows; 0 for a blank row.
    std::int32_t record_value(std::size_t row) const;
    // A mission of an Attack (mode 3) or Defend (mode 4) scenario played to
    // its end raises that scenario's won or lost tally; any other mode
    // tallies nothing. Whether a tally was raised.
    bool tally_result(bool won);

    MechSlot* unit(std::int32_t index);
    bool unit_flag(std::int32_t index) const;
    MechSlot* add_unit(std::int32_t mech, std::uint8_t flag, const MechConfig* config, std::int32_t first);
    void remove_unflagged();
    void set_text(std::int32_t which, const char* text);
    // The fields that the old record kept at these offsets, as the ported
    // code still reads and writes them: the words 0x44 (mode), 0x68 (best
    // wave), 0x6c (wave), 0x70 (waves played) and 0x7c (units besides the
    // player's), and the byte 0x48; null for any other offset.
    std::int32_t* old_word(std::int32_t offset);
    std::uint8_t* old_byte(std::int32_t offset);

    std::array<std::string, 3> texts;  // name, title, description
    std::int32_t mode = 0;
    std::uint8_t flag_byte = 0;
    std::array<std::int32_t, 8> settings{};  // the last is the best wave
    std::int32_t wave = 1;
    std::int32_t waves_played = 0;
    std::int32_t value = -1;
    std::int32_t unit_count = 0;
    std::array<MechSlot, 10> units;
    std::array<std::uint8_t, 10> unit_flags{};
    // The world index and the scenario's mission number (the n of "ia%d")
    // that the Instant Action screen chooses.
    std::int32_t world_index = 0;
    std::int32_t scenario_mission = 1;
    // The three score counters, key 76 ('L', the player's vehicle), 80 ('P',
    // a friend) and any other, are the first three settings words, counted up
    // by korv3::ia_add_score and kept with the pilot; the counter of a key.
    std::int32_t& score(std::int32_t key);
};

class MultiplayerGame : public Game {
public:
    explicit MultiplayerGame(PilotFile* pilot);
    void save(std::FILE* file) override;
    bool load(std::FILE* file) override;
    std::int32_t kind() const override { return 3; }
    std::optional<std::string> text(std::int32_t type) override;

    ScoreBoard board;
    std::int32_t word_a = 0;
    std::int32_t word_b = 0;
    std::int32_t word_c = 0;
    float setting = 10.0f;
    std::uint8_t byte_d = 1;
    std::uint8_t byte_e = 0;
    std::uint8_t byte_f = 0;
    std::uint8_t waynet = 0;
    std::int32_t world = 0;
    std::int32_t mission = 1;
    std::uint8_t byte_g = 1;
    std::int32_t word_h = 90;
    // The lobby's settings record (u32 flags, u16 world, kills, time and
    // weight values, u32 random number) and its CRC-32; the roster's text.
    std::array<std::uint8_t, 16> settings{};
    std::uint32_t settings_crc = 0;
    std::string roster_text;

private:
    std::optional<std::string> db_name_;
};

class TrainingGame : public Game {
public:
    explicit TrainingGame(PilotFile* pilot);
    void save(std::FILE* file) override;
    bool load(std::FILE* file) override;
    std::int32_t kind() const override { return 4; }
    std::optional<std::string> text(std::int32_t type) override;

    // Whether scenario 1..4 was completed: bit n-1 of `value`.
    bool completed(std::int32_t scenario) const {
        return scenario >= 1 && scenario <= 4 && ((value >> (scenario - 1)) & 1) != 0;
    }
    // Marks scenario 1..4 completed; false, nothing changed, for any other.
    bool complete(std::int32_t scenario) {
        if (scenario < 1 || scenario > 4) return false;
        value |= 1 << (scenario - 1);
        return true;
    }

    std::int32_t value = 0;
    // The chosen scenario, 1..4.
    std::int32_t lesson = 1;
};

// The game text ids of a training scenario's name and description (the
// scenario clamped to 1..4).
std::int32_t training_name_id(std::int32_t scenario);
std::int32_t training_text_id(std::int32_t scenario);

}  // namespace korv3
