/*
 * Decides where the editor's saves go and makes the campaign copy that receives them.
 * editor_save_begin sets the target, and editor_save_ready then either lets the caller write at
 * once or opens the prompt and parks the caller's action. The prompt's Save button goes through
 * save_as_new_campaign to make_campaign_copy, which does the disk work; on success the copy's
 * folder is recorded, so later calls of editor_save_ready pass straight through. All of them share
 * the process-wide records returned by the accessor functions.
 */
#include "korv3/editor_save/editor_save.h"

#include <filesystem>
#include <optional>
#include <system_error>
#include <utility>
#include <vector>

#include "korv3/editor_save/editor_marker.h"
#include "korv3/mods/campaigns/campaigns.h"
#include "korv3/mods/mod_info.h"
#include "platform/os/utf8_path.h"
#include "tolvek/files/windows_name.h"
#include "upgrades/editor/editor_form.h"
#include "upgrades/editor/editor_message.h"

namespace korv3 {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPromptTitle = "Save as a new campaign";
constexpr const char* kStartingExplanation =
    "The first save makes a copy of this campaign under a name of yours; the campaign itself is never "
    "changed.";
constexpr const char* kNothingSaved = "Nothing was saved.";

// The save waiting for the prompt's answer. There is one slot, so a later editor_save_ready that
// opens the prompt replaces whatever was waiting.
std::function<void()>& pending() {
    static std::function<void()> then;
    return then;
}

fs::path mods_path(std::string_view write_folder, std::string_view folder) {
    return platform::u8path(write_folder) / "mods" / platform::u8path(folder);
}

// Something is at the path (a link itself counts); a status that cannot be
// read counts as free.
bool taken_no_follow(const fs::path& p) {
    std::error_code ec;
    const fs::file_status s = fs::symlink_status(p, ec);
    return !ec && fs::exists(s);
}

// Follows links: a link is judged by what it points to. Like taken_no_follow, it counts an
// unreadable status as free.
bool taken_following(const fs::path& p) {
    std::error_code ec;
    const fs::file_status s = fs::status(p, ec);
    return !ec && fs::exists(s);
}

// Differs from the old game: a line break typed into the name would start a
// line of its own in mod.txt (another key); control bytes are left out.
std::string one_line(std::string_view text) {
    // The cast matters where char is signed: bytes of 128 and up would be negative and the UTF-8
    // letters would be lost. "A", a line feed and "base=x" come out as "Abase=x".
    std::string out;
    for (const char c : text)
        if (static_cast<unsigned char>(c) >= 32) out += c;
    return out;
}

// Builds the form afresh from the current records, so the explanation and name must be set before
// the call. The explanation is copied into its label, while the name field points at the static
// string, which is how the typed text reaches the Save button. The explanation has to stay the
// first field, because save_as_new_campaign rewrites that label after a refusal.
void build_prompt() {
    EditorForm fresh;
    fresh.title = kPromptTitle;
    fresh.modal = true;
    FormField why;
    why.kind = FormField::kText;
    why.label = editor_save_prompt_explanation();
    fresh.fields.push_back(std::move(why));
    FormField name;
    name.kind = FormField::kTextInput;
    name.label = "Name";
    name.text = &editor_save_prompt_name();
    fresh.fields.push_back(std::move(name));
    fresh.buttons.push_back({"Save", [] {
                                 // The waiting action is copied out so that the slot can be
                                 // emptied before it runs; it may then fill the slot again. When
                                 // the copy is refused the window stays open and the slot stays
                                 // filled, so another press of Save can still finish the save.
                                 std::function<void()> then = pending();
                                 if (save_as_new_campaign(editor_save_prompt_name())) {
                                     editor_window_close(&editor_save_prompt());
                                     pending() = nullptr;
                                     if (then) then();
                                 }
                             }});
    fresh.buttons.push_back({"Cancel", [] {
                                 editor_window_close(&editor_save_prompt());
                                 pending() = nullptr;
                                 editor_message(kNothingSaved);
                             }});
    editor_save_prompt() = std::move(fresh);
}

}  // namespace

EditorSaveState& editor_save_state() {
    static EditorSaveState state;
    return state;
}

std::string& editor_save_name() {
    static std::string name;
    return name;
}

std::function<bool(std::string&)>& editor_save_answer() {
    static std::function<bool(std::string&)> hook;
    return hook;
}

EditorForm& editor_save_prompt() {
    static EditorForm form;
    return form;
}

std::string& editor_save_prompt_name() {
    static std::string name;
    return name;
}

std::string& editor_save_prompt_explanation() {
    static std::string text = kStartingExplanation;
    return text;
}

void editor_save_begin(std::string_view write_folder, std::string_view campaign_key) {
    EditorSaveState& s = editor_save_state();
    s = EditorSaveState{};
    s.write_folder = std::string(write_folder);
    s.campaign_key = std::string(campaign_key);
    const std::vector<CampaignEntry> campaigns = list_campaigns(s.write_folder);
    // Reopening a campaign that is already an editor copy sets the target here, so its first save
    // asks for nothing. For other campaigns copy_folder stays empty, and that is what makes
    // editor_save_ready ask.
    if (const std::optional<CampaignEntry> entry = find_campaign(campaigns, s.campaign_key))
        if (made_by_editor(s.write_folder, entry->mod)) s.copy_folder = entry->mod;
    editor_save_name() = s.copy_folder;
}

// Drops a waiting save without running it, and clears the state so that editor_save_ready asks for
// no copy until the next begin.
void editor_save_end() {
    editor_window_close(&editor_save_prompt());
    pending() = nullptr;
    editor_save_state() = EditorSaveState{};
}

bool editor_save_ready(std::function<void()> then) {
    const EditorSaveState& s = editor_save_state();
    if (s.campaign_key.empty() || !s.copy_folder.empty()) return true;
    // With an answer hook the whole exchange ends inside this call: the result says whether the
    // caller writes now, and `then` is neither kept nor run. Running it as well would make the
    // caller save twice.
    if (editor_save_answer()) {
        std::string name = default_copy_name(s.write_folder, s.campaign_key);
        if (editor_save_answer()(name)) return save_as_new_campaign(name);
        editor_message(kNothingSaved);
        return false;
    }
    pending() = std::move(then);
    editor_save_prompt_name() = default_copy_name(s.write_folder, s.campaign_key);
    editor_save_prompt_explanation() = kStartingExplanation;
    build_prompt();
    editor_window_open(&editor_save_prompt());
    return false;
}

bool save_as_new_campaign(const std::string& name) {
    EditorSaveState& s = editor_save_state();
    std::string folder, reason, warning;
    if (make_campaign_copy(s.write_folder, s.campaign_key, name, &folder, &reason, &warning)) {
        // campaign_key keeps naming the campaign that was opened; the filled copy_folder alone
        // stops further prompts. The other records are moved to the same folder here so that the
        // save target, the mods edited and the campaign played agree.
        s.copy_folder = folder;
        s.copy_made = true;
        editor_save_name() = folder;
        mods_edit_state().campaign = folder;
        current_campaign() = folder;
        std::string line = "Saving as the new campaign " + name + " (mods\\" + folder + ")";
        // Differs from the old game: a copy whose ticked mods could not be
        // written says so instead of starting with none in silence.
        if (!warning.empty()) line += "; " + warning;
        editor_message(line);
        return true;
    }
    editor_save_prompt_explanation() = "Not saved: " + reason;
    editor_save_prompt_name() = default_copy_name(s.write_folder, s.campaign_key);
    // An open prompt holds its own copy of the explanation, so the label is set again by hand. The
    // name needs no such step because its field points at the string. Before the first prompt is
    // built the form has no fields.
    EditorForm& prompt = editor_save_prompt();
    if (!prompt.fields.empty()) prompt.fields.front().label = editor_save_prompt_explanation();
    editor_message(editor_save_prompt_explanation());
    return false;
}

bool make_campaign_copy(std::string_view write_folder, std::string_view campaign_key, const std::string& name,
                        std::string* folder_out, std::string* reason_out, std::string* warning_out) {
    const auto refuse = [&](std::string reason) {
        if (reason_out != nullptr) *reason_out = std::move(reason);
        return false;
    };
    const std::string folder = copy_folder_name(name);
    if (write_folder.empty()) return refuse("there is no settings folder");
    if (folder.empty()) return refuse("it needs a name");
    const std::vector<CampaignEntry> campaigns = list_campaigns(write_folder);
    const std::optional<CampaignEntry> entry = find_campaign(campaigns, campaign_key);
    if (!entry || entry->leftover) return refuse("the campaign being edited is not among the campaigns");
    const fs::path target = mods_path(write_folder, folder);
    // This has to come before create_directories, which accepts an existing folder without
    // complaint. The clean-up further down would then delete the marker and mod.txt of somebody
    // else's mod.
    if (taken_no_follow(target))
        return refuse("there is a mod folder " + folder + " already; choose another name");
    // The copy is found and played by using its folder name as its key, so a key already in use is
    // refused even when no such folder exists.
    for (const CampaignEntry& c : campaigns)
        if (c.key == folder) return refuse("there is a campaign " + folder + " already; choose another name");

    // The value used when the source campaign's mod gives none of its own; a mod that does give
    // one passes it on to the copy.
    std::string for_value = "kv3 1.2";
    for (const ModInfo& mod : scan_mods(write_folder))
        if (mod.folder == entry->mod && !mod.for_game.empty()) for_value = mod.for_game;

    std::error_code ec;
    fs::create_directories(target, ec);
    const std::string marker = (target / kEditorMarkerFile).string();
    const std::string mod_txt = platform::u8text(target / "mod.txt");
    // An error from create_directories is not looked at here, since a folder that could not be
    // made shows up as a failed marker write. mod.txt is tried only after the marker is written.
    // On failure both files go first, because fs::remove takes a folder only when it is empty.
    const bool marker_ok = write_editor_file(marker, campaign_copy_marker_text(entry->title, entry->key));
    const bool mod_ok = marker_ok && write_editor_file(mod_txt, "name=" + one_line(name) +
                                                                    "\nkind=campaign\nbase=" + entry->key +
                                                                    "\nfor=" + for_value + "\n");
    if (!marker_ok || !mod_ok) {
        fs::remove(platform::u8path(marker), ec);
        fs::remove(platform::u8path(mod_txt), ec);
        fs::remove(target, ec);
        return refuse("the mods folder cannot be written");
    }

    // The campaigns are listed again because the first list was read before the copy existed, and
    // write_campaign_mods needs the copy's own entry. From here on the result is true; a failed
    // write of the ticks only fills the warning.
    const std::vector<CampaignEntry> after = list_campaigns(write_folder);
    if (const std::optional<CampaignEntry> copy = find_campaign(after, folder)) {
        // Differs from the old game: the ticks' write is looked at, and a
        // failure is told rather than leaving the copy without its mods unsaid.
        if (!write_campaign_mods(write_folder, *copy, read_campaign_mods(write_folder, campaign_key)) &&
            warning_out != nullptr)
            *warning_out = "its mods.txt could not be written, so the copy has no mods ticked";
    }
    if (folder_out != nullptr) *folder_out = folder;
    return true;
}

std::string default_copy_name(std::string_view write_folder, std::string_view campaign_key) {
    const std::vector<CampaignEntry> campaigns = list_campaigns(write_folder);
    const std::optional<CampaignEntry> entry = find_campaign(campaigns, campaign_key);
    const std::string base = (entry ? entry->title : std::string(campaign_key)) + ", my edit";
    // For the title "North" this tries "North, my edit", then "North, my edit 2", and so on. The
    // folder name is tested rather than the title, since different names can lead to one folder.
    // If all 999 are taken the plain name is returned and make_campaign_copy refuses it.
    for (int n = 1; n <= 999; ++n) {
        const std::string candidate = n == 1 ? base : base + " " + std::to_string(n);
        if (!taken_following(mods_path(write_folder, copy_folder_name(candidate)))) return candidate;
    }
    return base;
}

std::string copy_folder_name(std::string_view name) {
    static constexpr std::string_view kDropped = "\\/:*?\"<>|~";
    std::string out;
    for (const char c : name) {
        // Dropping separators and colons keeps the result a single folder directly under mods. The
        // ends are trimmed after this, since dropping can expose a new last character: "A/B: C.?"
        // becomes "AB C." and then "AB C", and ".." becomes empty.
        if (static_cast<unsigned char>(c) < 32 || kDropped.find(c) != std::string_view::npos) continue;
        out += c;
    }
    while (!out.empty() && (out.back() == '.' || out.back() == ' ')) out.pop_back();
    const std::size_t first = out.find_first_not_of(' ');
    out.erase(0, first == std::string::npos ? out.size() : first);
    // Differs from the old game: a name Windows keeps for a device (con, nul,
    // com1 ...) cannot be a folder, so it is refused like an empty one.
    if (!out.empty() && !tolvek::check_windows_name(out, nullptr)) return std::string();
    return out;
}

}  // namespace korv3
