// Saving the edited AI net: the net file's bytes are found in the archive the
// reader read it from (a new net is saved as a new entry beside the mission's
// other net files), rewritten with the edited sections and handed to Save
// Changes.

#include <cstring>
#include <string>
#include <vector>

#include "draxel/qarchive/archive.h"
#include "draxel/qreader/entries.h"
#include "draxel/qutil/compat.h"
#include "korv3/ai/net_edit.h"
#include "korv3/ai/net_object.h"
#include "korv3/ai/rdr_file.h"
#include "korv3/editor_save/editor_save.h"
#include "korv3/editor_save/net_writer.h"
#include "korv3/editor_save/save_changes.h"
#include "korv3/net_editor/net_editor.h"
#include "tolvek/files/safe_path.h"

namespace korv3 {

namespace {

// A name of the shape of the mission's net files: "net_NN.qrd", exactly ten
// characters, letters compared without case.
bool net_file_shape(const char* name) {
    char text[65];
    std::memcpy(text, name, 64);
    text[64] = '\0';
    if (std::strlen(text) != 10) return false;
    char head[5];
    std::memcpy(head, text, 4);
    head[4] = '\0';
    return compat::stricmp_ascii(text + 6, ".qrd") == 0 && compat::stricmp_ascii(head, "net_") == 0;
}

struct Found {
    std::string archive_path;
    std::vector<std::uint8_t> base;
    bool new_entry = false;
};

Found find_net_file(ai::NetFile& file) {
    Found found;
    const std::string& entry_name = file.name();
    for (const qrdr::ArchivePtr& archive : qrdr::reader_state().archives) {
        if (!archive) continue;
        const std::int32_t i = archive->find_entry(entry_name.c_str());
        if (i < 0 || archive->path == nullptr) continue;
        std::uint32_t size = archive->index[i].size;
        std::vector<std::uint8_t> buffer(size, 0);
        if (archive->read_entry(i, buffer.data(), &size) != 0) return found;
        buffer.resize(size);
        found.base = std::move(buffer);
        found.archive_path = archive->path;
        return found;
    }
    if (file.loaded()) return found;
    for (const qrdr::ArchivePtr& archive : qrdr::reader_state().archives) {
        if (!archive || archive->path == nullptr || archive->count <= 0) continue;
        for (std::int32_t k = 0; k < archive->count; ++k) {
            if (net_file_shape(archive->index[k].name)) {
                found.archive_path = archive->path;
                break;
            }
        }
        if (!found.archive_path.empty()) break;
    }
    return found;
}

}  // namespace

void net_editor_save() {
    if (!editor_save_ready([] { net_editor_save(); })) return;
    ShownNet* edited = *net_edited();
    if (edited == nullptr) {
        editor_status("no network to save");
        return;
    }
    ai::CQAiNetEdit* net = edited->net;
    if (net == nullptr) return;
    ai::NetFile* file = net->file();
    Found found;
    std::string entry_name;
    if (file != nullptr && !file->name().empty()) {
        entry_name = file->name();
        found = find_net_file(*file);
        if (found.archive_path.empty() == false && !file->loaded() && found.base.empty()) {
            found.base = new_net_file(ai::net_section_name(net->header.net_number));
            found.new_entry = true;
        }
    }
    if (found.archive_path.empty()) {
        editor_status("not saved: the net's file is in no open archive");
        return;
    }
    // Differs from the old game: the archive's path went to the save as it
    // stood, so an absolute one or one climbing out with ".." wrote outside
    // the game's folders; such a path is refused before anything is written.
    if (!tolvek::is_safe_relative_path(found.archive_path)) {
        editor_status("not saved: " + found.archive_path + " is not a path inside the game's folders");
        return;
    }
    net->save_changes();
    const std::vector<std::uint8_t> bytes = write_net_file(found.base, file->root(), file->edits());
    if (bytes.empty()) {
        editor_status("not saved: " + entry_name + " does not read as a net");
        return;
    }
    const SaveResult result = editor_save_changes(found.archive_path, entry_name, bytes, found.new_entry);
    if (!result.ok) {
        editor_status("not saved: " + result.reason);
        return;
    }
    std::string suffix;
    ai::AiNet* running = net->held();
    if (net->header.version == 106 && running != nullptr && running->as_compiled_net() == running &&
        net->compile_behaviour_net() != nullptr)
        suffix = "; running now";
    editor_status(result.message + suffix);
}

}  // namespace korv3
