#include "tolvek/updater/update_decision.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "tolvek/kit/versions.h"

namespace tolvek::sdl {

namespace {

// The prefix, then exactly three runs of decimal digits joined by single dots.
bool usable_tag(const std::string& tag, const std::string& prefix) {
    if (tag.size() <= prefix.size() || tag.compare(0, prefix.size(), prefix) != 0) return false;
    int groups = 0;
    std::size_t digits = 0;
    for (std::size_t i = prefix.size(); i < tag.size(); ++i) {
        const char c = tag[i];
        if (c >= '0' && c <= '9') {
            ++digits;
        } else if (c == '.' && digits > 0 && groups < 2) {
            ++groups;
            digits = 0;
        } else {
            return false;
        }
    }
    return groups == 2 && digits > 0;
}

const UpdateAsset* first_asset(const UpdateRelease& release, const std::string& name) {
    for (const UpdateAsset& a : release.assets) {
        if (a.name == name) return &a;
    }
    return nullptr;
}

// Differs from the old game: the notes come from an unsigned list, so they are kept as plain text: every
// control character but the tab and the line end is dropped (a CR LF line end becomes LF), and no markup in
// them is acted on here.
std::string plain_notes(const std::string& notes) {
    std::string out;
    out.reserve(notes.size());
    for (char c : notes) {
        const auto u = static_cast<unsigned char>(c);
        if ((u < 0x20 && c != '\n' && c != '\t') || u == 0x7f) continue;
        out += c;
    }
    return out;
}

// Whether `tag` displaces `newest` (empty while there is none yet): a newer version does, an equal one
// does not, so among equals the first met stays.
bool newer_than_newest(const std::string& tag, const std::string& newest) {
    if (newest.empty()) return true;
    const int order = compare_versions(parse_version(tag), parse_version(newest));
    if (order != -2) return order > 0;
    // Differs from the old game: a version that cannot be read (a number of more than nine digits) no longer
    // stays newest once met, which hid every readable newer release behind "Up to date"; it never wins over a
    // readable one, whichever comes first.
    std::vector<std::uint64_t> numbers;
    return !split_version(parse_version(newest), numbers) && split_version(parse_version(tag), numbers);
}

struct HomeReleases {
    std::string home;
    std::vector<UpdateRelease> usable;
};

}  // namespace

UpdateCheck no_check(const std::string& reason) {
    UpdateCheck check;
    check.message = "No update could be checked for: " + reason + ".";
    return check;
}

UpdateCheck judge_update(const UpdateIdentity& identity, const std::vector<HomeAnswer>& answers) {
    UpdateCheck check;
    const std::string installed = parse_version(identity.version_tag);
    if (installed.empty() ||
        identity.version_tag.compare(0, identity.tag_prefix.size(), identity.tag_prefix) != 0) {
        check.message = "This copy's version is unknown, so it cannot be checked for updates.";
        return check;
    }
    std::string first_error;
    bool noted = false;
    bool any_read = false;
    std::string newest;
    std::vector<HomeReleases> homes;
    for (const HomeAnswer& answer : answers) {
        std::vector<UpdateRelease> releases;
        std::string reason;
        if (answer.text.empty() || !read_update_releases(answer.text, releases, reason)) {
            if (!noted) {
                first_error = answer.text.empty() ? answer.error : reason;
                noted = true;
            }
            continue;
        }
        any_read = true;
        HomeReleases here{answer.home, {}};
        for (UpdateRelease& release : releases) {
            if (release.draft || release.prerelease || !usable_tag(release.tag, identity.tag_prefix))
                continue;
            if (!first_asset(release, release_file_name(identity.file_pattern, release.tag))) continue;
            if (newer_than_newest(release.tag, newest)) newest = release.tag;
            here.usable.push_back(std::move(release));
        }
        homes.push_back(std::move(here));
    }
    if (!any_read) return no_check(first_error.empty() ? "no home to ask" : first_error);
    if (newest.empty()) {
        check.verdict = 1;
        check.message = "No release of this game was found.";
        return check;
    }
    check.newest = newest;
    for (const HomeReleases& here : homes) {
        for (const UpdateRelease& release : here.usable) {
            if (compare_versions(parse_version(release.tag), installed) <= 0) continue;
            auto found = std::find_if(check.notes.begin(), check.notes.end(),
                                      [&](const UpdateNote& n) { return n.tag == release.tag; });
            if (found == check.notes.end())
                check.notes.push_back({release.tag, plain_notes(release.notes)});
            else if (found->notes.empty())
                found->notes = plain_notes(release.notes);
        }
    }
    std::stable_sort(check.notes.begin(), check.notes.end(), [](const UpdateNote& a, const UpdateNote& b) {
        return compare_versions(parse_version(a.tag), parse_version(b.tag)) > 0;
    });
    const std::string file_name = release_file_name(identity.file_pattern, newest);
    for (const HomeReleases& here : homes) {
        for (const UpdateRelease& release : here.usable) {
            if (release.tag != newest) continue;
            // Differs from the old game: the page address comes from an unsigned list, so it is kept only
            // when it passes the rules of an https address.
            if (check.page.empty() && address_ok(release.page, false)) check.page = release.page;
            const UpdateAsset* file = first_asset(release, file_name);
            const UpdateAsset* sums = first_asset(release, "SHA256SUMS");
            const UpdateAsset* sig = first_asset(release, "SHA256SUMS.sig");
            if (file && sums && sig) check.files.push_back({here.home, *file, *sums, *sig});
        }
    }
    const std::string version = parse_version(newest);
    if (compare_versions(version, installed) <= 0) {
        check.verdict = 1;
        check.message = "Up to date (" + installed + ").";
        return check;
    }
    check.verdict = 2;
    if (check.files.empty())
        check.message = "Version " + version +
                        " is out, but it carries no signed checksums, so it cannot be installed from here.";
    else
        check.message = "Version " + version + " is available (this copy is " + installed + ").";
    return check;
}

}  // namespace tolvek::sdl
