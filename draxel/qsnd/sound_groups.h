#pragma once
// Sound groups: named recipes of member sounds picked at random by weight,
// chains of steps with delays, solo steps that wait for the sounds before
// them, and passes repeated with pauses between them.

#include <cstdint>

#include "draxel/qsnd/sound_state.h"

namespace qsnd {

std::int32_t read_groups(const qrdr::Node* groups, const qrdr::Node* demo, ExtrasReader reader);
Group* read_group(const qrdr::Node* list, ExtrasReader reader);
void read_member(const qrdr::Node* list, const char* group_name, GroupMember* member);
Group* find_group(const char* name);
GroupInstance* play_group(Group* group, std::int32_t positional, float volume, const float* position,
                          const float* velocity);
GroupMember* pick_member(Group* group);
void update_groups();
std::int32_t group_is_playing(const GroupInstance* instance);
// 1 when it was in the playing list, else 0.
std::int32_t stop_group(GroupInstance* instance);
void stop_all_groups();
std::unique_ptr<GroupList> detach_groups();
std::int32_t attach_groups(std::unique_ptr<GroupList> list);
std::int32_t free_group_list(std::unique_ptr<GroupList> list);
std::int32_t free_groups(ExtrasFreer freer);

// Every live group instance, wherever its list is held, forgets its group
// and its sounds and ends (the groups are being freed).
void orphan_group_instances();

// Every live group instance forgets the sound instance (see instance_released).
void forget_in_groups(const InstanceHead* instance);

}  // namespace qsnd
