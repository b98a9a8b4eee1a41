// Lays out arbitrary reader text as a dialog section on the built-in 2D host
// and binds a control, a check button, a slider, an edit bar, a list box, a
// line and a text to it; then builds a message box from the same text and
// runs it for a few frames.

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
        qtwod::MessageBox box(tree, "MESSAGEBOX", true);
        host.box = &box;
        box.run("message", "title", 3);
        host.box = nullptr;
    }
    qtwod::set_current_host(nullptr);
    qrdr::free_node(tree);
    return 0;
}
