#pragma once
// The synthetic game's dialog pieces: controls and primitives in the forms the
// screens read, each with a picture of its own where it has one (its words
// drawn in when it has no label), gathered into the menu's picture library.

#include <string>
#include <string_view>
#include <vector>

#include "testing/mod_tree.h"
#include "testing/qrd_writer.h"
#include "testing/synthetic/tree.h"

namespace kv3test::synthetic {

struct Colour {
    int r, g, b;
};

class DialogItems {
public:
    explicit DialogItems(std::vector<LibraryTexture>& pictures) : pictures_(pictures) {}

    static qrd::Item at(int x, int y) { return qrd::list({qrd::whole(x), qrd::whole(y)}); }
    // A label list of one line: words (or a message key) at an offset in a font.
    static qrd::Item label(std::string_view words, int x, int y, std::string_view font);

    // A picture of the library, added once.
    void picture(const std::string& name, int width, int height, Colour c, std::string_view words = {});
    // A new picture of its own for a button, named in turn; its name.
    std::string next_picture(int width, int height, Colour c, std::string_view words);

    // A background picture without a frame, added once.
    void backdrop(const std::string& name, int width, int height, Colour c);
    // The menus' pointer (tree.h's menu_pointer_picture), once by its name.
    void pointer(const std::string& name);
    // A round picture (tree.h's round_picture), once by its name.
    void round(const std::string& name, int width, int height, int cx, int cy, int r, Colour c);
    // A button: its own picture with its words drawn in.
    std::vector<qrd::Item> button(const std::string& key, int x, int y, int width, int height, Colour c,
                                  std::string_view words);
    // A help button: a button whose picture blinks with its pressed one
    // (a lighter picture of the same words) while the pointer rests on it;
    // without a pressed picture it would show none every other blink.
    std::vector<qrd::Item> help_button(const std::string& key, int x, int y, int width, int height, Colour c,
                                       std::string_view words);
    // The pressed picture a help button with the picture `name` blinks
    // with: the picture's words on a lighter ground, made once.
    std::vector<qrd::Item> pressed(const std::string& name, int width, int height, Colour c,
                                   std::string_view words = {});
    // A button over a shared picture with its words as a label.
    std::vector<qrd::Item> labelled(const std::string& key, int x, int y, const std::string& picture,
                                    std::string_view words, int label_x, int label_y,
                                    std::string_view font = "main_green");
    // A setting that steps through its values: the value label, the name
    // label left of it, and the two arrows, the right one `span` to the right
    // of the left one (no arrows for a span of 0: a value that follows another).
    std::vector<qrd::Item> toggle(const std::string& key, int x, int y, std::string_view name,
                                  int name_x = -180, int name_y = 5,
                                  const std::vector<qrd::Item>& extra = {}, int span = 84);
    // A slider over its rail with its fill, named by a label left of it.
    std::vector<qrd::Item> slider(const std::string& key, int x, int y, std::string_view name);
    // A list of rows over a dim picture, titled by a label above it.
    std::vector<qrd::Item> rows(const std::string& key, int x, int y, int width, int count,
                                std::string_view title, bool arrows = false);
    // A control without a picture: its words a label in the heading font.
    static std::vector<qrd::Item> title(const std::string& key, int x, int y, std::string_view words);
    // A picture primitive.
    std::vector<qrd::Item> image(const std::string& key, const std::string& picture, int x, int y);
    // A text primitive.
    static std::vector<qrd::Item> words(const std::string& key, int x, int y, std::string_view words,
                                        std::string_view font);

private:
    std::vector<LibraryTexture>& pictures_;
};

// Appends `more` to `all`.
inline void append(std::vector<qrd::Item>& all, std::vector<qrd::Item> more) {
    for (qrd::Item& i : more) all.push_back(std::move(i));
}

// The pictures the reader's added elements and the shared dialog forms name
// (round buttons, arrows, boxes, tabs, lines, backgrounds, the cursor).
void add_shared_pictures(DialogItems& items);

// The option screens' parts that start_files.cpp's dialogs take: the game
// options' settings and their primitives, the upgrades' settings, and the
// whole graphics and sound section.
void add_game_option_settings(DialogItems& items, std::vector<qrd::Item>& buttons,
                              std::vector<qrd::Item>& primitives);
void add_upgrade_settings(DialogItems& items, std::vector<qrd::Item>& buttons,
                          std::vector<qrd::Item>& primitives);
qrd::Item gfx_audio_section(DialogItems& items);

// A dialog file's sections, each (name, section) pair of `sections`, with the
// pointer every dialog of the game ends with: the orange circle, placed by its
// centre and saving what it covers. A section that names its own keeps it.
// Every plain button of a BUTTONS list (a picture of its own, no rollover,
// checked or list look, no controls inside it) lights up under the pointer:
// its ROLLOVER look is its picture's lit copy (kLitSuffix, add_lit_copies).
qrd::Item dialog_file(std::vector<qrd::Item> sections);

// The name of a picture's lit copy is the picture's name and this.
inline constexpr std::string_view kLitSuffix = "_o";
// Adds the lit copy (tree.h's lit_picture) of every picture narrower than the
// screen's backdrops that has none yet: the library's buttons' rollover looks.
void add_lit_copies(std::vector<LibraryTexture>& pictures);

// The dialogs of their own files: the message box, the pause menu, the
// salvage screen and the debriefing.
void write_own_dialogs(GameBuild& game, std::vector<LibraryTexture>& pictures);

}  // namespace kv3test::synthetic
