#pragma once
// The record of every editor window: a title, rows, a button line and a modal
// flag. Window code owns its form (a static record), fills it and puts it on
// the process-wide open list; the drawing pass draws the list and queues what
// the user did, and the editor's frame step runs the queue at the start of the
// next frame. The records are passive: their rows point at values that the
// window's own code keeps.
//
// Main thread only; no locks.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace qcls {
struct Node;
}

namespace korv3 {

class OptionList;

// One entry of a kind-7 tree row; the world tree fills these. `node` is the
// scene node it stands for (null for an area entry), kept for its owner.
struct FormTreeNode {
    std::string text;
    std::vector<FormTreeNode> children;
    bool open = false;
    qcls::Node* node = nullptr;
};

struct FormField {
    enum Kind : std::uint32_t {
        kText = 0,
        kInt = 1,
        kOptionalFloat = 2,
        kCheck = 3,
        kTriState = 4,
        kTextInput = 5,
        kChoice = 6,
        kTree = 7,
        kTabBar = 8,
        kMultiCheck = 9,
        kRadio = 10,
        kButton = 11,
    };

    std::string label;
    std::uint32_t kind = kText;
    int* int_value = nullptr;
    float* float_value = nullptr;
    int* enabled = nullptr;
    bool* is_set = nullptr;
    bool* flag = nullptr;
    std::string* text = nullptr;
    unsigned* max_length = nullptr;
    bool read_only = false;
    std::uint32_t states = 1;
    OptionList* options = nullptr;
    std::vector<std::string> choices;
    FormTreeNode* tree = nullptr;
    std::function<void()> on_change;
    std::function<void()> on_commit;
    int page = -1;
    int page_base = 0;
};

struct FormButton {
    std::string label;
    std::function<void()> run;
};

class EditorForm {
public:
    EditorForm() = default;
    EditorForm(const EditorForm&) = delete;
    EditorForm& operator=(const EditorForm&) = delete;
    // Rebuilding a window moves an empty form onto it: the old rows and
    // buttons go, the source is left empty. Moving a form onto itself changes
    // nothing.
    EditorForm& operator=(EditorForm&& other) noexcept;
    ~EditorForm() = default;

    // Runs the first button whose label equals `label` byte for byte (when its
    // function is set); false when no button has that label.
    bool press(const std::string& label);
    // Runs the row's on_change when it is set.
    void field_changed(FormField& field);

    // Differs from the old game: a queued change names its row by position, and
    // a button may rebuild the form earlier in the same run; every rebuild
    // bumps this number, and a queued change made before it does nothing
    // instead of reaching a row that no longer exists.
    std::uint64_t generation() const { return generation_; }

    std::string title;
    std::vector<FormField> fields;
    std::vector<FormButton> buttons;
    bool modal = false;

private:
    std::uint64_t generation_ = 0;
};

// The open list: forms in the order they were opened, each at most once.
// Walkers that may open or close windows walk a copy.
std::vector<EditorForm*>& editor_windows();
// Takes any entry of the form out, then appends it (drawn last).
void editor_window_open(EditorForm* form);
// Removes every entry of the form; nothing when it is not open.
void editor_window_close(const EditorForm* form);
bool editor_window_is_open(const EditorForm* form);

// Queues a call for the start of the next editor frame.
void editor_defer(std::function<void()> call);
// Runs the calls queued so far, in order; calls queued while they run wait
// for the next run.
void editor_run_deferred();

// The calls the drawing pass queues; each does nothing when its form has been
// closed (or, for a change, rebuilt) by the time it runs.
void editor_defer_change(EditorForm* form, std::size_t row);
void editor_defer_commit(EditorForm* form, std::function<void()> on_commit);
void editor_defer_press(EditorForm* form, std::string label);

}  // namespace korv3
