/*
 * Draws the open editor forms as Dear ImGui windows and, while a draw list is recording, tells it
 * what was shown and where. EditorUi::frame starts a Dear ImGui frame, runs the draw callback,
 * renders, hands the result to place_editor_windows, and then records the GPU pass. Widgets write
 * straight into the values their rows point to, while commits, changes and button presses go out
 * through the editor_defer calls. Drawing fills g_placed and g_tip, and place_editor_windows
 * empties them afterwards, so the two steps must run in that order within one frame.
 */
#include "sdlfe/editor/editor_ui.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "draxel/qtwod/draw_list.h"
#include "imgui.h"
#include "imgui_impl_sdl3.h"
#include "imgui_impl_sdlgpu3.h"
#include "imgui_internal.h"
#include "upgrades/editor/field_exchange.h"
#include "upgrades/editor/help.h"

namespace sdlfe {

namespace {

using korv3::EditorForm;
using korv3::FormField;

constexpr std::size_t kTextBuffer = 256;

// A text row's buffer: the bound text cut to 255 bytes.
struct TextBuffer {
    // The zero fill supplies the terminator: a 300-byte text copies 255 bytes and leaves the last
    // one zero. A null text gives an empty buffer.
    char bytes[kTextBuffer] = {};
    explicit TextBuffer(const std::string* text) {
        if (text == nullptr) return;
        const std::size_t n = std::min(text->size(), kTextBuffer - 1);
        std::memcpy(bytes, text->data(), n);
    }
};

// The words and places of what the editor's windows showed this frame, kept
// for the draw list only while a test has it recording.
struct PlacedItem {
    // The root window, since place_editor_windows lists no child windows. The pointer is borrowed
    // from Dear ImGui and used only within the frame that recorded it.
    const ImGuiWindow* window = nullptr;
    std::string words;
    ImRect rect;
    bool button = false;
};
std::vector<PlacedItem> g_placed;
// The words of the tip shown this frame.
std::string g_tip;

void show_tip(const char* text) {
    ImGui::SetTooltip("%s", text);
    if (qtwod::draw_list::recording()) g_tip = text;
}

// Dear ImGui hides a label from "##" on, so "Name##2" gives "Name" and "##edit" gives an empty
// string.
std::string shown_words(const char* label) {
    return std::string(label, ImGui::FindRenderedTextEnd(label));
}

// The item just drawn: its label's words and the item's box. `beside` for an
// item whose box leaves out the label drawn to its right (a list box).
void place(const char* label, bool button = false, bool beside = false) {
    // This reads Dear ImGui's last-item state, so it must follow its widget before another item is
    // submitted.
    if (!qtwod::draw_list::recording()) return;
    std::string words = shown_words(label);
    if (words.empty()) return;
    ImRect rect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (beside) rect.Max.x += ImGui::GetStyle().ItemInnerSpacing.x + ImGui::CalcTextSize(words.c_str()).x;
    g_placed.push_back(PlacedItem{ImGui::GetCurrentWindow()->RootWindow, std::move(words), rect, button});
}

// Rounds outwards so the whole item stays inside the box: 10.4 to 20.2 becomes 10 to 21.
qtwod::Rect on_screen(const ImRect& r) {
    return qtwod::Rect{
        static_cast<std::int32_t>(std::floor(r.Min.x)), static_cast<std::int32_t>(std::floor(r.Min.y)),
        static_cast<std::int32_t>(std::ceil(r.Max.x)), static_cast<std::int32_t>(std::ceil(r.Max.y))};
}

// Tests the last submitted item, so it too must come right after the widget it explains. An item
// for which editor_tip returns null shows nothing.
void tip(const EditorForm& form, const std::string& item) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) return;
    if (const char* text = korv3::editor_tip(form.title, item)) show_tip(text);
}

// One row; true when it counts as changed this frame.
bool field(EditorForm& form, FormField& row) {
    const char* label = row.label.c_str();
    switch (row.kind) {
        case FormField::kText:
            ImGui::TextUnformatted(label);
            place(label);
            return false;
        case FormField::kInt: {
            const bool changed = ImGui::InputInt(label, row.int_value, 1, 100);
            place(label);
            return changed;
        }
        case FormField::kOptionalFloat: {
            bool changed = false;
            bool on = true;
            // Without an enabled pointer the row has no checkbox and the number can be edited at
            // all times.
            if (row.enabled != nullptr) {
                on = *row.enabled != 0;
                // The checkbox label is the same in each such row, so the row's label is pushed to
                // keep their ids apart.
                ImGui::PushID(label);
                if (ImGui::Checkbox("##on", &on)) {
                    *row.enabled = on ? 1 : 0;
                    changed = true;
                }
                ImGui::PopID();
                ImGui::SameLine();
            }
            // Uses the state after the click, so ticking the box unlocks the number in the same
            // frame.
            ImGui::BeginDisabled(!on);
            changed |= ImGui::InputFloat(label, row.float_value, 0.0f, 0.0f, "%.3f");
            place(label);
            ImGui::EndDisabled();
            return changed;
        }
        case FormField::kCheck: {
            const bool changed = ImGui::Checkbox(label, row.flag);
            place(label);
            return changed;
        }
        case FormField::kTriState: {
            static const char* const kItems[] = {"as the default", "yes", "no"};
            // Folds two flags into one index: unset is 0, set and true is 1, set and false is 2.
            // Picking "no" stores is_set true and flag false; picking "as the default" clears
            // both.
            int item = !*row.is_set ? 0 : (*row.flag ? 1 : 2);
            const bool changed = ImGui::Combo(label, &item, kItems, 3);
            place(label);
            if (!changed) return false;
            *row.is_set = item != 0;
            *row.flag = item == 1;
            return true;
        }
        case FormField::kTextInput: {
            TextBuffer buffer(row.text);
            std::size_t capacity = kTextBuffer;
            // The capacity counts the terminator: a max_length of 8 gives 9. A missing limit, or
            // one outside 1 to 254, leaves the full buffer of 256.
            if (row.max_length != nullptr && *row.max_length >= 1 && *row.max_length <= 254)
                capacity = *row.max_length + 1;
            const ImGuiInputTextFlags flags = row.read_only ? ImGuiInputTextFlags_ReadOnly : 0;
            const bool edited = ImGui::InputText(label, buffer.bytes, capacity, flags);
            place(label);
            if (edited && row.text != nullptr) *row.text = buffer.bytes;
            // With a commit handler the text still follows each edit, but the row reports no
            // change. The commit is queued when the box loses focus, even if nothing was typed.
            if (row.on_commit) {
                if (ImGui::IsItemDeactivated()) korv3::editor_defer_commit(&form, row.on_commit);
                return false;
            }
            return edited;
        }
        case FormField::kChoice: {
            // Gathered anew every frame: the list may change under the row.
            const std::vector<std::string> texts =
                row.options != nullptr ? row.options->texts() : row.choices;
            // A choice with bound text also gets a free edit box. Typing sets the index to -1,
            // because the text no longer stands for a listed entry.
            if (row.text != nullptr) {
                ImGui::PushID(label);
                TextBuffer buffer(row.text);
                if (ImGui::InputText("##edit", buffer.bytes, kTextBuffer)) {
                    *row.text = buffer.bytes;
                    *row.int_value = -1;
                }
                if (ImGui::IsItemDeactivatedAfterEdit()) korv3::editor_defer_commit(&form, row.on_commit);
                ImGui::PopID();
            }
            std::vector<const char*> items;
            items.reserve(texts.size());
            // These pointers lead into the strings of texts, which must stay unchanged until the
            // widget call below has returned.
            for (const std::string& t : texts) items.push_back(t.c_str());
            // Kept so that picking the entry already selected leaves the text alone. After typing
            // the index is -1, so picking any listed entry replaces the text.
            const int before = *row.int_value;
            const int count = static_cast<int>(items.size());
            // Up to eight entries make a drop-down; nine or more make a list box twelve rows high.
            // The place call below uses the same limit, since only the list box needs its label
            // added to the rect.
            const bool changed = count < 9 ? ImGui::Combo(label, row.int_value, items.data(), count)
                                           : ImGui::ListBox(label, row.int_value, items.data(), count, 12);
            place(label, false, count >= 9);
            if (changed && row.text != nullptr && *row.int_value >= 0 && *row.int_value < count &&
                *row.int_value != before)
                *row.text = texts[static_cast<std::size_t>(*row.int_value)];
            return changed;
        }
        case FormField::kTree:
            if (row.tree != nullptr) draw_tree_node(*row.tree);
            return false;
        case FormField::kTabBar: {
            // Starting from the stored index means that a bar which is not drawn reports no
            // change. Dear ImGui holds which tab is open, and int_value follows it.
            int selected = row.int_value != nullptr ? *row.int_value : 0;
            if (ImGui::BeginTabBar(label)) {
                for (std::size_t i = 0; i < row.choices.size(); ++i) {
                    const bool open = ImGui::BeginTabItem(row.choices[i].c_str());
                    place(row.choices[i].c_str());
                    tip(form, "tab " + row.choices[i]);
                    if (open) {
                        selected = static_cast<int>(i);
                        ImGui::EndTabItem();
                    }
                }
                ImGui::EndTabBar();
            }
            if (row.int_value == nullptr || selected == *row.int_value) return false;
            *row.int_value = selected;
            return true;
        }
        case FormField::kMultiCheck: {
            int& value = *row.int_value;
            // The value is 0 for clear, 1 for ticked and 2 for mixed. Checkbox only reports the
            // click; what it writes into ticked is dropped and the next value is worked out below.
            bool ticked = value == 1;
            const bool mixed = value == 2;
            if (mixed) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
            const bool clicked = ImGui::Checkbox(label, &ticked);
            place(label);
            if (mixed) ImGui::PopItemFlag();
            if (!clicked) return false;
            // With states at 2 a click cycles 0, 1, 2, 0. Otherwise it toggles, and a mixed 2 goes
            // to 0.
            value = row.states == 2 ? (value + 1) % 3 : (value == 0 ? 1 : 0);
            return true;
        }
        case FormField::kRadio: {
            ImGui::TextUnformatted(label);
            place(label);
            // Keeps equal choice names in different radio rows from sharing an id.
            ImGui::PushID(label);
            bool pressed = false;
            for (std::size_t i = 0; i < row.choices.size(); ++i) {
                ImGui::SameLine();
                if (ImGui::RadioButton(row.choices[i].c_str(), *row.int_value == static_cast<int>(i))) {
                    *row.int_value = static_cast<int>(i);
                    pressed = true;
                }
                place(row.choices[i].c_str());
            }
            ImGui::PopID();
            return pressed;
        }
        case FormField::kButton: {
            const bool pressed = ImGui::Button(label);
            place(label, true);
            return pressed;
        }
        default:
            return false;
    }
}

void form(EditorForm& f, int index) {
    // This id goes on the enclosing window's stack, so each path pops it only after End or
    // EndPopup. The form's address keeps the popup ids of modal forms with equal titles apart.
    ImGui::PushID(&f);
    if (f.modal) {
        // Asked for on every frame the form is listed; NoReopen keeps a popup that is already open
        // from being set up again.
        ImGui::OpenPopup(f.title.c_str(), ImGuiPopupFlags_NoReopen);
        if (!ImGui::BeginPopupModal(f.title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::PopID();
            return;
        }
    } else {
        // Staggers new windows by their place in the list: index 0 starts at (260, 40), index 2 at
        // (308, 88). Later frames leave the window where the user moved it.
        ImGui::SetNextWindowPos(
            ImVec2(260.0f + 24.0f * static_cast<float>(index), 40.0f + 24.0f * static_cast<float>(index)),
            ImGuiCond_FirstUseEver);
        // Begin needs its End even when it returns false, whereas a BeginPopupModal that returns
        // false must not be followed by EndPopup.
        if (!ImGui::Begin(f.title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::End();
            ImGui::PopID();
            return;
        }
    }
    // The page chosen by the latest tab bar drawn so far. A row with a negative page shows on
    // every page; a row with a page number must come after the tab bar that selects it.
    int page = -1;
    for (std::size_t i = 0; i < f.fields.size(); ++i) {
        FormField& row = f.fields[i];
        if (row.page >= 0 && row.page != page) continue;
        const bool changed = field(f, row);
        if (row.kind != FormField::kText && row.kind != FormField::kTabBar) tip(f, row.label);
        // Queued, not called, so a handler cannot reshape the fields while this loop holds a
        // reference to one.
        if (changed && row.on_change) korv3::editor_defer_change(&f, i);
        // field() has already stored a new tab, so its rows appear in this same frame. With a
        // page_base of 10, tab 1 selects page 11, which gives several tab bars separate page
        // ranges.
        if (row.kind == FormField::kTabBar && row.int_value != nullptr) page = *row.int_value + row.page_base;
    }
    for (std::size_t i = 0; i < f.buttons.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        const std::string& label = f.buttons[i].label;
        // Buttons of the same label stay apart in Dear ImGui; a press still
        // names the label, so the first of them runs.
        ImGui::PushID(static_cast<int>(i));
        const bool pressed = ImGui::Button(label.c_str());
        place(label.c_str(), true);
        tip(f, label);
        ImGui::PopID();
        if (pressed) korv3::editor_defer_press(&f, label);
    }
    if (f.modal) {
        ImGui::EndPopup();
    } else {
        ImGui::End();
    }
    ImGui::PopID();
}

}  // namespace

void draw_tree_node(korv3::FormTreeNode& node) {
    // The node's own flag is imposed before drawing and the result read back below, so both a
    // click and a change made elsewhere in the program take effect.
    ImGui::SetNextItemOpen(node.open, ImGuiCond_Always);
    const ImGuiTreeNodeFlags flags = node.children.empty() ? ImGuiTreeNodeFlags_Leaf : 0;
    // The node's address serves as the id, so entries with equal text stay apart. The "%s" keeps
    // percent signs in the text literal.
    node.open = ImGui::TreeNodeEx(static_cast<const void*>(&node), flags, "%s", node.text.c_str());
    place(node.text.c_str());
    if (!node.open) return;
    for (korv3::FormTreeNode& child : node.children) draw_tree_node(child);
    // Needed once for each node reported open, leaves included, or the indent and id stack would
    // be left unbalanced.
    ImGui::TreePop();
}

void draw_editor_windows() {
    g_placed.clear();
    g_tip.clear();
    // A copy: forms opened or closed by what a frame queues take effect next frame.
    const std::vector<EditorForm*> forms = korv3::editor_windows();
    int index = 0;
    for (EditorForm* f : forms) form(*f, index++);
    // The menu's tip is shown only while Dear ImGui does not claim the mouse, as it does when the
    // pointer is over one of its windows.
    if (!ImGui::GetIO().WantCaptureMouse) {
        if (const char* text = korv3::editor_menu_tip()) show_tip(text);
    }
}

void place_editor_windows(const void* drawer) {
    // Also drops what was gathered if recording stopped between drawing and this call.
    if (!qtwod::draw_list::recording()) {
        g_placed.clear();
        return;
    }
    const ImGuiIO& io = ImGui::GetIO();
    qtwod::draw_list::placing_begins(drawer);
    qtwod::draw_list::view_size(drawer, static_cast<std::int32_t>(io.DisplaySize.x),
                                static_cast<std::int32_t>(io.DisplaySize.y));
    // The shown windows in the order they are drawn: the forms back to front,
    // then the popups and tips over them.
    std::vector<const ImGuiWindow*> shown;
    // The first pass takes ordinary windows, the second popups and tooltips. Each keeps the
    // context's back-to-front order, so a later position in shown means nearer the viewer.
    for (const bool over : {false, true}) {
        for (const ImGuiWindow* w : ImGui::GetCurrentContext()->Windows) {
            if (!w->Active || w->Hidden || (w->Flags & ImGuiWindowFlags_ChildWindow) != 0) continue;
            const bool popup = (w->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_Tooltip)) != 0;
            if (popup == over) shown.push_back(w);
        }
    }
    for (const ImGuiWindow* w : shown) qtwod::draw_list::panel_placed(drawer, on_screen(w->Rect()), true);
    // What a later window covers is not seen whole: it is left out.
    const auto covered = [&shown](const ImGuiWindow* w, const ImRect& r) {
        // A window that is not in shown counts as covered, which drops its items. Otherwise even a
        // partial overlap by a later window's box is enough to leave the item out.
        const auto at = std::find(shown.begin(), shown.end(), w);
        if (at == shown.end()) return true;
        return std::any_of(at + 1, shown.end(),
                           [&r](const ImGuiWindow* above) { return above->Rect().Overlaps(r); });
    };
    const auto put = [&](const ImGuiWindow* w, const std::string& words, const ImRect& r, bool button) {
        if (covered(w, r)) return;
        // Dear ImGui gives tooltip windows internal names that start with "##", which would come
        // out empty, so they get a fixed title. A button "OK" in a window "Map" becomes control
        // "Map:OK" in dialog "editor:Map".
        const std::string title = (w->Flags & ImGuiWindowFlags_Tooltip) != 0 ? "tip" : shown_words(w->Name);
        qtwod::draw_list::PlacedText placed;
        placed.words = words;
        placed.font = "editor";
        placed.size = static_cast<std::int32_t>(ImGui::GetFontSize());
        placed.rect = on_screen(r);
        placed.frame = on_screen(w->Rect());
        placed.control = title + ":" + words;
        placed.dialog = "editor:" + title;
        qtwod::draw_list::text_placed(drawer, placed);
        if (button) qtwod::draw_list::button_placed(drawer, placed.rect, placed.control, placed.dialog);
    };
    for (const ImGuiWindow* w : shown) {
        if ((w->Flags & ImGuiWindowFlags_NoTitleBar) == 0)
            put(w, shown_words(w->Name), w->TitleBarRect(), false);
        if ((w->Flags & ImGuiWindowFlags_Tooltip) != 0 && !g_tip.empty()) put(w, g_tip, w->InnerRect, false);
    }
    for (const PlacedItem& item : g_placed) put(item.window, item.words, item.rect, item.button);
    g_placed.clear();
    g_tip.clear();
}

// Only stores its arguments; Dear ImGui starts later, on demand. The window and device are
// borrowed, and draw can be replaced to show other content.
EditorUi::EditorUi(SDL_Window* window_in, SDL_GPUDevice* device_in, std::function<bool()> active_in)
    : draw(draw_editor_windows), window(window_in), device(device_in), active(std::move(active_in)) {}

EditorUi::~EditorUi() {
    // Runs even if Dear ImGui never started. The backends then go down in reverse order of
    // starting, before their context, and the GPU device must still exist at that point.
    qtwod::draw_list::view_gone(this);
    if (!started) return;
    ImGui_ImplSDLGPU3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
}

bool EditorUi::start() {
    // Repeated calls are cheap once it has started. A failed attempt undoes its own steps and
    // leaves started false, so the next event or frame tries again.
    if (started) return true;
    if (window == nullptr || device == nullptr) return false;
    // Differs from the old game: the headers are checked against the linked
    // library's own version, not against a version text written here.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // No settings file is read or written, so window positions last only as long as the context.
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsDark();
    // SDL returns 0 on failure, and the default sizes then stay. A scale of 1.5 enlarges both the
    // spacing and the font by half.
    const float scale = SDL_GetWindowDisplayScale(window);
    if (scale > 0.0f) {
        ImGuiStyle& style = ImGui::GetStyle();
        style.ScaleAllSizes(scale);
        style.FontScaleDpi = scale;
    }
    if (!ImGui_ImplSDL3_InitForSDLGPU(window)) {
        ImGui::DestroyContext();
        return false;
    }
    ImGui_ImplSDLGPU3_InitInfo info;
    info.Device = device;
    // The renderer's pipeline is built for this format and sample count, so the texture later
    // passed to frame() must match both.
    info.ColorTargetFormat = colour_format != 0 ? static_cast<SDL_GPUTextureFormat>(colour_format)
                                                : SDL_GetGPUSwapchainTextureFormat(device, window);
    info.MSAASamples = SDL_GPU_SAMPLECOUNT_1;
    if (!ImGui_ImplSDLGPU3_Init(&info)) {
        ImGui_ImplSDL3_Shutdown();
        ImGui::DestroyContext();
        return false;
    }
    started = true;
    return true;
}

bool EditorUi::event(const SDL_Event& e) {
    // The order matters: an empty callback is never called, and no context is created until the
    // editor is first active.
    if (!active || !active() || !start()) return false;
    // Dear ImGui is given the event whatever is returned. Its want flags below were settled at the
    // last NewFrame, so an event is judged by the previous frame's state.
    ImGui_ImplSDL3_ProcessEvent(&e);
    const ImGuiIO& io = ImGui::GetIO();
    // Key down and up, text editing and text input; mouse motion, buttons and wheel.
    const auto type = static_cast<std::uint32_t>(e.type);
    if (type >= 0x300 && type <= 0x303) return io.WantTextInput || io.WantCaptureKeyboard;
    if (type >= 0x400 && type <= 0x403) return io.WantCaptureMouse;
    return false;
}

void EditorUi::frame(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* swapchain) {
    // While the editor is off the draw list is told the view is gone, so that it does not go on
    // listing the last frame's windows.
    if (!active || !active() || !start()) {
        qtwod::draw_list::view_gone(this);
        return;
    }
    // Both backends go first, because the platform one supplies the display size and time step
    // that ImGui::NewFrame reads.
    ImGui_ImplSDLGPU3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();
    if (draw) draw();
    ImGui::Render();
    // Comes after Render, when the frame's windows are final, and before the early returns, so a
    // recording works even without a command buffer or swapchain image.
    place_editor_windows(this);
    ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr || data->DisplaySize.x <= 0.0f || data->DisplaySize.y <= 0.0f) return;
    if (command_buffer == nullptr || swapchain == nullptr) return;
    // Uploads the vertex data in a copy pass of its own, which SDL does not allow inside a render
    // pass, so it must precede the one begun below.
    ImGui_ImplSDLGPU3_PrepareDrawData(data, command_buffer);
    SDL_GPUColorTargetInfo target{};
    target.texture = swapchain;
    // Loading keeps the game's image already in the texture; clearing would leave the dialogs on a
    // blank background.
    target.load_op = SDL_GPU_LOADOP_LOAD;
    target.store_op = SDL_GPU_STOREOP_STORE;
    SDL_GPURenderPass* pass = SDL_BeginGPURenderPass(command_buffer, &target, 1, nullptr);
    if (pass == nullptr) return;
    ImGui_ImplSDLGPU3_RenderDrawData(data, command_buffer, pass);
    SDL_EndGPURenderPass(pass);
    if (logged_lists != data->CmdListsCount) {
        std::printf("kv3: the editor's dialogs drawn over the game (%d lists)\n", data->CmdListsCount);
        logged_lists = data->CmdListsCount;
    }
}

}  // namespace sdlfe
