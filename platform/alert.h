#pragma once
// The old game's message boxes: a notice, and an OK/Cancel question answered
// 1 (OK) or 2 (Cancel).

#include <cstdint>
#include <string>

namespace platform {

class Alert {
public:
    // Operation 0.
    virtual ~Alert() = default;
    // 1.
    virtual void notice(const std::string& text) = 0;
    // 2: `style` carries the old message box's icon and button bits.
    virtual std::int32_t ask(const std::string& text, const std::string& caption, std::int32_t style) = 0;
    // 3: forgets the hook through which questions were shown as the game's own
    // boxes while the game ran; an alert without one does nothing.
    virtual void clear_hook() {}

protected:
    Alert() = default;
    Alert(const Alert&) = default;
    Alert& operator=(const Alert&) = default;
};

}  // namespace platform
