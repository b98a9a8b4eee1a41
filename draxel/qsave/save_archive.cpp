#include "draxel/qsave/save_archive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qutil/entry_temp_name.h"
#include "platform/os/utf8_path.h"

namespace qsave {

namespace {

constexpr const char* kHeaderName = "qSaveHeader";
constexpr std::int32_t kHeaderWord = 8;
constexpr std::size_t kNameBuffer = 80;

struct TempFile {
    std::FILE* file = nullptr;
    std::string path;  // set for the files made by name, which are removed when closed
};

}  // namespace

struct State {
    // Sections live in their own allocations so that a callback registering a
    // new section never moves the one it was handed.
    std::vector<std::unique_ptr<Section>> sections;
    qutl::Archive archive;
    unsigned char* load_buffer = nullptr;
    std::uint32_t load_capacity = 0;
    std::vector<TempFile> temp_files;
    bool saving = false;  // the archive is open for adding
    bool busy = false;    // a save or load is running
};

namespace {

State* g_state = nullptr;
std::FILE* (*g_tmpfile)() = nullptr;

void store_le32(unsigned char* p, std::int32_t value) {
    auto v = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k) p[k] = static_cast<unsigned char>((v >> (8 * k)) & 0xffu);
}

std::int32_t load_le32(const unsigned char* p) {
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k) v = v << 8 | p[k];
    return static_cast<std::int32_t>(v);
}

Section* find_section(State& s, const char* name) {
    for (const auto& section : s.sections)
        if (std::strcmp(section->name, name) == 0) return section.get();
    return nullptr;
}

void close_temp_files_of(State& s) {
    for (TempFile& t : s.temp_files) {
        std::fclose(t.file);
        if (!t.path.empty()) platform::u8remove(t.path);
    }
    s.temp_files.clear();
}

// Copies a whole file, from its start, to the archive's end for `add_entry_with`.
struct FileCopy {
    std::FILE* source = nullptr;
    bool failed = false;
};

std::uint32_t copy_file(std::FILE* target, void* user) {
    auto& copy = *static_cast<FileCopy*>(user);
    if (std::fseek(copy.source, 0, SEEK_SET) != 0) {
        copy.failed = true;
        return 0;
    }
    std::uint64_t total = 0;
    std::vector<unsigned char> chunk(65536);
    for (;;) {
        std::size_t got = std::fread(chunk.data(), 1, chunk.size(), copy.source);
        if (got && std::fwrite(chunk.data(), 1, got, target) != got) {
            copy.failed = true;
            break;
        }
        total += got;
        // Past the archive's limit the add is refused anyway; stop before the count wraps.
        if (total > static_cast<std::uint64_t>(qutl::kArchiveMaxFileSize)) {
            copy.failed = true;
            break;
        }
        if (got < chunk.size()) {
            if (std::ferror(copy.source)) copy.failed = true;
            break;
        }
    }
    return static_cast<std::uint32_t>(total);
}

// The header's save number: the second word of an 8-byte "qSaveHeader" whose
// first word is 8, else -1.
std::int32_t header_number(qutl::Archive& a) {
    std::int32_t i = a.find_entry(kHeaderName);
    unsigned char header[8] = {};
    std::uint32_t size = sizeof header;
    if (i < 0 || a.read_entry(i, header, &size) != 0 || size != sizeof header) return -1;
    if (load_le32(header) != kHeaderWord) return -1;
    return load_le32(header + 4);
}

// Splits an entry name into its section and item, in place: leading "/" are
// skipped, the section runs to the next "/", the item starts at the first
// non-blank after it and ends before the next blank. False without a "/".
bool split_name(char* name, char** section, char** item) {
    char* p = name;
    while (*p == '/') ++p;
    char* slash = std::strchr(p, '/');
    if (!slash) return false;
    *slash = '\0';
    char* q = slash + 1;
    while (*q == ' ' || *q == '\t') ++q;
    char* end = q;
    while (*end && *end != ' ' && *end != '\t') ++end;
    *end = '\0';
    *section = p;
    *item = q;
    return true;
}

// Makes the load buffer hold `size` bytes: a new zero-filled buffer replaces a
// smaller one; it never shrinks. False when memory runs out.
bool reserve_load_buffer(State& s, std::uint32_t size) {
    // At least one byte, so that callbacks never receive a null pointer.
    std::uint32_t want = std::max<std::uint32_t>(size, 1);
    if (s.load_buffer && s.load_capacity >= want) return true;
    auto* grown = static_cast<unsigned char*>(std::calloc(want, 1));
    if (!grown) return false;
    std::free(s.load_buffer);
    s.load_buffer = grown;
    s.load_capacity = want;
    return true;
}

// Whether every record's bytes lie within the archive's data: a save written
// by the game has no other kind, so one such record means the file was cut or
// altered.
bool all_records_inside(const qutl::Archive& a) {
    for (std::int32_t i = 0; i < a.count; ++i) {
        const qutl::ArchiveEntry& e = a.index[i];
        if (e.offset < 0 || std::int64_t{e.offset} + e.size > a.data_limit) return false;
    }
    return true;
}

void load_entries(State& s) {
    qutl::Archive& a = s.archive;
    const std::int64_t file_size =
        a.data_limit + std::int64_t{a.count} * static_cast<std::int64_t>(sizeof(qutl::ArchiveEntry)) + 8;
    // Entries are visited by position: a callback may register sections, but the
    // archive's index is not touched until the loop ends.
    for (std::int32_t i = 0; i < a.count; ++i) {
        char name[kNameBuffer + 1] = {};
        std::memcpy(name, a.index[i].name, sizeof a.index[i].name);  // a 64-byte name has no NUL
        if (std::strcmp(name, kHeaderName) == 0) continue;
        char* section_name = nullptr;
        char* item = nullptr;
        if (!split_name(name, &section_name, &item)) continue;
        Section* section = find_section(s, section_name);
        if (!section) continue;

        std::uint32_t size = 0;
        if (a.read_entry(i, nullptr, &size) == qutl::kArchiveBadEntry) continue;
        if (file_size < std::int64_t{size}) continue;
        if (!reserve_load_buffer(s, size)) continue;
        std::uint32_t room = s.load_capacity;
        if (a.read_entry(i, s.load_buffer, &room) != 0) continue;
        if (section->load) section->load(*section, item, s.load_buffer, size, section->user);
    }
}

}  // namespace

// ---- Sections.

void Section::write(const char* item, const void* data, std::uint32_t length) {
    if (!state || state != g_state || !state->saving) return;
    char entry[kNameBuffer];
    std::snprintf(entry, sizeof entry, "%s/%s", name, item ? item : "");
    state->archive.add_entry(entry, data, length);
}

void Section::write_file(std::FILE* file, const char* item) {
    if (!state || state != g_state) return;
    if (file && state->saving) {
        char entry[kNameBuffer];
        std::snprintf(entry, sizeof entry, "%s/%s", name, item ? item : "");
        FileCopy copy{file, std::fflush(file) != 0};
        bool added = state->archive.add_entry_with(entry, copy_file, &copy);
        if (added && copy.failed) state->archive.write_failed = 1;
    }
    close_temp_files_of(*state);
}

// ---- The save state.

void init() {
    if (g_state) return;
    g_state = new State;
    g_state->archive.init();
}

void shutdown() {
    State* s = g_state;
    // A callback cannot pull the state away from under its own save or load.
    if (!s || s->busy) return;
    close_temp_files_of(*s);
    std::free(s->load_buffer);
    s->archive.destroy();
    g_state = nullptr;
    delete s;
}

void register_section(const char* name, SaveCallback save_cb, LoadCallback load_cb, std::int32_t order,
                      void* user) {
    State* s = g_state;
    if (!s || !name || find_section(*s, name)) return;
    auto section = std::make_unique<Section>();
    section->state = s;
    section->name = name;
    section->save = save_cb;
    section->load = load_cb;
    section->order = order;
    section->user = user;
    s->sections.push_back(std::move(section));
}

bool save(const char* path, std::int32_t number) {
    State* s = g_state;
    if (!s || s->busy) return false;
    qutl::Archive& a = s->archive;
    if (!a.create(path)) {
        a.destroy();
        return false;
    }
    s->busy = true;
    s->saving = true;

    unsigned char header[8];
    store_le32(header, kHeaderWord);
    store_le32(header + 4, number);
    a.add_entry(kHeaderName, header, sizeof header);

    std::stable_sort(s->sections.begin(), s->sections.end(),
                     [](const auto& x, const auto& y) { return x->order < y->order; });
    // Sections registered by a callback join the list's end and are not saved this time.
    const std::size_t sections = s->sections.size();
    for (std::size_t k = 0; k < sections; ++k) {
        Section& section = *s->sections[k];
        if (section.save) section.save(section, section.user);
    }

    s->saving = false;
    a.close();
    // Differs from the old game: a save whose bytes did not all reach the file reports failure instead
    // of success, so the caller does not take a broken file for a saved game.
    const bool written = a.write_failed == 0;
    a.destroy();
    s->busy = false;
    return written;
}

bool load(const char* path, std::int32_t expected) {
    State* s = g_state;
    if (!s || s->busy) return false;
    qutl::Archive& a = s->archive;
    if (expected != -1) {
        const bool opened = a.open(path);
        const std::int32_t number = opened ? header_number(a) : -1;
        a.destroy();
        if (!opened || number != expected) return false;
    }
    if (!a.open(path)) {
        a.destroy();
        return false;
    }
    // Differs from the old game: it loaded such a save with the sections of the bad records missing;
    // a cut or altered save is refused whole, before any section sees a byte of it.
    if (!all_records_inside(a)) {
        std::fprintf(
            stderr, "kv3: the saved game %s is damaged (a record lies outside its data): not loaded\n", path);
        a.destroy();
        return false;
    }
    s->busy = true;
    load_entries(*s);
    a.destroy();
    s->busy = false;
    return true;
}

// ---- Temporary files.

std::FILE* temp_file() {
    State* s = g_state;
    if (!s) return nullptr;
    TempFile t;
    t.file = g_tmpfile ? g_tmpfile() : std::tmpfile();
    if (!t.file) t.file = korv3::open_entry_temp_file(t.path);
    if (!t.file) return nullptr;
    s->temp_files.push_back(std::move(t));
    return s->temp_files.back().file;
}

std::FILE* data_to_temp_file(const void* data, std::uint32_t length) {
    State* s = g_state;
    if (!s || (length && !data)) return nullptr;
    std::FILE* f = temp_file();
    if (!f) return nullptr;
    bool ok = (length == 0 || std::fwrite(data, 1, length, f) == length) && std::fflush(f) == 0;
    if (ok) {
        std::rewind(f);
        return f;
    }
    // Differs from the old game: a file that did not take all the bytes is closed rather than handed to
    // a loader that would read a cut state from it.
    TempFile t = std::move(s->temp_files.back());
    s->temp_files.pop_back();
    std::fclose(t.file);
    if (!t.path.empty()) platform::u8remove(t.path);
    return nullptr;
}

void close_temp_files() {
    if (g_state) close_temp_files_of(*g_state);
}

void set_tmpfile_for_tests(std::FILE* (*make)()) {
    g_tmpfile = make;
}

}  // namespace qsave
