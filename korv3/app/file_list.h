#pragma once
// The shell's scrolling list of text entries: a window of `size` rows over the
// entries, the selected entry shown in its own font with a selection bar, a
// rollover highlight, scroll arrows that repeat while the left button is held
// on them, and the mouse wheel. The pilot and game lists, the upgrades and
// MODS lists, the lab's and the store's lists are file lists.
//
// Main thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qtwod/image.h"
#include "draxel/qtwod/text.h"
#include "korv3/app/menu_screens.h"
#include "korv3/app/scroll_list.h"

namespace korv3 {

class FileList;

// One row of a list: a text with an object shown beside it.
class FileRow : public qtwod::Text {
public:
    explicit FileRow(FileList* owning) : list(owning) {}
    void tick(float dt) override;
    // Selects the row's entry in its list.
    void click() override;
    void enter() override;
    void leave() override;

    qtwod::Object2D* attached = nullptr;  // not owned
    std::int32_t entry = 0;
    FileList* list = nullptr;
};

// A scroll arrow: UP steps back, DOWN forward.
class FileListArrow : public ShellButton {
public:
    FileListArrow(GameEngine* facade, FileList* owning, std::int32_t direction)
        : ShellButton(facade, -1), list(owning), step(direction) {}
    void click() override;
    // Drawn every frame: every flag but hidden is cleared.
    void after_bind() override;

    FileList* list = nullptr;
    std::int32_t step = 0;
};

class FileList : public ScrollList<FileList, FileListArrow> {
public:
    struct Entry {
        std::string text;
        std::int32_t value = 0;
    };
    // The most rows a list shows; a larger SIZE is cut to it.
    static constexpr std::int32_t kMaxRows = 256;

    FileList(GameEngine* facade, std::int32_t command_id);
    ~FileList() override;

    void move_to(std::int32_t x, std::int32_t y) override;
    void tick(float dt) override;
    void click() override;
    void right_click() override;
    void enter() override;
    void leave() override;
    virtual void hover(std::int32_t x, std::int32_t y);
    std::int32_t hit_test(std::int32_t x, std::int32_t y) override;
    std::uint32_t show(float time) override;
    bool read_layout(const qrdr::Node* entry, qtwod::Dialog* dialog) override;
    void after_bind() override;
    virtual bool can_hover(std::int32_t index);
    virtual bool can_select(std::int32_t index);
    // -1 clears the selection; an index past the entries changes nothing.
    virtual void select(std::int32_t index);
    virtual bool show_rollover(std::int32_t index);
    virtual void set_row_font(std::int32_t index, std::int32_t font);
    virtual void refresh_rows();

    std::int32_t add(const char* text, std::int32_t value);
    // Adds the text as rows no wider than `room` at the rows' font: broken
    // after the last word that fits, each further row indented; a word wider
    // than the room stands alone on its row. Each row takes the value.
    // Answers the number of rows added.
    std::int32_t add_wrapped(const char* text, std::int32_t value, std::int32_t room);
    // The width a row's text has: the list's picture less its margins, or
    // without a picture the screen to the right of the rows less one margin.
    std::int32_t row_room() const;
    // Frees the entries; the selection and the top stay as they are.
    void clear();
    void set_size(std::int32_t n);
    FileRow* row_at_pointer();
    void play_list_sound(std::int32_t which, float volume);
    std::int32_t count() const { return static_cast<std::int32_t>(entries.size()); }

    std::vector<Entry> entries;
    std::vector<std::unique_ptr<FileRow>> rows;
    std::unique_ptr<FileRow> selected_row;
    std::int32_t selection = -1;
    std::int32_t top = 0;
    std::int32_t size = 8;
    qtwod::Rect area{};
    FileRow* hover_row = nullptr;
    std::uint8_t no_repeat = 0;
};

}  // namespace korv3
