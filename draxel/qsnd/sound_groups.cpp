/*
 * Turns group lists from the sound configuration into weighted recipes and plays them as instances
 * that advance on each update. Reading fills the group list in the shared sound state; play_group
 * makes or reuses an instance and picks its first member, then update_groups walks the playing
 * instances, starts their steps and retires finished ones to a free list. Play counts, weights and
 * looked-up sounds live in the group's members, so instances of one group share them. Instances
 * hold plain pointers to their group and step, so they must go, or forget those pointers, before
 * the groups are freed.
 */
#include "draxel/qsnd/sound_groups.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "draxel/qerror/qerr.h"
#include "draxel/qreader/node.h"
#include "draxel/qsnd/config_items.h"
#include "draxel/qsnd/sound_banks.h"
#include "draxel/qsnd/sound_play.h"
#include "draxel/qutil/compat.h"
#include "draxel/qutil/game_rand.h"
#include "draxel/switches/switches.h"

namespace qsnd {

namespace {

using namespace items;

constexpr const char* kGroupSource = "qsnd_grp";
constexpr std::uint32_t kReadError = 512;

// Differs from the old game: a group that starts itself, directly or through
// other groups, multiplied its instances every frame without bound until the
// game ran out of memory; past this many playing instances a play is refused.
constexpr std::size_t kMostPlayingGroups = 1024;
// Not set back to false here, so the refusal is reported once in the life of the process, for
// whichever group meets the limit first.
bool g_cap_told = false;

// play_group leaves an instance at kSteps, or at kEnding when no member can be picked. A finished
// pass goes to kBetweenPasses and from there back to kSteps with a fresh pick. The last pass goes
// through kBeforeEnd when the group has a termination delay, else straight to kEnding, where the
// instance waits for its sounds to be over.
enum GroupStateKind : std::int32_t {
    kStart = 0,
    kSteps = 1,
    kBetweenPasses = 2,
    kBeforeEnd = 3,
    kEnding = 4
};

bool is_key(const qrdr::Node* node, const char* key) {
    return is_text(node, key);
}

// A play count: a whole number taken as 16 bits; a decimal d gives the whole
// part of d - 0.5 (2.0 gives 1).
bool play_count_of(const qrdr::Node* node, std::int16_t& out) {
    if (node->type == qrdr::kWhole) {
        out = static_cast<std::int16_t>(node->value.i);
        return true;
    }
    if (node->type == qrdr::kDecimal) {
        out = static_cast<std::int16_t>(compat::trunc_to_i64(node->value.f - 0.5f));
        return true;
    }
    return false;
}

void wrong_value(const char* key, const char* group_name, std::int32_t line) {
    qerr::reportf(kReadError, kGroupSource, line, "Error loading %s for sound group (%s)", key,
                  group_name != nullptr ? group_name : "(null)");
}

bool any_playing(const GroupInstance& instance) {
    return !instance.playing.empty();
}

GroupMember* last_step(GroupMember* member) {
    while (member->next) member = member->next.get();
    return member;
}

// Makes the list on demand, because detach_groups leaves the pointer null while groups_ready stays
// 1.
GroupList& playing_list() {
    SoundState& s = sound_state();
    if (!s.playing_groups) s.playing_groups = std::make_unique<GroupList>();
    return *s.playing_groups;
}

void stop_sounds(GroupInstance& instance) {
    for (InstanceHead* sound : instance.playing) {
        // A nested group comes back to this function through stop and stop_group. is_playing can
        // also give -1, so the test is for 1 and not for nonzero.
        if (is_playing(sound) == 1) (void)stop(sound);
    }
}

// Plays the steps of the instance from its current one; the pass ends when
// the chain runs out.
void run_steps(GroupInstance& instance) {
    const Group& group = *instance.group;
    while (instance.step != nullptr) {
        GroupMember* step = instance.step;
        // The timer restarts at 0 after each step, so a delay counts from the step before it.
        // Without solo waits, delays of 0, 2 and 3 put the steps at about 0, 2 and 5.
        if (step->delay > instance.timer) return;
        // A count of -1 never runs down. At 0 the step makes no sound but still takes its delay. A
        // positive count drops by one each time the step is reached, even when no sound could be
        // started.
        if (step->plays_left != 0) {
            // The looked-up sound stays in the step until stop_all_groups clears it. A step named
            // "NULL" is not looked up, so it acts as a pause as long as its delay.
            if (step->sound == nullptr && step->sound_name != nullptr &&
                std::strcmp(step->sound_name, "NULL") != 0)
                step->sound = find_sound(step->sound_name);
            if (step->sound != nullptr) {
                InstanceHead* started =
                    instance.has_position != 0
                        ? play_at(step->sound, instance.position, instance.volume, instance.velocity)
                        : play(step->sound, instance.volume);
                if (started != nullptr) instance.playing.push_back(started);
            }
            if (step->plays_left > 0) --step->plays_left;
        }
        instance.timer = 0.0f;
        instance.solo = step->solo;
        instance.step = step->next.get();
        if (instance.step == nullptr) break;
        // A solo step, or one after a solo step, waits for the sounds before it.
        if (step->solo != 0 || instance.step->solo != 0) return;
    }
    // passes holds the passes finished before this one, so a repeat of 2 gives three passes: the
    // counter reads 0, 1 and 2 at their ends and the third one matches. A repeat of 0 ends after
    // one pass; -1 goes on until the group is stopped or no member has plays left.
    if (instance.passes == group.repeat) {
        if (group.delay_termination > 0.0f) {
            instance.state = kBeforeEnd;
            instance.timer = 0.0f;
        } else {
            instance.state = kEnding;
        }
    } else if (group.repeat == -1) {
        instance.state = kBetweenPasses;
    } else {
        ++instance.passes;
        instance.state = kBetweenPasses;
    }
}

void step_instance(GroupInstance& instance) {
    SoundState& s = sound_state();
    // An instance can lose its group while it lives; ending it first keeps the switch away from
    // the branches that read the group.
    if (instance.group == nullptr) instance.state = kEnding;
    Group* const group = instance.group;
    auto& playing = instance.playing;
    // Only a result of 0 drops a sound; -1, given while sound is off, keeps it. The last entry
    // fills the gap, so the order is not kept, and i stays where it is to test the entry moved in.
    for (std::size_t i = 0; i < playing.size();) {
        if (is_playing(playing[i]) == 0) {
            playing[i] = playing.back();
            playing.pop_back();
        } else {
            ++i;
        }
    }
    switch (instance.state) {
        case kStart:
            instance.timer = 0.0f;
            instance.passes = 0;
            instance.step = nullptr;
            playing.clear();
            instance.step = group->members.empty() ? nullptr : pick_member(group);
            if (instance.step != nullptr) {
                instance.state = kSteps;
                instance.solo = instance.step->solo;
            } else {
                instance.state = kEnding;
            }
            break;
        case kSteps:
            // The timer stands still during a solo wait, so the next step's delay starts counting
            // only when the earlier sounds have ended.
            if ((instance.solo != 0 || (instance.step != nullptr && instance.step->solo != 0)) &&
                any_playing(instance))
                break;
            instance.timer += s.frame_step;
            run_steps(instance);
            break;
        case kBetweenPasses:
            instance.timer += s.frame_step;
            if (instance.timer >= group->delay_repeat) {
                instance.timer = 0.0f;
                // Each pass picks anew, so a repeated group can play a different member each time.
                // It ends early when no member has plays left.
                instance.step = pick_member(group);
                instance.state = instance.step != nullptr ? kSteps : kEnding;
            }
            break;
        case kBeforeEnd:
            instance.timer += s.frame_step;
            if (instance.timer >= group->delay_termination) {
                instance.timer = 0.0f;
                instance.state = kEnding;
            }
            break;
        case kEnding:
            // finished_group holds a single pointer, so one instance is retired per update; others
            // that are ready stay in kEnding and try again on the next one.
            if (any_playing(instance) || s.finished_group != nullptr) break;
            playing.clear();
            s.finished_group = &instance;
            ++s.finished_count;
            break;
        default:
            break;
    }
}

}  // namespace

std::int32_t read_groups(const qrdr::Node* groups, const qrdr::Node* demo, ExtrasReader reader) {
    if (!is_list(groups)) return 0;
    // A demo list with no items turns the filter off. With the filter on, a group is kept only
    // when its first item is text that matches a demo name.
    const bool filter = item_count(demo) >= 1;
    SoundState& s = sound_state();
    for (std::int32_t i = 1; i <= item_count(groups); ++i) {
        const qrdr::Node* list = item(groups, i);
        if (filter) {
            if (item_count(list) < 1 || item(list, 1)->type != qrdr::kText) continue;
            bool named = false;
            for (std::int32_t d = 1; d <= item_count(demo) && !named; ++d)
                named = is_key(item(demo, d), item(list, 1)->value.text);
            if (!named) continue;
        }
        // The list takes ownership of the pointer. Later groups go in front, so of two groups with
        // the same name find_group returns the one read last.
        if (Group* group = read_group(list, reader)) s.groups.emplace_front(group);
    }
    return 1;
}

// Walks the items by position: a nested list becomes a member, a known key takes the item after it
// as its value, and other text becomes the group's name. Error messages can show the name only if
// it was read before the item at fault. The caller owns the result.
Group* read_group(const qrdr::Node* list, ExtrasReader reader) {
    if (!is_list(list)) return nullptr;
    auto group = std::make_unique<Group>();
    std::int16_t default_count = 0;
    bool has_default_count = false;
    const std::int32_t n = item_count(list);
    for (std::int32_t i = 1; i <= n; ++i) {
        const qrdr::Node* it = item(list, i);
        if (it->type == qrdr::kList) {
            group->members.emplace_back();
            GroupMember& member = group->members.back();
            // Zero marks the counts as not yet set; read_member turns it into -1, unlimited,
            // before it reads the list.
            member.play_count = 0;
            member.plays_left = 0;
            read_member(it, group->name, &member);
            continue;
        }
        if (it->type != qrdr::kText || it->value.text == nullptr) continue;
        const qrdr::Node* value = item(list, i + 1);
        float number = 0.0f;
        if (is_key(it, "DELAY_REPEAT")) {
            if (number_of(value, number))
                group->delay_repeat = number;
            else
                wrong_value("DELAY_REPEAT", group->name, 424);
            // Steps over the value even when it was wrong, since a text value would otherwise be
            // read as the group's name on the next round.
            ++i;
        } else if (is_key(it, "DELAY_TERMINATION")) {
            if (number_of(value, number))
                group->delay_termination = number;
            else
                wrong_value("DELAY_TERMINATION", group->name, 438);
            ++i;
        } else if (is_key(it, "DYNAMIC_WEIGHTS")) {
            if (number_of(value, number)) {
                group->dynamic_weights = 1;
                // Keeps the factor between 0 and 1, so a pick can never raise a member's own
                // weight before rescaling: 1.5 becomes 1 and -2 becomes 0.
                group->dynamic_factor = number > 0.0f ? std::min(number, 1.0f) : 0.0f;
            } else {
                wrong_value("DYNAMIC_WEIGHTS", group->name, 454);
            }
            ++i;
        } else if (is_key(it, "PLAY_SOLO")) {
            group->solo = 1;
        } else if (is_key(it, "REPEAT")) {
            if (value->type == qrdr::kWhole)
                group->repeat = static_cast<std::int16_t>(value->value.i);
            else if (value->type == qrdr::kDecimal)
                group->repeat = static_cast<std::int16_t>(compat::trunc_to_i64(value->value.f));
            else
                wrong_value("REPEAT", group->name, 475);
            ++i;
        } else if (is_key(it, "EXTRA")) {
            if (reader != nullptr) group->extra = reader(group.get(), value);
            ++i;
        } else if (is_key(it, "PLAY_COUNT") && korv3::fixes_switch()) {
            if (play_count_of(value, default_count)) has_default_count = true;
            ++i;
        } else {
            group->name = it->value.text;
        }
    }
    // The group's default reaches only members whose first step still has -1; later steps of a
    // chain keep their own counts. A default of 0 is ignored, while a member's own count of 0
    // stays.
    if (has_default_count && default_count != 0) {
        for (GroupMember& member : group->members) {
            if (member.plays_left == -1) {
                member.play_count = default_count;
                member.plays_left = default_count;
            }
        }
    }
    // One member without a usable weight makes all of them even: 70, 30 and 0 become 33.3 each.
    // The negated test also catches a weight that is not a number. An empty group gives false
    // here, so the division below never has a zero size.
    const bool unweighted = std::any_of(group->members.begin(), group->members.end(),
                                        [](const GroupMember& m) { return !(m.weight > 0.0001f); });
    if (unweighted) {
        const float even = 100.0f / static_cast<float>(group->members.size());
        for (GroupMember& member : group->members) member.weight = even;
    }
    return group.release();
}

// Fills one step from its list and recurses into nested lists. A list in first place is read into
// this same step, and a later one becomes a new step at the end of the chain, so ((A) (B) (C))
// plays A, then B, then C.
void read_member(const qrdr::Node* list, const char* group_name, GroupMember* member) {
    // This runs before the keys are read, so a PLAY_COUNT of 0 in the list stays 0 and silences
    // the step.
    if (member->plays_left == 0) member->plays_left = -1;
    member->play_count = member->plays_left;
    const std::int32_t n = item_count(list);
    for (std::int32_t i = 1; i <= n; ++i) {
        const qrdr::Node* it = item(list, i);
        if (it->type == qrdr::kList) {
            if (i == 1) {
                read_member(it, group_name, member);
            } else {
                // The tail is searched for again each time, because a nested list may have added
                // steps of its own.
                GroupMember* tail = last_step(member);
                tail->next = std::make_unique<GroupMember>();
                tail->next->play_count = 0;
                tail->next->plays_left = 0;
                read_member(it, group_name, tail->next.get());
            }
            continue;
        }
        if (it->type != qrdr::kText || it->value.text == nullptr) continue;
        const qrdr::Node* value = item(list, i + 1);
        float number = 0.0f;
        if (is_key(it, "DELAY_PLAY")) {
            if (number_of(value, number))
                member->delay = number;
            else
                wrong_value("DELAY_PLAY", group_name, 278);
            ++i;
        } else if (is_key(it, "PLAY_COUNT")) {
            std::int16_t count = 0;
            if (play_count_of(value, count)) {
                member->play_count = count;
                member->plays_left = count;
            } else {
                wrong_value("PLAY_COUNT", group_name, 292);
            }
            ++i;
        } else if (is_key(it, "WEIGHT")) {
            if (number_of(value, number))
                member->weight = number;
            else
                wrong_value("WEIGHT", group_name, 310);
            ++i;
        } else if (is_key(it, "PLAY_SOLO")) {
            member->solo = 1;
        } else {
            member->sound_name = it->value.text;
        }
    }
}

Group* find_group(const char* name) {
    if (name == nullptr) return nullptr;
    for (const std::unique_ptr<Group>& group : sound_state().groups) {
        if (group->name != nullptr && std::strcmp(group->name, name) == 0) return group.get();
    }
    return nullptr;
}

// Draws among the members with plays left, in proportion to weight, and gives null when there are
// none. With weights 50, 30 and 20, a random number of 20000 makes the target about 61.04; the
// running sum of 50 falls short and 80 reaches it, so the second member is picked.
GroupMember* pick_member(Group* group) {
    if (group == nullptr || group->members.empty()) return nullptr;
    auto& members = group->members;
    // A lone member is taken without using up a random number, and its weight is left alone.
    if (members.size() == 1) return members[0].plays_left != 0 ? &members[0] : nullptr;
    float sum = 0.0f;
    for (const GroupMember& m : members) {
        if (m.plays_left != 0) sum += m.weight;
    }
    const float r = static_cast<float>(korv3::game_rand());
    const float target = r * (1.0f / 32767.0f) * sum;
    GroupMember* picked = nullptr;
    float running = 0.0f;
    for (GroupMember& m : members) {
        if (m.plays_left == 0) continue;
        running += m.weight;
        // The extra thousandth of the sum absorbs rounding, so a target equal to the whole sum
        // still finds a member.
        if (target <= 0.001f * sum + running) {
            picked = &m;
            if (group->dynamic_weights != 0) m.weight *= group->dynamic_factor;
            break;
        }
    }
    // Brings the weights back to a total of 100 after the picked one was reduced. Picking the 30
    // out of 50, 30 and 20 with a factor of 0.5 leaves 15 and a total of 85, which scales to about
    // 58.8, 17.6 and 23.5.
    if (group->dynamic_weights != 0) {
        float total = 0.0f;
        for (GroupMember& m : members) {
            if (m.plays_left == 0) continue;
            // A factor of 0 takes the picked member down to 0; this floor lifts it again when
            // another is picked, so it can come back.
            if (&m != picked && m.weight < 0.001f) m.weight = 0.001f;
            total += m.weight;
        }
        const float scale = 100.0f / total;
        for (GroupMember& m : members) {
            if (m.plays_left != 0) m.weight *= scale;
        }
    }
    return picked;
}

// Starts no sound itself: it picks the first member, and update_groups plays it. Null means the
// play was refused; a group with nothing to pick still gives an instance, which a later update
// retires.
GroupInstance* play_group(Group* group, std::int32_t positional, float volume, const float* position,
                          const float* velocity) {
    SoundState& s = sound_state();
    if (group == nullptr) return nullptr;
    if (s.groups_ready == 0) {
        if (!s.playing_groups) s.playing_groups = std::make_unique<GroupList>();
        if (!s.free_group_instances) s.free_group_instances = std::make_unique<GroupList>();
        s.groups_ready = 1;
    }
    GroupList& playing = playing_list();
    // A solo group counts as running until its instance is retired, so its termination delay and
    // last sounds also block a new play.
    if (group->solo != 0) {
        for (const std::unique_ptr<GroupInstance>& running : playing) {
            if (running->group == group) return nullptr;
        }
    }
    if (playing.size() >= kMostPlayingGroups) {
        if (!g_cap_told) {
            g_cap_told = true;
            qerr::reportf(
                kReadError, kGroupSource, 0, "sound group %s refused: %d groups play already (told once)",
                group->name != nullptr ? group->name : "(null)", static_cast<int>(kMostPlayingGroups));
        }
        return nullptr;
    }
    std::unique_ptr<GroupInstance> instance;
    if (s.free_group_instances && !s.free_group_instances->empty()) {
        instance = std::move(s.free_group_instances->front());
        s.free_group_instances->pop_front();
    } else {
        instance = std::make_unique<GroupInstance>();
    }
    GroupInstance& g = *instance;
    // A reused instance still carries the values of its last play, so each field is set again.
    g.held = 0;
    g.kind = kKindGroup;
    g.has_position = 0;
    std::fill(std::begin(g.position), std::end(g.position), 0.0f);
    std::fill(std::begin(g.velocity), std::end(g.velocity), 0.0f);
    g.volume = volume;
    g.timer = 0.0f;
    g.passes = 0;
    g.step = nullptr;
    g.solo = 0;
    g.playing.clear();
    g.state = kStart;
    g.group = group;
    // The vectors are copied, so the caller's arrays need not outlive the call. A velocity without
    // a position is ignored.
    if (positional != 0 && position != nullptr) {
        g.has_position = 1;
        std::copy(position, position + 3, g.position);
        if (velocity != nullptr) std::copy(velocity, velocity + 3, g.velocity);
    }
    // Only ownership moves into the list; the object stays where it is, so g remains valid below.
    playing.push_front(std::move(instance));
    if (!group->members.empty()) {
        g.step = pick_member(group);
        if (g.step != nullptr) {
            g.state = kSteps;
            g.solo = g.step->solo;
        } else {
            g.state = kEnding;
        }
    } else {
        g.state = kEnding;
    }
    return &g;
}

void update_groups() {
    SoundState& s = sound_state();
    if (!s.playing_groups) return;
    for (const std::unique_ptr<GroupInstance>& instance : *s.playing_groups) step_instance(*instance);
    // Retiring waits until the walk is over, since erasing an entry inside the loop would break
    // its iteration.
    if (s.finished_group != nullptr) {
        GroupList& playing = *s.playing_groups;
        for (auto it = playing.begin(); it != playing.end(); ++it) {
            if (it->get() != s.finished_group) continue;
            if (!s.free_group_instances) s.free_group_instances = std::make_unique<GroupList>();
            s.free_group_instances->push_front(std::move(*it));
            playing.erase(it);
            break;
        }
        s.finished_group = nullptr;
    }
}

// Tests membership of the playing list, not audible sound: a group in a delay or waiting in
// kEnding still gives 1, and one in a detached list gives 0.
std::int32_t group_is_playing(const GroupInstance* instance) {
    const SoundState& s = sound_state();
    if (instance == nullptr || !s.playing_groups) return 0;
    for (const std::unique_ptr<GroupInstance>& running : *s.playing_groups) {
        if (running.get() == instance) return 1;
    }
    return 0;
}

std::int32_t stop_group(GroupInstance* instance) {
    if (group_is_playing(instance) == 0) return 0;
    stop_sounds(*instance);
    // The instance stays in the list; update_groups retires it once its sounds are no longer
    // playing.
    instance->state = kEnding;
    return 1;
}

void stop_all_groups() {
    SoundState& s = sound_state();
    if (s.playing_groups) {
        for (const std::unique_ptr<GroupInstance>& instance : *s.playing_groups) {
            stop_sounds(*instance);
            instance->state = kEnding;
        }
    }
    // Also resets the recipes, playing or not: spent play counts are refilled, and sounds are
    // looked up by name again at the next play.
    for (const std::unique_ptr<Group>& group : s.groups) {
        for (GroupMember& member : group->members) {
            for (GroupMember* step = &member; step != nullptr; step = step->next.get()) {
                step->sound = nullptr;
                step->plays_left = step->play_count;
            }
        }
    }
}

std::unique_ptr<GroupList> detach_groups() {
    SoundState& s = sound_state();
    // finished_group may point into the list that is leaving.
    s.finished_group = nullptr;
    return std::move(s.playing_groups);
}

std::int32_t attach_groups(std::unique_ptr<GroupList> list) {
    SoundState& s = sound_state();
    if (!list) return 1;
    if (!s.playing_groups) {
        s.playing_groups = std::move(list);
        return 1;
    }
    // Merging one by one at the front reverses the order of the attached instances.
    for (std::unique_ptr<GroupInstance>& instance : *list) s.playing_groups->push_front(std::move(instance));
    return 1;
}

std::int32_t free_group_list(std::unique_ptr<GroupList> list) {
    list.reset();
    return 1;
}

std::int32_t free_groups(ExtrasFreer freer) {
    SoundState& s = sound_state();
    // Instances go before the groups they point to. The freer sees each group while it is still
    // whole, and clearing groups_ready makes the next play_group set up its lists again.
    s.finished_group = nullptr;
    s.playing_groups.reset();
    s.free_group_instances.reset();
    // Differs from the old game: a detached list kept through the close pointed at freed groups.
    orphan_group_instances();
    for (const std::unique_ptr<Group>& group : s.groups) {
        if (freer != nullptr && group->extra != nullptr) freer(group.get(), group->extra);
        group->extra = nullptr;
    }
    s.groups.clear();
    s.groups_ready = 0;
    return 1;
}

}  // namespace qsnd
