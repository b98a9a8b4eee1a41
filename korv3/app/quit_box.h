#pragma once
// The confirmation box of a running multiplayer mission, where the pause
// state is not used: Escape brings it up, accepting leaves the network game,
// cancelling goes back to the mission. While it is up with the fixes on, the
// Y and N keys answer only the box; their bindings come back when it goes.
//
// Main thread only.

#include <cstdint>

#include "draxel/qtwod/widgets.h"
#include "korv3/app/menu_screens.h"
#include "korv3/engine/base/menu_objects.h"

namespace korv3 {

class QuitBox : public qtwod::MessageBox, public QuitBoxCalls {
public:
    // The old game's key codes the box answers.
    static constexpr std::int32_t kKeyEscape = 1;
    static constexpr std::int32_t kKeyY = 21;
    static constexpr std::int32_t kKeyN = 49;

    // Built hidden, with only its OK and CANCEL buttons.
    QuitBox(GameEngine* facade, const char* dialog_file, const char* section_name);
    ~QuitBox() override;

    void toggle() override;
    std::int32_t handle_keys() override;
    // OK: the player leaves the network game.
    std::int32_t accept();
    std::int32_t cancel();
    // Puts the saved bindings back and hides the box; nothing while hidden.
    void close();
    void on_ok() override { accept(); }
    void on_cancel() override { cancel(); }
    bool shown() const { return shown_; }

    std::int32_t y_first = 0;
    std::int32_t y_second = 0;
    std::int32_t n_first = 0;
    std::int32_t n_second = 0;
    ShellButton button;
    std::int32_t device_command = 0;
    std::int32_t device_field = 0;
    GameEngine* engine = nullptr;

private:
    bool shown_ = false;
};

}  // namespace korv3
