/*
 * Does the byte and text work behind several editor windows, on contents held in memory; no
 * function here opens or writes a file. The aiv functions form a chain: take a vehicle type's
 * settings from an existing record, find a free name, build a record, and splice both into the
 * index. The others take weapons.qrd out of an archive, turn a tree of locations into teleport
 * places and places back into file text, and read or set a mission's salvage line. Failure comes
 * back as an empty result, false or -1.
 */
#include "korv3/editor_windows/editor_files.h"

#include <cstdio>
#include <cstring>
#include <sstream>

#include "draxel/qreader/lookup.h"
#include "draxel/qreader/node.h"
#include "draxel/qreader/node_skip.h"
#include "draxel/qutil/compat.h"
#include "korv3/ai/aiv_edit.h"
#include "korv3/mods/salvage_keys.h"

namespace korv3 {

namespace {

// The step from one archive index record to the next. Of each record, the offset at byte 0, the
// size at byte 4 and the name from byte 8 are used.
constexpr std::size_t kIndexRecord = 148;

using Bytes = std::vector<std::uint8_t>;

// Low byte first on any machine: 0x0102 is written as 02 01 00 00.
void put_word(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// The bits of the float are kept, not its rounded value: 1.0 is written as the word 0x3F800000.
void put_float(Bytes& out, float f) {
    std::uint32_t v = 0;
    std::memcpy(&v, &f, 4);
    put_word(out, v);
}
// Reads back what put_word writes. There is no bounds check, so the caller has to know that four
// bytes are there.
std::uint32_t word_at(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = v << 8 | b[at + static_cast<std::size_t>(i)];
    return v;
}

// Takes the bytes in the machine's own order, unlike word_at, and leaves the bounds to the caller
// as well.
std::uint32_t u32_at(const std::string& b, std::size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

// A node that is no number counts as 0, so a text in place of a coordinate does not drop the whole
// place.
float number_of(const qrdr::Node& n) {
    if (n.type == qrdr::kWhole) return static_cast<float>(n.value.i);
    if (n.type == qrdr::kDecimal) return n.value.f;
    return 0.0f;
}

// Items 1.. of a list node; count is the number of items.
std::int32_t item_count(const qrdr::Node* n) {
    // Null, a node of another type and a list without storage all give 0, so callers can test a
    // count without checking the node first.
    if (n == nullptr || n->type != qrdr::kList || n->value.list == nullptr) return 0;
    // Item 0 holds the list's count with itself included, so a stored 4 means three items.
    return n->value.list[0].value.i - 1;
}
// Unchecked: i must lie within what item_count gave for the same node.
const qrdr::Node& item(const qrdr::Node* n, std::int32_t i) {
    return n->value.list[i];
}

// A carriage return is a blank but a line feed is not, so trimming also cleans the end of a CRLF
// line once it is split.
bool blank(char c) {
    return c == ' ' || c == '\t' || c == '\r';
}

std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

// Copies what follows the first four nodes of the first record of this type, as raw bytes with
// their node count. When there is no such record, or it cannot be walked, the template stays
// empty.
AivTemplate aiv_settings_template(const Bytes& aiv, const std::string& type) {
    AivTemplate out;
    std::vector<AivRecordPlace> records;
    std::size_t end = 0;
    if (!aiv_index_records(aiv.data(), aiv.size(), records, end)) return out;
    for (const AivRecordPlace& r : records) {
        // The name has to be the type, an underscore and possibly more: for BEAR, bear_01 matches
        // and BEARX_01 does not. The length test comes first, so that the character after the type
        // exists.
        if (r.name.size() <= type.size() || r.name[type.size()] != '_' ||
            compat::stricmp_ascii(r.name.substr(0, type.size()).c_str(), type.c_str()) != 0)
            continue;
        // The first record of the type decides, with or without settings.
        const std::uint32_t count = word_at(aiv, r.start + 4);
        // The count takes in the list itself and the four leading nodes, so 6 is the least that
        // leaves a settings node.
        if (count < 6) return out;
        std::size_t at = r.start + 8;
        for (int k = 0; k < 4; ++k) {
            // Nodes differ in length, so they are stepped over one at a time. The four are those
            // aiv_new_record writes itself: net, point, yaw and team.
            const std::optional<std::size_t> next = qrdr::skip_reader_node(aiv.data(), r.end, at, 1);
            if (!next) return out;
            at = *next;
        }
        out.bytes.assign(aiv.begin() + static_cast<std::ptrdiff_t>(at),
                         aiv.begin() + static_cast<std::ptrdiff_t>(r.end));
        // A record count of 8 leaves 8 - 5 = 3 settings nodes; aiv_new_record adds the 5 back.
        out.count = count - 5;
        return out;
    }
    return out;
}

Bytes aiv_new_record(std::int32_t home_net, const float at[3], float yaw, std::int32_t team,
                     const AivTemplate& settings) {
    Bytes out;
    put_word(out, qrdr::kList);
    // Must agree with the nodes written below: the list itself, four nodes of its own and the
    // settings, so three settings give 8.
    put_word(out, 5 + settings.count);
    put_word(out, qrdr::kWhole);
    put_word(out, static_cast<std::uint32_t>(home_net));
    put_word(out, qrdr::kList);
    // Three coordinates and the list itself make 4.
    put_word(out, 4);
    for (int i = 0; i < 3; ++i) {
        put_word(out, qrdr::kDecimal);
        put_float(out, at[i]);
    }
    put_word(out, qrdr::kDecimal);
    put_float(out, yaw);
    put_word(out, qrdr::kWhole);
    put_word(out, static_cast<std::uint32_t>(team));
    out.insert(out.end(), settings.bytes.begin(), settings.bytes.end());
    return out;
}

std::optional<std::string> aiv_free_record_name(const Bytes& aiv, const std::string& type) {
    std::vector<AivRecordPlace> records;
    std::size_t end = 0;
    // Bytes that cannot be indexed count as holding no names; aiv_with_record refuses the same
    // bytes later.
    if (!aiv_index_records(aiv.data(), aiv.size(), records, end)) records.clear();
    const auto taken = [&](const std::string& name) {
        for (const AivRecordPlace& r : records)
            if (compat::stricmp_ascii(r.name.c_str(), name.c_str()) == 0) return true;
        return false;
    };
    for (int i = 1; i <= 999; ++i) {
        char buffer[64];
        // At least two digits: BEAR gives BEAR_01 to BEAR_99, then BEAR_100. The underscore is
        // what aiv_settings_template looks for.
        std::snprintf(buffer, sizeof buffer, "%s_%02d", type.c_str(), i);
        if (!taken(buffer)) return std::string(buffer);
    }
    // Differs from the old game: with all 999 names taken, "_new" was used
    // without a look, so a second such vehicle shared a name with the first;
    // it is used only when free.
    const std::string fallback = type + "_new";
    if (!taken(fallback)) return fallback;
    return std::nullopt;
}

// Adds the name and the record as the last pair of the index and copies everything around them
// unchanged. An empty result means the input was refused.
Bytes aiv_with_record(const Bytes& aiv, const std::string& name, const Bytes& record) {
    std::vector<AivRecordPlace> records;
    std::size_t end = 0;
    // A list's count counts the list itself, so 0 is no list.
    if (!aiv_index_records(aiv.data(), aiv.size(), records, end) || word_at(aiv, 12) < 1) return {};
    Bytes out;
    out.reserve(aiv.size() + name.size() + record.size() + 8);
    put_word(out, qrdr::kList);
    // The outer list keeps its count, as the index stays one item of it however long it grows.
    put_word(out, word_at(aiv, 4));
    put_word(out, qrdr::kList);
    // The name and the record are two nodes, so an index count of 7 becomes 9.
    put_word(out, word_at(aiv, 12) + 2);
    // The first 16 bytes are the two list headers just written anew, so the copy starts after
    // them.
    out.insert(out.end(), aiv.begin() + 16, aiv.begin() + static_cast<std::ptrdiff_t>(end));
    put_word(out, qrdr::kText);
    put_word(out, static_cast<std::uint32_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    out.insert(out.end(), record.begin(), record.end());
    out.insert(out.end(), aiv.begin() + static_cast<std::ptrdiff_t>(end), aiv.end());
    return out;
}

bool weapons_qrd_from_archive(const std::string& archive, const std::string& path,
                              std::vector<std::uint8_t>& out, std::string& reason) {
    const std::string refusal = path + " is not an archive the game reads";
    // The file ends in two words, a 1 and the number of entries, with the index right before them.
    // The length is tested first, as size() - 8 would wrap on a shorter file.
    if (archive.size() < 8 || static_cast<std::int32_t>(u32_at(archive, archive.size() - 8)) != 1) {
        reason = refusal;
        return false;
    }
    const std::uint32_t count = u32_at(archive, archive.size() - 4);
    // Differs from the old game: the index's size was count x 148 in 32 bits,
    // so a huge count wrapped to a small size that passed the check and the
    // index was read far outside the file; it is reckoned in 64 bits.
    const std::uint64_t index_size = std::uint64_t{count} * kIndexRecord;
    if (archive.size() - 8 < index_size) {
        reason = refusal;
        return false;
    }
    // Cannot go below zero after the check above. A file of 400 bytes with 2 entries has its index
    // at 400 - 8 - 296 = 96.
    const std::uint64_t index_start = archive.size() - 8 - index_size;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::size_t r = static_cast<std::size_t>(index_start + std::uint64_t{i} * kIndexRecord);
        char name[64];
        std::memcpy(name, archive.data() + r + 8, 63);
        // The name may fill its field without a closing zero, so one is set here before the
        // compare.
        name[63] = '\0';
        const std::uint64_t offset = u32_at(archive, r);
        const std::uint64_t size = u32_at(archive, r + 4);
        if (compat::stricmp_ascii(name, "weapons.qrd") != 0) continue;
        // The data has to end before the index starts. The size is held against what is left after
        // the offset, and an entry that does not fit is skipped, so a later one of the same name
        // can still be taken.
        if (offset > index_start || size > index_start - offset) continue;
        out.assign(archive.begin() + static_cast<std::ptrdiff_t>(offset),
                   archive.begin() + static_cast<std::ptrdiff_t>(offset + size));
        return true;
    }
    reason = path + " holds no weapons.qrd";
    return false;
}

// The order is fixed: the current position, then the navs, then the places stored in the tree.
std::vector<TeleportPlace> teleport_places_of(const float position[3], const std::vector<TeleportPlace>& navs,
                                              const qrdr::Node* tree) {
    std::vector<TeleportPlace> list;
    TeleportPlace here;
    here.x = position[0];
    here.y = position[1];
    here.z = position[2];
    here.name = "Current Location";
    // Keeps this entry out of the text location_file_text makes.
    here.not_saved = true;
    list.push_back(here);
    for (TeleportPlace p : navs) {
        p.yaw = 0.0f;
        p.not_saved = false;
        list.push_back(std::move(p));
    }
    // A missing tree or one of another shape is no error; the list then ends with the navs.
    if (item_count(tree) < 1 || item(tree, 1).type != qrdr::kList) return list;
    const qrdr::Node* pairs = &item(tree, 1);
    const std::int32_t n = item_count(pairs);
    // Keys stand at items 1, 3, 5 and so on, each followed by its value. A last key without a
    // value is left out: of 5 items, only the pairs at 1 and 3 are taken.
    for (std::int32_t i = 1; i + 1 <= n; i += 2) {
        const qrdr::Node& key = item(pairs, i);
        if (key.type != qrdr::kText || key.value.text == nullptr) continue;
        // Two entries of one name both take the first one's value.
        const qrdr::Node* value = qrdr::find_value(tree, key.value.text);
        // The value has to be a point list followed by the yaw; anything else skips this place
        // alone.
        if (item_count(value) < 2 || item(value, 1).type != qrdr::kList) continue;
        const qrdr::Node* at = &item(value, 1);
        if (item_count(at) < 3) continue;
        TeleportPlace p;
        p.x = number_of(item(at, 1));
        p.y = number_of(item(at, 2));
        p.z = number_of(item(at, 3));
        p.yaw = number_of(item(value, 2));
        p.name = std::string(key.value.text).substr(0, kPlaceNameBytes);
        list.push_back(std::move(p));
    }
    return list;
}

bool location_place_line(const TeleportPlace& place, std::string& line) {
    // Differs from the old game: a name holding a double quote, or a line
    // longer than 255 bytes, was written cut or unreadable; it is refused.
    if (place.name.find('"') != std::string::npos) return false;
    const std::string quoted = "\"" + place.name + "\"";
    // This first call only measures the line, so its format and arguments must stay the same as
    // those of the call that prints it.
    const int n = std::snprintf(nullptr, 0, "%s ( ( %8.1f %8.1f %8.1f ) %8.1f )  ;; position/yaw\n",
                                quoted.c_str(), static_cast<double>(place.x), static_cast<double>(place.y),
                                static_cast<double>(place.z), static_cast<double>(place.yaw));
    if (n < 0 || n > 255) return false;
    // One byte more than the text, for the closing zero snprintf writes; the resize below takes it
    // off again.
    line.assign(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(line.data(), line.size(), "%s ( ( %8.1f %8.1f %8.1f ) %8.1f )  ;; position/yaw\n",
                  quoted.c_str(), static_cast<double>(place.x), static_cast<double>(place.y),
                  static_cast<double>(place.z), static_cast<double>(place.yaw));
    line.resize(static_cast<std::size_t>(n));
    return true;
}

// text is set only when every place could be written. On a refusal it keeps its old contents, and
// refused, if given, gets the name at fault.
bool location_file_text(const std::vector<TeleportPlace>& places, std::string& text, std::string* refused) {
    std::string out =
        "(\n  ;; LOCATION.QRD stores teleport data for this mission.\n"
        "  ;; Last updated Sep 20 1999 at 16:29:38.\n\n";
    for (const TeleportPlace& p : places) {
        if (p.not_saved) continue;
        std::string line;
        if (!location_place_line(p, line)) {
            if (refused != nullptr) *refused = p.name;
            return false;
        }
        out += line;
    }
    out += ")\n";
    text = std::move(out);
    return true;
}

std::string trim_blanks(std::string_view text) {
    std::size_t a = 0;
    std::size_t b = text.size();
    while (a < b && blank(text[a])) ++a;
    while (b > a && blank(text[b - 1])) --b;
    return std::string(text.substr(a, b - a));
}

// Gives -1 for a line that is not a mission_salvage line, 0 for one that is but names another
// mission or does not read, and 1 for this mission. The 0 lets set_mission_salvage_line find where
// such lines stand.
int mission_salvage_line_kind(std::string_view line, std::string_view world, std::int32_t mission) {
    const std::size_t eq = line.find('=');
    if (line.empty() || eq == std::string_view::npos) return -1;
    // Blanks around the key and its case do not matter, so " Mission_Salvage =" is accepted.
    if (lower(trim_blanks(line.substr(0, eq))) != "mission_salvage") return -1;
    std::istringstream in{std::string(line.substr(eq + 1))};
    std::string word;
    long long number = 0;
    if (!(in >> word) || !(in >> number)) return 0;
    const bool same_world =
        word.size() == world.size() && compat::stricmp_ascii(word.c_str(), std::string(world).c_str()) == 0;
    // The number was read into a wider type than mission, so a huge one cannot wrap round and
    // match.
    return same_world && number == mission ? 1 : 0;
}

std::int32_t mod_mission_salvage(std::string_view text, std::string_view world, std::int32_t mission) {
    std::size_t at = 0;
    while (at <= text.size()) {
        std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(at, end - at);
        if (mission_salvage_line_kind(line, world, mission) == 1) {
            MissionSalvage entry;
            // A matching line whose chance does not read is passed over, and the search goes on to
            // the next one.
            if (salvage_chance_key(trim_blanks(line.substr(line.find('=') + 1)), entry)) return entry.chance;
        }
        if (end == text.size()) break;
        at = end + 1;
    }
    return -1;
}

// Rebuilds the text line by line. A chance of -1 removes this mission's lines; a chance of 0 or
// more replaces the first of them and drops the others, or adds a line if there was none.
std::string set_mission_salvage_line(std::string_view text, std::string_view world, std::int32_t mission,
                                     std::int32_t chance) {
    const std::string new_line = "mission_salvage=" + std::string(world) + " " + std::to_string(mission) +
                                 " " + std::to_string(chance);
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t lf = text.find('\n', at);
        // Each piece keeps its own line ending, so lines that are not touched come out byte for
        // byte as they were.
        const std::size_t end = lf == std::string_view::npos ? text.size() : lf + 1;
        lines.emplace_back(text.substr(at, end - at));
        at = end;
    }
    // The first line decides the ending of the new line; an empty text gets a plain line feed.
    const bool crlf =
        !lines.empty() && lines[0].size() >= 2 && lines[0].compare(lines[0].size() - 2, 2, "\r\n") == 0;
    const std::string line_end = crlf ? "\r\n" : "\n";
    std::vector<std::string> out;
    bool replaced = false;
    std::ptrdiff_t insert_after = -1;
    for (const std::string& line : lines) {
        std::string_view body(line);
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r')) body.remove_suffix(1);
        const int kind = mission_salvage_line_kind(body, world, mission);
        if (kind == 1) {
            if (chance == -1 || replaced) continue;
            out.push_back(new_line + line_end);
            replaced = true;
        } else {
            out.push_back(line);
            // Remembers where the last salvage line of another mission went in out, so that a new
            // line can join them.
            if (kind == 0) insert_after = static_cast<std::ptrdiff_t>(out.size()) - 1;
        }
    }
    if (chance >= 0 && !replaced) {
        // A last line without a line feed gets one first, or a line added after it would run on
        // from it.
        if (!out.empty() && out.back().find('\n') == std::string::npos) out.back() += line_end;
        // If the last such line is at index 5 of out, the new one goes in at 6; with none, it goes
        // to the end.
        const std::ptrdiff_t at =
            insert_after >= 0 ? insert_after + 1 : static_cast<std::ptrdiff_t>(out.size());
        out.insert(out.begin() + at, new_line + line_end);
    }
    std::string joined;
    for (const std::string& line : out) joined += line;
    return joined;
}

}  // namespace korv3
