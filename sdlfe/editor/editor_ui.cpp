#include "sdlfe/editor/editor_ui.h"

#include <SDL3/SDL.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
    char bytes[kTextBuffer] = {};
    explicit TextBuffer(const std::string* text) {
        if (text == nullptr) return;
        const std::size_t n = std::min(text->size(), kTextBuffer - 1);
        std::memcpy(bytes, text->data(), n);
    }
};

void tip(const EditorForm& form, const std::string& item) {
    if (!ImGui::IsItemHovered(ImGuiHoveredFlags_ForTooltip)) return;
    if (const char* text = korv3::editor_tip(form.title, item)) ImGui::SetTooltip("%s", text);
}

// One row; true when it counts as changed this frame.
bool field(EditorForm& form, FormField& row) {
    const char* label = row.label.c_str();
    switch (row.kind) {
        case FormField::kText:
            ImGui::TextUnformatted(label);
            return false;
        case FormField::kInt:
            return ImGui::InputInt(label, row.int_value, 1, 100);
        case FormField::kOptionalFloat: {
            bool changed = false;
            bool on = true;
            if (row.enabled != nullptr) {
                on = *row.enabled != 0;
                ImGui::PushID(label);
                if (ImGui::Checkbox("##on", &on)) {
                    *row.enabled = on ? 1 : 0;
                    changed = true;
                }
                ImGui::PopID();
                ImGui::SameLine();
            }
            ImGui::BeginDisabled(!on);
            changed |= ImGui::InputFloat(label, row.float_value, 0.0f, 0.0f, "%.3f");
            ImGui::EndDisabled();
            return changed;
        }
        case FormField::kCheck:
            return ImGui::Checkbox(label, row.flag);
        case FormField::kTriState: {
            static const char* const kItems[] = {"as the default", "yes", "no"};
            int item = !*row.is_set ? 0 : (*row.flag ? 1 : 2);
            if (!ImGui::Combo(label, &item, kItems, 3)) return false;
            *row.is_set = item != 0;
            *row.flag = item == 1;
            return true;
        }
        case FormField::kTextInput: {
            TextBuffer buffer(row.text);
            std::size_t capacity = kTextBuffer;
            if (row.max_length != nullptr && *row.max_length >= 1 && *row.max_length <= 254)
                capacity = *row.max_length + 1;
            const ImGuiInputTextFlags flags = row.read_only ? ImGuiInputTextFlags_ReadOnly : 0;
            const bool edited = ImGui::InputText(label, buffer.bytes, capacity, flags);
            if (edited && row.text != nullptr) *row.text = buffer.bytes;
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
            for (const std::string& t : texts) items.push_back(t.c_str());
            const int before = *row.int_value;
            const int count = static_cast<int>(items.size());
            const bool changed = count < 9 ? ImGui::Combo(label, row.int_value, items.data(), count)
                                           : ImGui::ListBox(label, row.int_value, items.data(), count, 12);
            if (changed && row.text != nullptr && *row.int_value >= 0 && *row.int_value < count &&
                *row.int_value != before)
                *row.text = texts[static_cast<std::size_t>(*row.int_value)];
            return changed;
        }
        case FormField::kTree:
            if (row.tree != nullptr) draw_tree_node(*row.tree);
            return false;
        case FormField::kTabBar: {
            int selected = row.int_value != nullptr ? *row.int_value : 0;
            if (ImGui::BeginTabBar(label)) {
                for (std::size_t i = 0; i < row.choices.size(); ++i) {
                    const bool open = ImGui::BeginTabItem(row.choices[i].c_str());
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
            bool ticked = value == 1;
            const bool mixed = value == 2;
            if (mixed) ImGui::PushItemFlag(ImGuiItemFlags_MixedValue, true);
            const bool clicked = ImGui::Checkbox(label, &ticked);
            if (mixed) ImGui::PopItemFlag();
            if (!clicked) return false;
            value = row.states == 2 ? (value + 1) % 3 : (value == 0 ? 1 : 0);
            return true;
        }
        case FormField::kRadio: {
            ImGui::TextUnformatted(label);
            ImGui::PushID(label);
            bool pressed = false;
            for (std::size_t i = 0; i < row.choices.size(); ++i) {
                ImGui::SameLine();
                if (ImGui::RadioButton(row.choices[i].c_str(), *row.int_value == static_cast<int>(i))) {
                    *row.int_value = static_cast<int>(i);
                    pressed = true;
                }
            }
            ImGui::PopID();
            return pressed;
        }
        case FormField::kButton:
            return ImGui::Button(label);
        default:
            return false;
    }
}

void form(EditorForm& f, int index) {
    ImGui::PushID(&f);
    if (f.modal) {
        ImGui::OpenPopup(f.title.c_str(), ImGuiPopupFlags_NoReopen);
        if (!ImGui::BeginPopupModal(f.title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::PopID();
            return;
        }
    } else {
        ImGui::SetNextWindowPos(
            ImVec2(260.0f + 24.0f * static_cast<float>(index), 40.0f + 24.0f * static_cast<float>(index)),
            ImGuiCond_FirstUseEver);
        if (!ImGui::Begin(f.title.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize)) {
            ImGui::End();
            ImGui::PopID();
            return;
        }
    }
    int page = -1;
    for (std::size_t i = 0; i < f.fields.size(); ++i) {
        FormField& row = f.fields[i];
        if (row.page >= 0 && row.page != page) continue;
        const bool changed = field(f, row);
        if (row.kind != FormField::kText && row.kind != FormField::kTabBar) tip(f, row.label);
        if (changed && row.on_change) korv3::editor_defer_change(&f, i);
        if (row.kind == FormField::kTabBar && row.int_value != nullptr) page = *row.int_value + row.page_base;
    }
    for (std::size_t i = 0; i < f.buttons.size(); ++i) {
        if (i > 0) ImGui::SameLine();
        const std::string& label = f.buttons[i].label;
        // Buttons of the same label stay apart in Dear ImGui; a press still
        // names the label, so the first of them runs.
        ImGui::PushID(static_cast<int>(i));
        const bool pressed = ImGui::Button(label.c_str());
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
    ImGui::SetNextItemOpen(node.open, ImGuiCond_Always);
    const ImGuiTreeNodeFlags flags = node.children.empty() ? ImGuiTreeNodeFlags_Leaf : 0;
    node.open = ImGui::TreeNodeEx(static_cast<const void*>(&node), flags, "%s", node.text.c_str());
    if (!node.open) return;
    for (korv3::FormTreeNode& child : node.children) draw_tree_node(child);
    ImGui::TreePop();
}

void draw_editor_windows() {
    // A copy: forms opened or closed by what a frame queues take effect next frame.
    const std::vector<EditorForm*> forms = korv3::editor_windows();
    int index = 0;
    for (EditorForm* f : forms) form(*f, index++);
    if (!ImGui::GetIO().WantCaptureMouse) {
        if (const char* text = korv3::editor_menu_tip()) ImGui::SetTooltip("%s", text);
    }
}

EditorUi::EditorUi(SDL_Window* window_in, SDL_GPUDevice* device_in, std::function<bool()> active_in)
    : draw(draw_editor_windows), window(window_in), device(device_in), active(std::move(active_in)) {}

EditorUi::~EditorUi() {
    if (!started) return;
    ImGui_ImplSDLGPU3_Shutdown();
    ImGui_ImplSDL3_Shutdown();
    ImGui::DestroyContext();
}

bool EditorUi::start() {
    if (started) return true;
    if (window == nullptr || device == nullptr) return false;
    // Differs from the old game: the headers are checked against the linked
    // library's own version, not against a version text written here.
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsDark();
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
    if (!active || !active() || !start()) return false;
    ImGui_ImplSDL3_ProcessEvent(&e);
    const ImGuiIO& io = ImGui::GetIO();
    // Key down and up, text editing and text input; mouse motion, buttons and wheel.
    const auto type = static_cast<std::uint32_t>(e.type);
    if (type >= 0x300 && type <= 0x303) return io.WantTextInput || io.WantCaptureKeyboard;
    if (type >= 0x400 && type <= 0x403) return io.WantCaptureMouse;
    return false;
}

void EditorUi::frame(SDL_GPUCommandBuffer* command_buffer, SDL_GPUTexture* swapchain) {
    if (!active || !active() || !start()) return;
    ImGui_ImplSDLGPU3_NewFrame();
    ImGui_ImplSDL3_NewFrame();
    ImGui::NewFrame();
    if (draw) draw();
    ImGui::Render();
    ImDrawData* data = ImGui::GetDrawData();
    if (data == nullptr || data->DisplaySize.x <= 0.0f || data->DisplaySize.y <= 0.0f) return;
    if (command_buffer == nullptr || swapchain == nullptr) return;
    ImGui_ImplSDLGPU3_PrepareDrawData(data, command_buffer);
    SDL_GPUColorTargetInfo target{};
    target.texture = swapchain;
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
