#pragma once
// What the layers below the AI ask of a brain they hold only by its pointer
// (`EntityRecord::brain`): the AI fills the calls as it makes a brain, so no
// brain stands without them; with no brain made they stay empty.

#include <string>

namespace korv3::ai {

class Brain;

struct BrainFacts {
    // The pilot name of the brain's parameters; null when they name none.
    const std::string* (*pilot)(const Brain& brain) = nullptr;
};

inline BrainFacts& brain_facts() {
    static BrainFacts facts;
    return facts;
}

}  // namespace korv3::ai
