#include "korv3/engine/base/handles.h"

#include "korv3/ai_records/entity_record.h"
#include "korv3/mech/vehicle_record.h"

#include <gtest/gtest.h>

#include <memory>
#include <new>
#include <vector>

namespace {

using korv3::HandleTable;
using korv3::ObjectHandle;

struct Model {
    int id = 0;
};
struct Sound {
    int id = 0;
};
struct Entity {
    virtual ~Entity() = default;
    int id = 0;
};
struct Vehicle : Entity {};

// A record whose first member sits at the record's own address, as the old program's records often did.
struct Pilot {
    Model portrait;
    int games = 0;
};

// A type the engine may only know by declaration when it hands out or resolves a handle.
struct Opaque;
ObjectHandle give_opaque(HandleTable& table, Opaque* object) {
    return table.handle_for(object);
}
Opaque* find_opaque(const HandleTable& table, ObjectHandle handle) {
    return table.object_for_handle<Opaque>(handle);
}
struct Opaque {
    int id = 0;
};

TEST(Handles, FirstHandlesAreConsecutiveFrom0x100001AndStable) {
    HandleTable table;
    Model a, b, c;
    EXPECT_EQ(table.handle_for(&a), 0x100001u);
    EXPECT_EQ(table.handle_for(&b), 0x100002u);
    EXPECT_EQ(table.handle_for(&a), 0x100001u);
    EXPECT_EQ(table.handle_for(&c), 0x100003u);
    EXPECT_EQ(table.handle_for(&b), 0x100002u);
    EXPECT_EQ(table.given(), 3u);

    EXPECT_EQ(table.object_for_handle<Model>(0x100001), &a);
    EXPECT_EQ(table.object_for_handle<Model>(0x100002), &b);
    EXPECT_EQ(table.object_for_handle<Model>(0x100003), &c);
}

TEST(Handles, NullGetsNoHandleAndTakesNoPlace) {
    HandleTable table;
    EXPECT_EQ(table.handle_for(static_cast<Model*>(nullptr)), korv3::kNoHandle);
    EXPECT_EQ(table.given(), 0u);
    Model a;
    EXPECT_EQ(table.handle_for(&a), korv3::kFirstHandle);
    table.drop_handle(static_cast<Model*>(nullptr));
    EXPECT_EQ(table.object_for_handle<Model>(korv3::kFirstHandle), &a);
}

TEST(Handles, ValuesThatNameNoObjectResolveToNull) {
    HandleTable table;
    std::vector<Model> models(3);
    for (Model& m : models) table.handle_for(&m);
    const ObjectHandle nothing[] = {0,        1,        0x1000,     0xfffff,    0x100000,
                                    0x100004, 0x100005, 0x7fffffff, 0xfffffffe, 0xffffffff};
    for (ObjectHandle h : nothing) {
        EXPECT_EQ(table.object_for_handle<Model>(h), nullptr) << std::hex << h;
    }
    // Nothing given yet: even the first handle names nothing.
    HandleTable empty;
    EXPECT_EQ(empty.object_for_handle<Model>(korv3::kFirstHandle), nullptr);
}

TEST(Handles, DroppedHandleIsStaleAndNeverGivenAgain) {
    HandleTable table;
    Model a, b, c;
    const ObjectHandle ha = table.handle_for(&a);
    const ObjectHandle hb = table.handle_for(&b);

    table.drop_handle(&a);
    EXPECT_EQ(table.object_for_handle<Model>(ha), nullptr);
    EXPECT_EQ(table.object_for_handle<Model>(hb), &b);

    // The next object does not get the dropped place; the dropped object gets a new, higher handle.
    EXPECT_EQ(table.handle_for(&c), 0x100003u);
    const ObjectHandle ha2 = table.handle_for(&a);
    EXPECT_EQ(ha2, 0x100004u);
    EXPECT_EQ(table.object_for_handle<Model>(ha), nullptr);
    EXPECT_EQ(table.object_for_handle<Model>(ha2), &a);

    // Dropping twice, or dropping an object that never had a handle, changes nothing.
    table.drop_handle(&b);
    table.drop_handle(&b);
    Model never;
    table.drop_handle(&never);
    EXPECT_EQ(table.object_for_handle<Model>(hb), nullptr);
    EXPECT_EQ(table.object_for_handle<Model>(ha2), &a);
    EXPECT_EQ(table.given(), 4u);
}

TEST(Handles, ObjectInReusedMemoryNeverResolvesThroughTheOldHandle) {
    // The deleting code drops the handle; a new object built in the same memory is a new object.
    HandleTable table;
    alignas(Model) unsigned char storage[sizeof(Model)];
    Model* first = ::new (storage) Model{1};
    const ObjectHandle old_handle = table.handle_for(first);
    table.drop_handle(first);
    first->~Model();

    Model* second = ::new (storage) Model{2};
    const ObjectHandle new_handle = table.handle_for(second);
    EXPECT_NE(new_handle, old_handle);
    EXPECT_EQ(table.object_for_handle<Model>(old_handle), nullptr);
    EXPECT_EQ(table.object_for_handle<Model>(new_handle), second);
    second->~Model();
}

TEST(Handles, HandleResolvesOnlyAsTheTypeItWasGivenFor) {
    HandleTable table;
    Model model;
    Sound sound;
    const ObjectHandle hm = table.handle_for(&model);
    const ObjectHandle hs = table.handle_for(&sound);

    EXPECT_EQ(table.object_for_handle<Model>(hm), &model);
    EXPECT_EQ(table.object_for_handle<Sound>(hm), nullptr);
    EXPECT_EQ(table.object_for_handle<Sound>(hs), &sound);
    EXPECT_EQ(table.object_for_handle<Model>(hs), nullptr);
    EXPECT_EQ(table.object_for_handle<int>(hm), nullptr);

    // Dropping as the wrong type forgets nothing.
    table.drop_handle(reinterpret_cast<const Sound*>(&model));
    EXPECT_EQ(table.object_for_handle<Model>(hm), &model);
}

TEST(Handles, BaseAndDerivedAreDifferentTypes) {
    // The type is the one named when the handle was given; a vehicle's handle is not an entity's.
    HandleTable table;
    Vehicle vehicle;
    const ObjectHandle as_vehicle = table.handle_for(&vehicle);
    const ObjectHandle as_entity = table.handle_for<Entity>(&vehicle);
    EXPECT_NE(as_vehicle, as_entity);
    EXPECT_EQ(table.object_for_handle<Vehicle>(as_vehicle), &vehicle);
    EXPECT_EQ(table.object_for_handle<Entity>(as_vehicle), nullptr);
    EXPECT_EQ(table.object_for_handle<Entity>(as_entity), &vehicle);
    EXPECT_EQ(table.object_for_handle<Vehicle>(as_entity), nullptr);
}

TEST(Handles, TwoObjectsAtOneAddressKeepTheirOwnHandles) {
    HandleTable table;
    Pilot pilot;
    ASSERT_EQ(static_cast<void*>(&pilot), static_cast<void*>(&pilot.portrait));
    const ObjectHandle hp = table.handle_for(&pilot);
    const ObjectHandle hm = table.handle_for(&pilot.portrait);
    EXPECT_NE(hp, hm);
    EXPECT_EQ(table.handle_for(&pilot), hp);
    EXPECT_EQ(table.handle_for(&pilot.portrait), hm);
    EXPECT_EQ(table.object_for_handle<Pilot>(hp), &pilot);
    EXPECT_EQ(table.object_for_handle<Model>(hm), &pilot.portrait);
    EXPECT_EQ(table.object_for_handle<Model>(hp), nullptr);

    // Dropping the member leaves the record's handle alone.
    table.drop_handle(&pilot.portrait);
    EXPECT_EQ(table.object_for_handle<Model>(hm), nullptr);
    EXPECT_EQ(table.object_for_handle<Pilot>(hp), &pilot);
    EXPECT_EQ(table.handle_for(&pilot), hp);
}

TEST(Handles, ConstViewAndDeclaredOnlyTypes) {
    HandleTable table;
    Model model;
    const ObjectHandle h = table.handle_for(&model);
    const Model* seen = table.object_for_handle<const Model>(h);
    EXPECT_EQ(seen, &model);
    table.drop_handle(seen);
    EXPECT_EQ(table.object_for_handle<Model>(h), nullptr);

    Opaque opaque;
    const ObjectHandle ho = give_opaque(table, &opaque);
    EXPECT_EQ(ho, 0x100002u);
    EXPECT_EQ(find_opaque(table, ho), &opaque);
    EXPECT_EQ(table.object_for_handle<Model>(ho), nullptr);
}

TEST(Handles, ManyObjectsWithEveryThirdDropped) {
    HandleTable table;
    constexpr int kCount = 3000;
    auto models = std::make_unique<Model[]>(kCount);
    for (int i = 0; i < kCount; ++i) {
        ASSERT_EQ(table.handle_for(&models[i]), korv3::kFirstHandle + static_cast<ObjectHandle>(i));
    }
    for (int i = 0; i < kCount; i += 3) table.drop_handle(&models[i]);
    for (int i = 0; i < kCount; ++i) {
        const ObjectHandle h = korv3::kFirstHandle + static_cast<ObjectHandle>(i);
        EXPECT_EQ(table.object_for_handle<Model>(h), i % 3 == 0 ? nullptr : &models[i]) << i;
        if (i % 3 != 0) {
            EXPECT_EQ(table.handle_for(&models[i]), h) << i;
        }
    }
    // Asking again for the dropped ones appends them after everything given so far.
    for (int i = 0; i < kCount; i += 3) {
        EXPECT_EQ(table.handle_for(&models[i]),
                  korv3::kFirstHandle + static_cast<ObjectHandle>(kCount + i / 3));
    }
    EXPECT_EQ(table.given(), static_cast<std::size_t>(kCount + kCount / 3));
}

TEST(Handles, UntypedUseSharesTheObjectsTypedHandle) {
    HandleTable table;
    Sound sound;
    const ObjectHandle typed = table.handle_for(&sound);
    // The link asks with an address of no type: it gets the handle the object has.
    EXPECT_EQ(table.handle_for_any(&sound), typed);
    EXPECT_EQ(table.object_for_any_handle(typed), &sound);
    EXPECT_EQ(table.given(), 1u);

    // An object without a handle gets an untyped one, which no typed lookup resolves until typed code
    // names the object: that caller gets the same handle, now of its type.
    Model model;
    const ObjectHandle untyped = table.handle_for_any(&model);
    EXPECT_EQ(untyped, typed + 1);
    EXPECT_EQ(table.handle_for_any(&model), untyped);
    EXPECT_EQ(table.object_for_any_handle(untyped), &model);
    EXPECT_EQ(table.object_for_handle<Model>(untyped), nullptr);
    EXPECT_EQ(table.object_for_handle<Sound>(untyped), nullptr);
    EXPECT_EQ(table.handle_for(&model), untyped);
    EXPECT_EQ(table.object_for_handle<Model>(untyped), &model);
    EXPECT_EQ(table.object_for_handle<Sound>(untyped), nullptr);
    EXPECT_EQ(table.handle_for_any(&model), untyped);
    EXPECT_EQ(table.given(), 2u);
    // Another type of the same address gets its own handle.
    const ObjectHandle as_sound = table.handle_for(reinterpret_cast<Sound*>(&model));
    EXPECT_NE(as_sound, untyped);
    EXPECT_EQ(table.object_for_handle<Model>(typed), nullptr);
    const ObjectHandle model_typed = as_sound;

    EXPECT_EQ(table.handle_for_any(nullptr), korv3::kNoHandle);
    for (const ObjectHandle none : {ObjectHandle{0}, ObjectHandle{0x100000}, model_typed + 1}) {
        EXPECT_EQ(table.object_for_any_handle(none), nullptr) << none;
    }
}

TEST(Handles, DroppingForgetsTheUntypedHandleOfTheAddress) {
    // The deleting code drops the typed handle; an untyped handle of the same address must not
    // outlive it and name the next object made there.
    HandleTable table;
    auto vehicle = std::make_unique<Vehicle>();
    const ObjectHandle untyped = table.handle_for_any(vehicle.get());
    EXPECT_EQ(table.handle_for(vehicle.get()), untyped);
    EXPECT_EQ(table.object_for_handle<Vehicle>(untyped), vehicle.get());
    table.drop_handle(vehicle.get());
    EXPECT_EQ(table.object_for_any_handle(untyped), nullptr);
    EXPECT_EQ(table.object_for_handle<Vehicle>(untyped), nullptr);
    EXPECT_GT(table.handle_for_any(vehicle.get()), untyped);
    // Dropping as another type forgets the address's untyped handle as well.
    Sound other;
    const ObjectHandle by_link = table.handle_for_any(&other);
    table.drop_handle(reinterpret_cast<const Model*>(&other));
    EXPECT_EQ(table.object_for_any_handle(by_link), nullptr);

    // drop_all_handles forgets every type's handle; the handles stay stale.
    Pilot pilot;
    const ObjectHandle as_pilot = table.handle_for(&pilot);
    const ObjectHandle as_model = table.handle_for(&pilot.portrait);
    const ObjectHandle any = table.handle_for_any(&pilot);
    EXPECT_EQ(any, as_pilot);
    table.drop_all_handles(&pilot);
    EXPECT_EQ(table.object_for_handle<Pilot>(as_pilot), nullptr);
    EXPECT_EQ(table.object_for_handle<Model>(as_model), nullptr);
    EXPECT_EQ(table.object_for_any_handle(any), nullptr);
    const ObjectHandle again = table.handle_for(&pilot);
    EXPECT_GT(again, any);
    EXPECT_EQ(table.handle_for_any(&pilot), again);
    table.drop_all_handles(nullptr);
    table.drop_all_handles(&pilot);
    table.drop_all_handles(&pilot);
    EXPECT_EQ(table.object_for_any_handle(again), nullptr);
}

TEST(Handles, AMechIsOneObjectAsEntityAndAsVehicle) {
    // The AI names a mech as an entity record, the engine as a vehicle record: one handle, and a lookup
    // as the vehicle record checks that the entity is one.
    HandleTable table;
    korv3::VehicleRecord mech;
    korv3::EntityRecord other(korv3::EntityType::vehicle);
    const ObjectHandle as_entity = table.handle_for(static_cast<korv3::EntityRecord*>(&mech));
    EXPECT_EQ(table.handle_for(&mech), as_entity);
    EXPECT_EQ(table.object_for_handle<korv3::VehicleRecord>(as_entity), &mech);
    EXPECT_EQ(table.object_for_handle<korv3::EntityRecord>(as_entity), &mech);
    const ObjectHandle not_a_mech = table.handle_for(static_cast<korv3::EntityRecord*>(&other));
    EXPECT_EQ(table.object_for_handle<korv3::VehicleRecord>(not_a_mech), nullptr);
    EXPECT_EQ(table.object_for_handle<korv3::EntityRecord>(not_a_mech), &other);
    table.drop_handle(&mech);
    EXPECT_EQ(table.object_for_handle<korv3::EntityRecord>(as_entity), nullptr);
}

TEST(Handles, TablesAreIndependent) {
    HandleTable one, two;
    Model a, b;
    EXPECT_EQ(one.handle_for(&a), korv3::kFirstHandle);
    EXPECT_EQ(two.handle_for(&b), korv3::kFirstHandle);
    EXPECT_EQ(one.object_for_handle<Model>(korv3::kFirstHandle), &a);
    EXPECT_EQ(two.object_for_handle<Model>(korv3::kFirstHandle), &b);
}

}  // namespace
