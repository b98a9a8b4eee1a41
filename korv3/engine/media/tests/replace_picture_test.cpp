// Control picture replacement: which slots take the new picture and how many
// times the old one is released, for plain pictures, controls, borrowing
// buttons and check buttons.

#include "korv3/engine/media/replace_picture.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qimage/texture_archive.h"
#include "draxel/qtwod/control.h"
#include "draxel/qtwod/host.h"

namespace {

// Counts the releases made through the current 2D host.
class ReleaseHost : public qtwod::Host {
public:
    // The host installs itself for its own lifetime and its destructor leaves null, not the host
    // before it, so only one may be alive at a time, and it must exist before the replacements
    // whose releases it records.
    ReleaseHost() { qtwod::set_current_host(this); }
    ~ReleaseHost() override { qtwod::set_current_host(nullptr); }
    // Only the pointer is noted. The pictures are static objects of this test, so nothing here may
    // free them.
    qimg::Image* release_image(qimg::Image* image) override {
        released.push_back(image);
        return nullptr;
    }
    std::vector<qimg::Image*> released;
};

// Stands for the shell's button with its borrowed-pictures flag.
class BorrowingButton : public qtwod::Control {
public:
    // Set by default; the table's lending case clears it to get a button that owns its pictures.
    bool borrowed = true;
};

// The cast gives null for a plain control or a check button, so those count as owners and their
// old picture is released.
bool borrows(const qtwod::Control& control) {
    const auto* button = dynamic_cast<const BorrowingButton*>(&control);
    return button != nullptr && button->borrowed;
}

// Told apart by address alone; g_other marks a slot the replacement must leave as it is.
qimg::Image g_old, g_new, g_other;

// The eight slots as letters: o old, n new, x another picture, - empty.
std::string letter(const qimg::Image* p) {
    if (p == nullptr) return "-";
    if (p == &g_old) return "o";
    if (p == &g_new) return "n";
    return "x";
}
// Gives four letters for a control and eight for a check button, in the order in which fill reads
// them, so a case's two texts line up slot by slot.
std::string slots_of(const qtwod::Control& c) {
    std::string s = letter(c.normal_picture) + letter(c.disabled_picture) + letter(c.rollover_picture) +
                    letter(c.activate_picture);
    if (const auto* check = dynamic_cast<const qtwod::CheckButton*>(&c)) {
        s += letter(check->disabled_checked_picture) + letter(check->disabled_unchecked_picture) +
             letter(check->unchecked_picture) + letter(check->checked_picture);
    }
    return s;
}
// Writes the pointers directly, so filling releases nothing. Slots 4 to 7 stay null unless the
// control is a check button, so a text of more than four letters needs one. The letter n is not
// known here and would empty the slot.
void fill(qtwod::Control& c, const std::string& s) {
    auto pick = [](char ch) -> qimg::Image* { return ch == 'o' ? &g_old : ch == 'x' ? &g_other : nullptr; };
    qimg::Image** slots[8] = {&c.normal_picture, &c.disabled_picture, &c.rollover_picture,
                              &c.activate_picture};
    if (auto* check = dynamic_cast<qtwod::CheckButton*>(&c)) {
        slots[4] = &check->disabled_checked_picture;
        slots[5] = &check->disabled_unchecked_picture;
        slots[6] = &check->unchecked_picture;
        slots[7] = &check->checked_picture;
    }
    for (std::size_t i = 0; i < s.size(); ++i) *slots[i] = pick(s[i]);
}
struct Case {
    const char* what;
    std::function<std::unique_ptr<qtwod::Control>()> make;
    const char* before;
    const char* after;
    int releases;
    // Passes null as the old picture: empty slots must not count as matches, or ---- would become
    // nnnn.
    bool null_old = false;
};

TEST(ReplacePicture, SlotsHoldingTheOldPictureTakeTheNewOneWithOneReleaseEach) {
    ReleaseHost host;
    // The setting outlasts this test unless it is taken back at the end; a later test counts on no
    // borrowing test being installed.
    korv3::set_picture_borrowing(&borrows);
    auto control = [] { return std::make_unique<qtwod::Control>(); };
    auto check = [] { return std::make_unique<qtwod::CheckButton>(); };
    auto borrowing = [] { return std::make_unique<BorrowingButton>(); };
    auto lending = [] {
        auto b = std::make_unique<BorrowingButton>();
        b->borrowed = false;
        return b;
    };
    const std::vector<Case> cases = {
        {"a control without the old picture", control, "xx-x", "xx-x", 0},
        {"a control with two matching slots", control, "oxo-", "nxn-", 2},
        {"a control, every slot matching", control, "oooo", "nnnn", 4},
        {"a null old picture", control, "----", "----", 0, true},
        {"a borrowing shell button", borrowing, "oxoo", "nxnn", 0},
        {"a shell button that owns its pictures", lending, "o-o-", "n-n-", 2},
        {"a check button, all eight slots", check, "oooooooo", "nnnnnnnn", 8},
        {"a check button, normal and checked slots", check, "o--x--xo", "n--x--xn", 2},
        {"a check button, only checked-state slots", check, "xxxxooxx", "xxxxnnxx", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        host.released.clear();
        std::unique_ptr<qtwod::Control> object = c.make();
        fill(*object, c.before);
        korv3::replace_picture(object.get(), c.null_old ? nullptr : &g_old, &g_new);
        EXPECT_EQ(slots_of(*object), c.after);
        // Compares with that many copies of g_old, so both the count and the picture are checked:
        // for oxo- the list must be g_old twice, and a release of g_new or g_other fails.
        EXPECT_EQ(host.released, std::vector<qimg::Image*>(static_cast<std::size_t>(c.releases), &g_old));
        // Nothing of ours is released by the control's own end.
        fill(*object, std::string(std::string(c.before).size(), '-'));
    }
    korv3::set_picture_borrowing(nullptr);
}

TEST(ReplacePicture, APlainPictureIsNotAControlAndStaysAsItIs) {
    ReleaseHost host;
    qtwod::Image plain(&g_old, 0, 0, false);
    korv3::replace_picture(&plain, &g_old, &g_new);
    EXPECT_EQ(plain.picture, &g_old);
    EXPECT_TRUE(host.released.empty());
    korv3::replace_picture(nullptr, &g_old, &g_new);
    EXPECT_TRUE(host.released.empty());
}

TEST(ReplacePicture, ThePictureOnShowFollowsTheSwap) {
    ReleaseHost host;
    qtwod::Control c;
    c.normal_picture = &g_old;
    c.use_picture(&g_old);
    korv3::replace_picture(&c, &g_old, &g_new);
    // g_old was held twice, by the normal slot and by the picture on show, yet only one release is
    // due: the shown picture follows the slot without a release of its own.
    EXPECT_EQ(c.picture, &g_new);
    EXPECT_EQ(host.released.size(), 1u);
    // Without a borrowing test installed even a flagged button releases.
    BorrowingButton b;
    b.rollover_picture = &g_old;
    host.released.clear();
    korv3::replace_picture(&b, &g_old, &g_new);
    EXPECT_EQ(host.released.size(), 1u);
    c.normal_picture = nullptr;
    c.use_picture(nullptr);
    b.rollover_picture = nullptr;
}

}  // namespace
