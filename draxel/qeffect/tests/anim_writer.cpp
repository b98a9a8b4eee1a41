/*
 * Builds animation files in memory from a plain description, so that tests can load input whose
 * every byte they control. write() lays out the head, the list records, the world header, the
 * definitions and the script names one after another, and notes the offsets of the parts in
 * Written, where a caller can find one definition, sequence or event. to_temp_file() puts the
 * bytes on disk and remembers the path in a list that remove_written() later empties. The counts
 * in a definition record must match the lists written after it.
 */
#include "draxel/qeffect/tests/anim_writer.h"

#include <unistd.h>
#include <cstdio>
#include <filesystem>

namespace anim_test {

namespace {

std::vector<std::string>& written_files() {
    static std::vector<std::string> files;
    return files;
}

void append(Bytes& out, const Bytes& b) {
    out.insert(out.end(), b.begin(), b.end());
}

// A list with names starts with one blank record: two names at 96 bytes each give 288 bytes, with
// the names in the records at 96 and 192. No names give no bytes at all.
Bytes list_of(const std::vector<std::string>& names, std::size_t size, std::size_t name_at = 0) {
    Bytes out;
    if (names.empty()) return out;
    out.resize(size * (names.size() + 1), 0);
    for (std::size_t i = 0; i < names.size(); ++i) {
        Bytes rec(size, 0);
        put_name(rec, name_at, names[i]);
        std::memcpy(out.data() + size * (i + 1), rec.data(), size);
    }
    return out;
}

// Must agree with list_of(): the blank record counts too, so two names give 3 and none gives 0. A
// byte can hold this for up to 254 names.
std::uint8_t count_of(const std::vector<std::string>& names) {
    return static_cast<std::uint8_t>(names.empty() ? 0 : names.size() + 1);
}

Bytes sequence_header(const std::string& name, std::uint8_t initial, std::int32_t length) {
    Bytes h(64, 0);
    put_name(h, 0, name);
    h[32] = initial;
    h[33] = initial;
    // Counts the event bytes only, not this 64-byte header.
    put<std::int32_t>(h, 60, length);
    return h;
}

}  // namespace

// Clears the field first, so a short name is followed by zeros. A name of size bytes or more is
// cut and leaves no terminator.
void put_name(Bytes& b, std::size_t offset, const std::string& name, std::size_t size) {
    if (b.size() < offset + size) b.resize(offset + size);
    std::memset(b.data() + offset, 0, size);
    std::memcpy(b.data() + offset, name.data(), name.size() < size ? name.size() : size);
}

// The buffer has at least 12 bytes, enough for the fixed fields, while length is written as given:
// a length of 0 makes a 12-byte event that claims 0.
Bytes event(std::uint8_t kind, std::uint32_t length, std::uint8_t start_mode, float start) {
    Bytes e(length < 12 ? 12 : length, 0);
    e[0] = kind;
    e[1] = start_mode;
    put<std::uint32_t>(e, 4, length);
    put<float>(e, 8, start);
    return e;
}

Written write(const File& f) {
    Written w;
    Bytes& out = w.bytes;
    Bytes head(12, 0);
    put<std::uint32_t>(head, 0, f.signature);
    put<std::uint32_t>(head, 4, f.version);
    put<std::uint32_t>(head, 8, f.anim_list_count);
    append(out, head);
    out.resize(out.size() + 84 * f.anim_list_count, 0);
    w.world_header_at = out.size();
    Bytes world(68, 0);
    put<std::int16_t>(world, 10, static_cast<std::int16_t>(f.definitions.size() + 1));
    put<std::int32_t>(world, 16, static_cast<std::int32_t>(f.script_names.size()));
    put<float>(world, 28, f.gravity);
    append(out, world);
    std::vector<Definition> all;
    // The blank definition takes index 0, so f.definitions[0] becomes 1 in definition_at and in
    // the keys of sequence_at and event_at.
    all.push_back(
        Definition{"", "", "", 0, 1, 3, 0, 0, 0, 0, 0, 0, 0, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}, {}});
    all.insert(all.end(), f.definitions.begin(), f.definitions.end());
    for (std::size_t di = 0; di < all.size(); ++di) {
        const Definition& d = all[di];
        w.definition_at.push_back(out.size());
        Bytes r(316, 0);
        put_name(r, 0, d.name);
        put_name(r, 32, d.anim_name, 36);
        put_name(r, 68, d.anim_root_name.empty() ? d.anim_name : d.anim_root_name, 36);
        put<std::uint32_t>(r, 148, d.flags);
        r[152] = d.state;
        r[153] = d.activation;
        r[154] = d.priority;
        put<float>(r, 156, d.range_min);
        put<float>(r, 160, d.range_max);
        put<float>(r, 164, d.reset_time);
        put<float>(r, 172, d.health);
        put<float>(r, 176, d.health);
        put<float>(r, 180, d.threshold);
        // Sequences, prereqs and refs have no blank record in front, so their counts are the plain
        // sizes.
        r[264] = static_cast<std::uint8_t>(d.sequences.size());
        r[265] = count_of(d.objects);
        r[266] = count_of(d.nodes);
        r[267] = count_of(d.lights);
        r[268] = count_of(d.puffers);
        r[269] = count_of(d.sounds);
        r[270] = count_of(d.statics);
        r[271] = count_of(d.effects);
        r[272] = static_cast<std::uint8_t>(d.prereqs.size());
        r[273] = d.prereq_min;
        r[274] = static_cast<std::uint8_t>(d.refs.size());
        append(out, r);
        append(out, list_of(d.objects, 96));
        append(out, list_of(d.nodes, 40));
        append(out, list_of(d.lights, 44));
        append(out, list_of(d.puffers, 44));
        append(out, list_of(d.sounds, 44));
        append(out, list_of(d.statics, 36));
        append(out, list_of(d.effects, 36));
        for (const Prereq& p : d.prereqs) {
            Bytes rec(48, 0);
            put<std::int32_t>(rec, 0, p.required);
            rec[4] = p.kind;
            // Kind 1 has its name at 8; other kinds put active there and the name at 12.
            if (p.kind == 1) {
                put_name(rec, 8, p.name);
            } else {
                put<std::int32_t>(rec, 8, p.active);
                put_name(rec, 12, p.name);
            }
            append(out, rec);
        }
        for (const std::string& ref : d.refs) {
            Bytes rec(72, 0);
            put_name(rec, 0, ref, 64);
            append(out, rec);
        }
        auto write_seq = [&](int si, const std::string& name, std::uint8_t initial,
                             const std::vector<Bytes>& evs) {
            std::int32_t length = 0;
            // Adds up the bytes really written, not the length an event claims, so a false claim
            // does not change the sequence's own length.
            for (const Bytes& e : evs) length += static_cast<std::int32_t>(e.size());
            w.sequence_at[{static_cast<int>(di), si}] = out.size();
            append(out, sequence_header(name, initial, length));
            for (std::size_t ei = 0; ei < evs.size(); ++ei) {
                w.event_at[{static_cast<int>(di), si, static_cast<int>(ei)}] = out.size();
                append(out, evs[ei]);
            }
        };
        // Written even without events, under sequence index -1; the count in r[264] leaves it out.
        write_seq(-1, "reset", 0, d.reset_events);
        for (std::size_t si = 0; si < d.sequences.size(); ++si)
            write_seq(static_cast<int>(si), d.sequences[si].name, d.sequences[si].initial_state,
                      d.sequences[si].events);
    }
    w.script_names_at = out.size();
    for (const std::string& s : f.script_names) {
        Bytes rec(36, 0);
        put_name(rec, 0, s);
        append(out, rec);
    }
    return w;
}

std::string to_temp_file(const Bytes& bytes) {
    static int serial = 0;
    const std::string path =
        (std::filesystem::temp_directory_path() /
         ("kv3-anim-test-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".qbd"))
            .string();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // Empty input still creates an empty file. The path is recorded and returned whether or not
    // the file could be opened.
    if (f) {
        if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    }
    written_files().push_back(path);
    return path;
}

void remove_written() {
    for (const std::string& p : written_files()) std::remove(p.c_str());
    written_files().clear();
}

}  // namespace anim_test
