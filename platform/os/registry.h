#pragma once
// Reading text values of the system registry, where the old game's installer
// left its values. On Windows this is the registry itself; elsewhere it is a
// stand-in: the text files in the registry export form kept by a
// Windows-compatibility prefix ("system.reg" for the machine's values,
// "user.reg" for the user's), in the folder named by WINEPREFIX, else ~/.wine.
// Nothing is found when there is no such file.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The text value `value_name` ("" or "@" for the key's default value) of the key
// `key_path`, which begins with its root: "HKEY_LOCAL_MACHINE\" or "HKLM\", or
// "HKEY_CURRENT_USER\" or "HKCU\". Letter case does not count in key and value
// names; a machine key under "SOFTWARE\" is also found under
// "SOFTWARE\Wow6432Node\", where a 32-bit installer's values live. Nothing when
// the key or the value is missing or the value is not text.
std::optional<std::string> registry_read_text(std::string_view key_path, std::string_view value_name);

// The text value in each of the registry's two views of the key, the 64-bit
// view first, then the 32-bit one; a view without it gives nothing, so the list
// holds at most two texts (the same text twice when both views hold it). In
// the stand-in's files the 32-bit view of a machine key under "SOFTWARE\" is
// its "SOFTWARE\Wow6432Node\" key, and a user's key has its one view.
std::vector<std::string> registry_read_text_views(std::string_view key_path, std::string_view value_name);
std::vector<std::string> registry_read_text_views_in(const std::string& prefix_folder,
                                                     std::string_view key_path, std::string_view value_name);

// Which text values a read takes. By default every text form of any length;
// `plain_only` refuses the expandable form (only plain text, REG_SZ, counts),
// and a `max_bytes` above 0 refuses a value whose UTF-8 text with its
// terminating zero takes more bytes than that, as a read into a buffer of that
// size fails. A refused value counts as a view without it.
struct RegistryTextRule {
    bool plain_only = false;
    std::size_t max_bytes = 0;
};
std::vector<std::string> registry_read_text_views(std::string_view key_path, std::string_view value_name,
                                                  const RegistryTextRule& rule);
std::vector<std::string> registry_read_text_views_in(const std::string& prefix_folder,
                                                     std::string_view key_path, std::string_view value_name,
                                                     const RegistryTextRule& rule);

// The same, reading the stand-in files of the given prefix folder (what
// registry_read_text uses, with the folder named by the environment, on
// systems without a registry).
std::optional<std::string> registry_read_text_in(const std::string& prefix_folder, std::string_view key_path,
                                                 std::string_view value_name);

// Finds a text value in the text of one registry export file. Sections that
// name their root are taken as they are; sections without one (a prefix's own
// files) belong to `implied_root` ("HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER",
// or "" when such sections are to be skipped). A UTF-16 little-endian file (with
// its byte-order mark) is read too. The last matching value line wins.
std::optional<std::string> reg_export_find_text(std::string_view file_text, std::string_view implied_root,
                                                std::string_view key_path, std::string_view value_name);
// The same in one view only: a machine key's plain sections (`wow32` false) or
// its "SOFTWARE\Wow6432Node\" sections (`wow32` true).
std::optional<std::string> reg_export_find_text_in_view(std::string_view file_text,
                                                        std::string_view implied_root,
                                                        std::string_view key_path,
                                                        std::string_view value_name, bool wow32);

// A folder the registry names ("C:\Games\...") as a path of this system: on
// Windows the text itself; elsewhere the drive is looked up in the stand-in
// prefix ("dosdevices/c:", else "drive_c" for C:) and the backslashes become
// slashes. Empty when the drive is unknown or the text is not a drive path.
std::string registry_path_to_local(std::string_view windows_path);
std::string registry_path_to_local_in(const std::string& prefix_folder, std::string_view windows_path);

}  // namespace platform
