#pragma once
// Installer programs of mods and of the expansion, read as data: a Windows
// program followed by an archive of zlib or bzip2 packed files. The reader
// finds the archive behind the program part, reads its file list and its texts
// (title, default install folder) and unpacks one file on demand; nothing is
// run and nothing is written. Every refusal is a short sentence that the
// import shows after its own words. Then the files' places in the game's
// folder are decided from the "qbd" folder they name, or from the default
// install folder.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace tolvek {

// The caller's bounds on what the archive may declare.
struct InstallerLimits {
    std::uint64_t max_files = 0;  // entries the file list may declare
    std::uint64_t max_block = 0;  // unpacked size of the file list and of the texts
    std::uint64_t max_file = 0;   // unpacked size of one file
};

struct InstallerFile {
    std::string name;          // its cleaned path in the installer, "/"-separated
    std::string dest;          // its path in the game's folder; empty until placed (or when it goes nowhere)
    std::uint64_t size = 0;    // unpacked size
    std::uint64_t offset = 0;  // where its packed entry starts in the installer file
    std::uint64_t packed = 0;  // the packed entry's length
};

struct InstallerArchive {
    bool ok = false;          // read, and holds at least one file
    std::string message;      // why not, when recognised but not ok
    bool recognised = false;  // a program with this kind of archive behind it
    std::string title;
    std::string default_folder;  // without its drive, "/" separators, no trailing "/"
    std::string game_prefix;     // filled by read_installer_mod_layout
    std::vector<InstallerFile> files;
};

// Reads the installer at `path` (UTF-8). A file that cannot be opened, is not
// such a program or lacks the archive's signature gives recognised false and
// no message; a file of 2 GiB or more is not recognised either.
InstallerArchive read_installer(const std::string& path, const InstallerLimits& limits);

// Takes each piece of an unpacked file; false stops the unpacking.
using InstallerSink = std::function<bool(const std::uint8_t* bytes, std::size_t count)>;

// Unpacks one file of the installer to exactly its size, handing it to `sink`
// in pieces of about 64 KiB, so that a file of any size takes little memory.
// False with the reason in *message (when given); the pieces already handed on
// are then not the file.
bool read_installer_file(const std::string& path, const InstallerFile& file, const InstallerSink& sink,
                         std::string* message);

// The same into `out`, which is cleared first and is empty on failure.
bool read_installer_file(const std::string& path, const InstallerFile& file, std::vector<std::uint8_t>& out,
                         std::string* message);

// Unpacks one packed entry (its type byte, 1 zlib or 2 bzip2, then the stream)
// to exactly `declared` bytes. `out` is empty on failure.
bool unpack_installer_entry(const std::uint8_t* bytes, std::size_t length, std::uint64_t declared,
                            std::vector<std::uint8_t>& out, std::string* message);

// The recognition of read_installer on a whole file held in memory.
bool is_installer_image(const std::uint8_t* bytes, std::size_t length);

// Tells whether an unpacked file is itself an installer program of this kind
// while it streams past, keeping only the program's headers (its first 64 KiB)
// and the six bytes after its last section's data: a large program is never
// held whole. `length` is the file's whole size.
class InstallerProgramProbe {
public:
    explicit InstallerProgramProbe(std::uint64_t length);
    // False once the answer is known (the unpacking may stop there).
    bool feed(const std::uint8_t* bytes, std::size_t count);
    bool is_installer() const { return yes_; }

private:
    static constexpr std::size_t kHeadBytes = 65536;
    void settle_end();
    std::uint64_t length_;
    std::uint64_t seen_ = 0;
    std::uint64_t end_ = 0;
    bool end_known_ = false;
    bool done_ = false;
    bool yes_ = false;
    std::vector<std::uint8_t> head_;
    std::uint8_t signature_[6] = {};
    int sig_fill_ = 0;
};

// Decides where each file of a read archive goes in the game's folder and
// fills game_prefix and every dest. False with the sentence (when a message is
// given) when no place can be decided or a place would leave the game's
// folder; the archive is then unchanged.
bool read_installer_mod_layout(InstallerArchive& archive, std::string* message);

}  // namespace tolvek
