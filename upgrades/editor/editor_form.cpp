/*
 * Holds the list of open windows and the queue that carries the user's actions from the drawing
 * pass to the next frame step. A queued call keeps only a form pointer with a row number, function
 * or label, and looks at the open list before it touches the form, since an earlier call in the
 * same run may have closed it.
 */
#include "upgrades/editor/editor_form.h"

#include <algorithm>
#include <utility>

namespace korv3 {

namespace {

std::vector<std::function<void()>>& deferred_queue() {
    static std::vector<std::function<void()>> queue;
    return queue;
}

}  // namespace

EditorForm& EditorForm::operator=(EditorForm&& other) noexcept {
    // Without this test the clearing below would empty the form being moved.
    if (this == &other) return *this;
    buttons.clear();
    fields.clear();
    title.clear();
    title = std::move(other.title);
    fields = std::move(other.fields);
    buttons = std::move(other.buttons);
    modal = other.modal;
    other.title.clear();
    other.fields.clear();
    other.buttons.clear();
    other.modal = false;
    // The counters are raised, never moved, so a form does not take over a number that an older
    // queued change may hold.
    ++generation_;
    ++other.generation_;
    return *this;
}

bool EditorForm::press(const std::string& label) {
    for (FormButton& button : buttons) {
        if (button.label != label) continue;
        // A copy: the function may rebuild this form and its buttons.
        if (button.run) {
            const std::function<void()> run = button.run;
            run();
        }
        return true;
    }
    return false;
}

void EditorForm::field_changed(FormField& field) {
    if (!field.on_change) return;
    // Run from a copy, because the function may rebuild the form and destroy the field that holds
    // it.
    const std::function<void()> run = field.on_change;
    run();
}

std::vector<EditorForm*>& editor_windows() {
    static std::vector<EditorForm*> list;
    return list;
}

void editor_window_open(EditorForm* form) {
    if (form == nullptr) return;
    editor_window_close(form);
    editor_windows().push_back(form);
}

void editor_window_close(const EditorForm* form) {
    auto& list = editor_windows();
    list.erase(std::remove(list.begin(), list.end(), form), list.end());
}

bool editor_window_is_open(const EditorForm* form) {
    const auto& list = editor_windows();
    return std::find(list.begin(), list.end(), form) != list.end();
}

void editor_defer(std::function<void()> call) {
    deferred_queue().push_back(std::move(call));
}

void editor_run_deferred() {
    std::vector<std::function<void()>> calls;
    // The swap leaves the queue empty, so a call that queues another does not grow the vector
    // being walked.
    calls.swap(deferred_queue());
    for (auto& call : calls) {
        if (call) call();
    }
}

void editor_defer_change(EditorForm* form, std::size_t row) {
    // Taken at queueing time: a change queued at generation 4 does nothing once a rebuild has made
    // it 5. `form` must not be null here.
    const std::uint64_t generation = form->generation();
    editor_defer([form, row, generation] {
        if (!editor_window_is_open(form) || form->generation() != generation) return;
        if (row >= form->fields.size()) return;
        form->field_changed(form->fields[row]);
    });
}

void editor_defer_commit(EditorForm* form, std::function<void()> on_commit) {
    if (!on_commit) return;
    editor_defer([form, run = std::move(on_commit)] {
        if (editor_window_is_open(form)) run();
    });
}

void editor_defer_press(EditorForm* form, std::string label) {
    editor_defer([form, label = std::move(label)] {
        // The label is looked up when the call runs, so after a rebuild the new button with that
        // label is pressed.
        if (editor_window_is_open(form)) form->press(label);
    });
}

}  // namespace korv3
