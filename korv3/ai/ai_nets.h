#pragma once
// The nets that the AI makes itself: the built-in net (one node, the default
// behaviour) that a brain runs when it has no net of its own; the vehicle net
// of one entity (follow, fight, circle, orbit, manoeuvre, station and veer
// behaviours relative to it); the formation net that ties a squad member to
// no mission net. Also the behaviour kinds of the brain's states and the
// static behaviours made once and never deleted.

#include <cstdint>

#include "korv3/ai_records/ai_target.h"
#include "korv3/ai/behaviour.h"
#include "korv3/ai/net_object.h"

namespace korv3::ai {

// Behaviour kinds that the state factory knows besides the net compiler's.
inline constexpr std::uint32_t kStandKind = 0x5BC988;
inline constexpr std::uint32_t kHoldKind = 0x5BCA40;
inline constexpr std::uint32_t kManoeuvreJumpKind = 0x5BCAF8;
inline constexpr std::uint32_t kManoeuvreScanKind = 0x5BCBB0;
inline constexpr std::uint32_t kVeerKind = 0x5CA758;
inline constexpr std::uint32_t kStationKind = 0x5CA810;
inline constexpr std::uint32_t kOrbitKind = 0x5CA8C8;
inline constexpr std::uint32_t kCircleKind = 0x5CA980;
inline constexpr std::uint32_t kFollowKind = 0x5CAA38;
inline constexpr std::uint32_t kAfterManoeuvreKind = 0x5CB7E8;
inline constexpr std::uint32_t kAttackRearmKind = 0x5CB948;
inline constexpr std::uint32_t kAttackReturnKind = 0x5CBA20;
inline constexpr std::uint32_t kSharedKind = 0x5CBE18;
inline constexpr std::uint32_t kFightKind = 0x5CCAA8;
inline constexpr std::uint32_t kRepairKind = 0x5CC970;
inline constexpr std::uint32_t kAttackEndKind = 0x5CD920;

// Follow, fight, circle, orbit, station and veer.
bool is_combat_kind(std::uint32_t kind);

// The static behaviours, made on first use and never deleted.
Behaviour* stand_behaviour();
Behaviour* hold_behaviour();
// Choice 0 gives the scan manoeuvre (kind 0x5BCBB0), any other the jump
// manoeuvre (kind 0x5BCAF8).
Behaviour* manoeuvre_behaviour(std::int32_t choice);

// A compiled net with one node, the default behaviour; numbered from
// 10000..10099, so that clearing the mission's nets keeps it.
class BuiltinNet : public CompiledNet {
public:
    explicit BuiltinNet(std::int32_t number);
};

// The nodes of a vehicle net, in order.
inline constexpr std::uint32_t kVehicleNetKinds[7] = {kFollowKind, kFightKind, kCircleKind, kOrbitKind,
                                                      kManoeuvreJumpKind, kStationKind, kVeerKind};
inline constexpr std::int32_t kVehicleNetFirst = 300;
inline constexpr std::int32_t kVehicleNetEnd = 400;
// Where vehicle nets go when 300..399 are all taken: a range no other net
// uses, below 10000 so that clearing the mission's nets takes them too.
inline constexpr std::int32_t kVehicleNetSpareFirst = 9000;
inline constexpr std::int32_t kVehicleNetSpareEnd = 10000;

// The behaviours relative to one entity: follow it, fight it, circle, orbit,
// manoeuvre, keep station by it, veer from it.
class VehicleNet : public CompiledNet {
public:
    explicit VehicleNet(EntityHandle owner_handle);
    // Every brain lets go of the net first, and the record that keeps it
    // forgets it.
    ~VehicleNet() override;
    // A brain running a vehicle net starts no attack of its own.
    bool kind_flag() override { return false; }
    // A VehiclePart (states.h).
    std::unique_ptr<NetPart> make_part(Frame& frame) override;

    EntityHandle owner;
    // The record that keeps the net and frees it with itself; null for a net
    // no record keeps.
    AiTarget* holder = nullptr;
};

// The number a new vehicle net takes.
std::int32_t vehicle_net_number();

// The first node of a vehicle net when it is of a combat kind; null for any
// other net.
Behaviour* combat_behaviour_of(qnet::Object* net);
// The second node of a vehicle net with at least two nodes when it is a fight
// behaviour; null otherwise.
Behaviour* fight_behaviour_of(qnet::Object* net);

// The shared net of squad members tied to no mission net: one node, the stand
// behaviour; numbered from 10000..10099.
class FormationNet : public CompiledNet {
public:
    explicit FormationNet(std::int32_t number);
    ~FormationNet() override;
};

}  // namespace korv3::ai
