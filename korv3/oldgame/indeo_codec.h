#pragma once
// The Indeo codec library for the movie helper: copied from the player's
// install of the old game into the user's folder ("codec/Ir50_32.dll") and
// checked against the digest of the codec the old game shipped before its path
// is handed on. A codec with another digest is a program of unknown origin:
// it is used only where the player asked for that and the install is not in a
// place every user of the computer shares.

#include <string>
#include <vector>

namespace korv3 {

// The kv3.cfg key whose line "=1" lets a codec with another digest be used
// from an install of the player's own.
inline constexpr const char* kAnyCodecKey = "indeo_any_codec";

// The places every user of the computer shares: the family's default install
// folder for every user (also when empty), then the family root when its
// marker's scope is exactly "all".
std::vector<std::string> shared_install_places();

// Copies the install's top-level codec library (the last entry named
// "ir50_32.dll" in any letter case) to the user folder's "codec/Ir50_32.dll"
// and answers the copy's path when its SHA-256 is the shipped codec's, or,
// with kv3.cfg's kAnyCodecKey line set to 1 in the user folder, when the
// install lies outside every shared place; otherwise the copy is deleted and
// the answer is empty. `message` (when given) is emptied, then set when the
// copy fails or a codec is refused.
std::string place_indeo_codec(const std::string& install, const std::string& user_folder,
                              const std::vector<std::string>& shared_places, std::string* message);

}  // namespace korv3
