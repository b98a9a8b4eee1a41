#pragma once
// The check of a fetched file against the signature file beside it ("name.sig"):
// lines of 128 hex digits, each an Ed25519 signature of the whole file, tried
// against the game's public keys.

#include <array>
#include <span>
#include <string>
#include <string_view>

namespace tolvek {

// The public keys (64 hex digits each) whose signatures the program trusts, in
// the order they are tried. Only public keys ever live in the source; the list
// stays empty until the project has a release key.
// Differs from the old game: no key pair is made or kept with the program; tests make theirs at run time.
inline constexpr std::array<std::string_view, 0> kGameSignatureKeys{};

// Signature files larger than this are refused unread.
inline constexpr std::size_t kMaxSignatureBytes = 4096;

// The first key of `keys` (unchanged) under which a signature line of
// `signature_text` verifies over the whole `message`, lines first, keys second;
// empty when none does, when the signature text is over 4096 bytes, or when it
// holds no signature line.
std::string check_signature(std::string_view message, std::string_view signature_text,
                            std::span<const std::string_view> keys);

}  // namespace tolvek
