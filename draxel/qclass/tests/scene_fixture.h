#pragma once
// The scene tests' common ground: a capturing error handler and a fresh scene
// (empty pool and lists, empty matrix stack, default switches) for each test.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "draxel/qclass/node.h"

namespace scene_test {

struct Report {
    std::uint32_t kind;
    std::string source;
    std::int32_t line;
    std::string message;
};

// Every report since the test began.
std::vector<Report>& reports();

class Scene : public ::testing::Test {
protected:
    // True in fixtures that test the camera, world, light and sound classes
    // themselves: their rows of the class table stay in place.
    explicit Scene(bool class_rows = false) : class_rows_(class_rows) {}
    void SetUp() override;
    void TearDown() override;

    // A node of the given class with a zeroed class record of the given type.
    template <typename T>
    static qcls::Node* node_of(std::uint32_t class_type) {
        qcls::Node* n = qcls::node_alloc();
        n->class_type = class_type;
        n->class_data = new T{};
        return n;
    }
    static qcls::Node* named(qcls::Node* node, const char* name) {
        qcls::node_set_name(node, name);
        return node;
    }

    // Sequences, animates and switches are made only by the world file, which
    // refuses them; these make them as a file would leave them, each on its
    // class list (switches have none).
    // A running sequence stepping forward, with one new object3d child per
    // duration.
    static qcls::Node* make_sequence(std::initializer_list<float> durations);
    // A playing animate with one value a key (in every channel), factors 1
    // and its loop ending at the duration.
    static qcls::Node* make_animate(std::initializer_list<float> keys, float duration, std::int16_t loop);
    // A switch over `children` new object3d children with one mask a row, row
    // 0 in force.
    static qcls::Node* make_switch(std::int32_t children, std::initializer_list<std::int32_t> masks);

private:
    bool class_rows_;
};

}  // namespace scene_test
