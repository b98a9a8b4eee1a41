#pragma once
// The settings store over one text file, "settings.reg" in the user's write
// folder, kept in the text form of a registry export so that a user can read
// and edit it and take values over from an export of the old game's registry.
// Only the values of the key path last opened are held in memory; the rest of
// the file is left as it is when the file is written again.

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/settings.h"

namespace platform {

struct RegValue {
    std::string name;                 // as last written or read, unescaped
    std::uint32_t type = kRegBinary;  // kRegBinary or kRegDword
    std::vector<std::uint8_t> data;
};

// Keyed by the value's name with its ASCII letters lower-cased; the byte-wise
// order of those names is also the order the values are written in.
using RegValues = std::map<std::string, RegValue>;

class RegFile final : public Settings {
public:
    explicit RegFile(std::string path);
    // Saves the file when a value was written since the last save; a failure
    // is only logged.
    ~RegFile() override;
    RegFile(const RegFile&) = delete;
    RegFile& operator=(const RegFile&) = delete;

    // Reads the file again for `key` unless it is the key already loaded
    // (letter case counts), `user` is false and values are held. Always true.
    bool open_key(std::string_view key, bool user, bool for_writing) override;
    bool value_size(bool user, std::string_view name, std::uint32_t* size) override;
    bool get_binary(bool user, std::string_view name, void* buffer, std::uint32_t* length) override;
    bool set_value(bool user, std::string_view name, std::uint32_t type, const void* data,
                   std::uint32_t length) override;
    // Saves the file when a value was written since the last save. False when
    // the last save failed and no save has succeeded since.
    bool flush(bool user) override;

    // Sets the key and fills both roots' values from the file.
    void load(std::string_view key);
    // Fills both roots' values from the text of a settings file, for `key`.
    // Returns the number of the first line that is damaged (a line the form
    // cannot be read from), or 0 when there is none.
    std::size_t parse(std::string_view text, std::string_view key);
    // Writes the file (under a temporary name, then renamed into place). False,
    // with one line on standard error, when it could not be written.
    bool save();
    // The text of a file holding only the values in memory.
    std::string format() const;
    // The text of the file once the values in memory replace the sections of
    // the key in `existing` (a file's text); everything else is kept.
    std::string merge(std::string_view existing) const;

    const std::string& path() const { return path_; }
    const std::string& key() const { return key_; }
    const RegValues& values(bool user) const { return user ? user_ : machine_; }
    bool dirty() const { return dirty_; }

private:
    std::string path_;
    std::string key_;
    RegValues machine_;
    RegValues user_;
    bool dirty_ = false;
    bool save_failed_ = false;
};

}  // namespace platform
