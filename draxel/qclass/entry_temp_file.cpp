/*
 * Copies a block of bytes into a new temporary file that is closed and removed with the object; a
 * null file marks failure.
 */
#include "draxel/qclass/entry_temp_file.h"

#include "draxel/qutil/entry_temp_name.h"
#include "platform/os/utf8_path.h"

namespace korv3 {

EntryTempFile::EntryTempFile(const void* data, std::size_t size) {
    file = open_entry_temp_file(path);
    if (file == nullptr) {
        path.clear();
        return;
    }
    // A short write counts as failure, as on a full disk.
    if (size > 0 && (data == nullptr || std::fwrite(data, 1, size, file) != size)) {
        std::fclose(file);
        platform::u8remove(path);
        file = nullptr;
        return;
    }
    std::rewind(file);
}

EntryTempFile::~EntryTempFile() {
    if (file == nullptr) return;
    std::fclose(file);
    platform::u8remove(path);
}

}  // namespace korv3
