#pragma once
// The result record of a kit action: whether it worked, the folder it made or
// used (empty when none), and one sentence for the user.

#include <string>

namespace tolvek {

struct Outcome {
    bool ok = false;
    std::string folder;
    std::string text;
};

}  // namespace tolvek
