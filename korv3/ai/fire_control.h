#pragma once
// A brain's fire control: what it shoots at and when. This is the least the
// brain needs of it (a restart on hits and manoeuvres, an update each frame);
// the firing plan itself is not built yet.

namespace korv3::ai {

class Brain;

class FireControl {
public:
    explicit FireControl(Brain* owner) : brain(owner) {}
    // Starts the plan over; the brain's manoeuvre flag is cleared with it.
    void restart();
    void update(float dt);

    Brain* brain;
};

}  // namespace korv3::ai
