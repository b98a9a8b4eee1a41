// Lays out arbitrary reader text as a dialog section on the built-in 2D host
// and binds a control, a check button, a slider, an edit bar, a list box, a
// line and a text to it; binds the credits' scroll and the debriefing's
// controls from their sections and moves the scroll through a pass; then
// builds a message box from the same text and runs it for a few frames.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "draxel/qreader/node.h"
#include "draxel/qreader/text_form.h"
#include "draxel/qtwod/dialog.h"
#include "draxel/qtwod/edit.h"
#include "draxel/qtwod/primitives.h"
#include "draxel/qtwod/widgets.h"
#include "korv3/app/credits_screen.h"

namespace {

// The built-in host, but with a box that ends by itself after a few frames.
class QuietHost : public qtwod::Host {
public:
    void poll_input(std::int32_t) override {
        if (box != nullptr && ++frames > 3) box->frames_left = 0;
    }
    qtwod::MessageBox* box = nullptr;
    int frames = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 65536) return 0;
    std::string text(reinterpret_cast<const char*>(data), size);
    std::FILE* f = fmemopen(text.data(), text.size(), "r");
    if (f == nullptr) return 0;
    qrdr::text_directive_nesting() = 0;
    qrdr::Node* tree = qrdr::read_text_file(f);
    std::fclose(f);
    if (tree == nullptr) return 0;
    QuietHost host;
    qtwod::set_current_host(&host);
    {
        qtwod::Dialog d;
        d.load_section(tree, "MAINMENU", false);
        qtwod::Control control;
        qtwod::CheckButton check;
        qtwod::Slider slider;
        qtwod::EditBar bar;
        qtwod::ListBox list;
        qtwod::Line2D line;
        qtwod::FontText title;
        d.BindButton(&control, "PLAY");
        d.BindButton(&check, "CHECK");
        d.BindButton(&slider, "SLIDER");
        d.BindButton(&bar, "EDIT");
        d.BindButton(&list, "LIST");
        d.BindPrimitive(&line, "LINE");
        d.BindPrimitive(&title, "TITLE");
        list.entries = {"a", "b", "c"};
        list.select(1);
        slider.set_value(0.5f);
        bar.set_text("abc");
        d.set_active(1);
        d.update(0.1f);
        control.enter();
        control.click();
        control.leave();
        check.click();
        d.set_active(0);
    }
    {
        qtwod::Dialog d;
        d.load_section(tree, "CREDITSDIALOG", false);
        korv3::CreditsScroll scroll;
        qtwod::Text credit_text;
        d.BindPrimitive(&credit_text, "CREDIT_TEXT");
        d.BindButton(&scroll, "CREDITS_SCREEN");
        for (const float a : {0.0f, 0.25f, 0.5f, 1.0f}) {
            scroll.set_position(a);
            scroll.tick(0.1f);
        }
        (void)scroll.pass_seconds();
        d.remove(&scroll);
        d.remove(&credit_text);
    }
    {
        qtwod::Dialog d;
        d.load_section(tree, "WINMENU", false);
        qtwod::Control buttons[3];
        qtwod::Control cards[4];
        qtwod::Image background;
        const char* const button_names[3] = {"ICON_ABORT", "ICON_REPLAY", "ICON_CONTINUE"};
        const char* const card_names[4] = {"ICON_PLAYER0", "ICON_PLAYER1", "ICON_PLAYER2", "ICON_PLAYER3"};
        d.BindPrimitive(&background, "WIN_BACKGROUND");
        for (int i = 0; i < 3; ++i) d.BindButton(&buttons[i], button_names[i]);
        for (int i = 0; i < 4; ++i) d.BindButton(&cards[i], card_names[i]);
        d.set_active(1);
        d.update(0.1f);
        d.set_active(0);
    }
    {
        qtwod::MessageBox box(tree, "MESSAGEBOX", true);
        host.box = &box;
        box.run("message", "title", 3);
        host.box = nullptr;
    }
    qtwod::set_current_host(nullptr);
    qrdr::free_node(tree);
    return 0;
}
