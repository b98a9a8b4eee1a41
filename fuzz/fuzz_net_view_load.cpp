// A net viewer's file from any bytes of the reader's binary form: the net
// viewer window loads the entry as the net it shows beside the edited one,
// runs its frames (marks, arrows, link requests) and closes again.

#include <cstddef>
#include <cstdint>
#include <string>

#include "korv3/ai/net_object.h"
#include "korv3/net_editor/net_editor.h"
#include "testing/qrd_entry_source.h"
#include "upgrades/editor/editor_form.h"
#include "upgrades/editor/tests/editor_fakes.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static kv3test::QrdEntrySource* source = new kv3test::QrdEntrySource();
    static korv3::testing::MeasuringHost* host = new korv3::testing::MeasuringHost();
    qtwod::set_current_host(host);
    source->put("fuzz_view.qrd", std::string(reinterpret_cast<const char*>(data), size));
    korv3::net_view_window();
    korv3::net_view_load("fuzz_view");
    if (korv3::NetViewer* viewer = korv3::net_view_window_viewer()) {
        for (int frame = 0; frame < 2; ++frame) korv3::net_views_frame(true);
        if (viewer->shown != nullptr) korv3::net_view_window_build();
    }
    korv3::net_view_window_close();
    korv3::editor_windows().clear();
    qnet::clear_nets();
    return 0;
}
