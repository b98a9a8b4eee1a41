// Nets shown beside the edited one: the viewers of the list, and the net
// viewer window that shows a net file picked from the open archives.

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qutil/compat.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/net_editor/net_editor.h"

namespace korv3 {

namespace {

// Owned here and null while the window is closed; the viewer list only refers to it.
NetViewer* g_window_viewer = nullptr;
int g_file_selected = 0;

// An edit copy of `running`: the edit net holds it.
bool copy_of(const ShownNet* shown, const ai::AiNet* running) {
    // Compares the held net by address. A null running net would match a copy that holds none, so
    // callers test for null first.
    return shown != nullptr && shown->net != nullptr && shown->net->held() == running;
}

// Net files by name: "net_" or "reg_" first, ".qrd" last, at least five
// characters, letters compared without case.
bool listed_name(const std::string& name) {
    // Keeps size() - 4 below from wrapping around. The shortest name that passes all the tests is
    // "net_.qrd", with eight characters.
    if (name.size() < 5) return false;
    const std::string head = name.substr(0, 4);
    return compat::stricmp_ascii(name.c_str() + name.size() - 4, ".qrd") == 0 &&
           (compat::stricmp_ascii(head.c_str(), "net_") == 0 || compat::stricmp_ascii(head.c_str(), "reg_") == 0);
}

}  // namespace

// Can be called again when nothing is shown, since shown_net_end accepts null.
void NetViewer::close() {
    shown_net_end(shown);
    shown = nullptr;
}

void NetViewer::show(ai::AiNet* running) {
    // A viewer that already shows this net keeps its copy and its view. A null net skips this
    // test, so show(nullptr) always empties the viewer.
    if (running != nullptr && copy_of(shown, running)) return;
    // Comes before the search of the list, which may include this viewer. When the net is shown
    // elsewhere, this viewer is left empty.
    close();
    if (running == nullptr) return;
    if (copy_of(*net_edited(), running)) return;
    for (const NetViewer* viewer : net_viewers()) {
        if (copy_of(viewer->shown, running)) return;
    }
    shown = shown_net_make(new ai::CQAiNetEdit(running->number, nullptr, false));
}

// The viewer must be taken off the list before it is deleted. Duplicates are not checked for: a
// viewer added twice would run twice a frame.
void net_viewer_add(NetViewer* viewer) {
    net_viewers().push_back(viewer);
}

void net_viewer_remove(NetViewer* viewer) {
    viewer->close();
    std::vector<NetViewer*>& list = net_viewers();
    // Takes out every entry for this viewer, and does nothing if it was not listed.
    list.erase(std::remove(list.begin(), list.end(), viewer), list.end());
}

EditorForm& net_view_form() {
    static EditorForm form;
    return form;
}

EditorForm& net_file_list_form() {
    static EditorForm form;
    return form;
}

std::vector<std::string>& net_file_names() {
    static std::vector<std::string> names;
    return names;
}

NetViewer* net_view_window_viewer() {
    return g_window_viewer;
}

void net_editor_params() {
    if (*net_edited() == nullptr) return;
    net_view_window();
}

void net_view_window() {
    if (g_window_viewer == nullptr) {
        g_window_viewer = new NetViewer();
        net_viewer_add(g_window_viewer);
    }
    // A null name only closes the net shown before, so the window opens empty even when its viewer
    // is reused.
    net_view_load(nullptr);
    net_view_window_build();
}

// The label is fixed text, so the form is built again after a file is loaded to show the new name.
void net_view_window_build() {
    EditorForm fresh;
    EditorForm& form = net_view_form();
    form = std::move(fresh);
    form.title = "Ai Network Editor";
    form.modal = false;
    const ShownNet* shown = g_window_viewer != nullptr ? g_window_viewer->shown : nullptr;
    if (shown != nullptr && shown->net != nullptr && shown->net->file() != nullptr &&
        !shown->net->file()->name().empty()) {
        FormField text;
        text.label = "showing " + shown->net->file()->name();
        form.fields.push_back(std::move(text));
    }
    form.buttons.push_back(FormButton{"OK", [] { net_view_window_close(); }});
    form.buttons.push_back(FormButton{"Cancel", [] { net_view_window_close(); }});
    form.buttons.push_back(FormButton{"Open", [] { net_file_list_open(); }});
    editor_window_open(&form);
}

void net_view_load(const char* file_name) {
    if (g_window_viewer == nullptr) return;
    g_window_viewer->close();
    if (file_name == nullptr) return;
    // The file's copy stands for no running net: it asks for a number of the
    // edit copies' own range that no net uses, so it reads the file named.
    const std::optional<std::int32_t> number = qnet::free_net_number(400, 400, 500);
    // With no free number the viewer stays empty, as the earlier net has already been closed.
    if (!number) return;
    g_window_viewer->shown = shown_net_make(new ai::CQAiNetEdit(*number, file_name, false));
}

void net_view_window_close() {
    editor_window_close(&net_view_form());
    editor_window_close(&net_file_list_form());
    if (g_window_viewer == nullptr) return;
    // The viewer leaves the list before it is deleted; otherwise net_views_frame would meet a
    // dangling pointer.
    net_viewer_remove(g_window_viewer);
    delete g_window_viewer;
    g_window_viewer = nullptr;
}

void net_file_list_open() {
    std::vector<std::string>& names = net_file_names();
    names.clear();
    for (const qrdr::ArchivePtr& archive : qrdr::reader_state().archives) {
        if (!archive) continue;
        for (std::int32_t k = 0; k < archive->count; ++k) {
            const char* stored = archive->index[k].name;
            // A stored name may fill its whole array without an ending zero, so the length is
            // bounded by the array.
            const std::string name(stored, strnlen(stored, sizeof archive->index[k].name));
            // A name found in several archives is listed once. This comparison minds case, so
            // "net_01.qrd" and "NET_01.QRD" both appear.
            if (listed_name(name) && std::find(names.begin(), names.end(), name) == names.end())
                names.push_back(name);
        }
    }
    std::sort(names.begin(), names.end());
    if (g_window_viewer == nullptr) return;
    // The list may have changed since the last opening, so an old index could mean another file.
    g_file_selected = 0;
    EditorForm fresh;
    EditorForm& form = net_file_list_form();
    form = std::move(fresh);
    form.title = "Open a net file";
    form.modal = false;
    FormField list;
    list.label = "##files";
    list.kind = FormField::kChoice;
    // The choices keep the order of names, so the selected index can be used on either.
    list.choices = names;
    list.int_value = &g_file_selected;
    form.fields.push_back(std::move(list));
    form.buttons.push_back(FormButton{"Open", [] { net_file_list_ok(); }});
    form.buttons.push_back(FormButton{"Cancel", [] { net_file_list_cancel(); }});
    editor_window_open(&form);
}

void net_file_list_ok() {
    const std::vector<std::string>& names = net_file_names();
    // With no files found the index is 0 and the size is 0, so nothing is loaded and the net shown
    // before stays.
    if (g_window_viewer != nullptr && g_file_selected >= 0 &&
        static_cast<std::size_t>(g_file_selected) < names.size()) {
        const std::string chosen = names[static_cast<std::size_t>(g_file_selected)];
        net_view_load(chosen.c_str());
    }
    editor_window_close(&net_file_list_form());
    net_view_window_build();
}

// Leaves the viewer alone, so the net it shows stays as it was.
void net_file_list_cancel() {
    editor_window_close(&net_file_list_form());
}

}  // namespace korv3
