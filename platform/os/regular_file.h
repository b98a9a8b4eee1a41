#pragma once
// The one way the program opens a player's or the game's file for reading,
// and the one way it writes a file that replaces another (below).
// Only a regular file (a link to one included) is opened: a fifo, a socket, a
// device or a folder is refused at once, since reading one could block the
// program for good or never end. The file is opened without waiting, checked
// on the open handle (so nothing can be swapped in between) and then read
// normally.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace platform {

// A read-only descriptor of the regular file at `path` (close-on-exec), or -1
// with errno set: ENOENT when nothing is there, EINVAL when something other
// than a regular file is, the system's own code for any other failure.
int open_regular_fd(const char* path);

// The same as a C stream opened "rb"; null with errno as above.
std::FILE* open_regular_file(const char* path);
inline std::FILE* open_regular_file(const std::string& path) {
    return open_regular_file(path.c_str());
}

enum class ReadWhole { ok, missing, failed, too_large };

// Reads the whole regular file at `path` into `out` (replacing what it held).
// `missing` when nothing is there, `failed` when it cannot be opened or read
// or is no regular file, `too_large` when it holds more than `max_bytes` (then
// nothing of it is kept). The size is checked before anything is read, and no
// more than `max_bytes` + 1 bytes are ever read, however large the file is.
ReadWhole read_regular_file(const std::string& path, std::string& out, std::size_t max_bytes);

// ---- Caps of files read whole ----
// A file that a mod, a disc image, a patch or a hand-over can supply may be of
// any size (a sparse file costs its maker nothing), so each kind is read whole
// only up to the cap its format allows; a larger one is refused before a byte of
// it is read. Readers that must take in more than a cap stream it instead.

// A text a person writes: mod.txt, a campaign file, a hand-over marker, a mod's
// lists and tables. The largest ever written is a few KiB.
inline constexpr std::size_t kMaxTextFileBytes = std::size_t{4} << 20;
// A game file that a mod brings in place of the game's own (a reader archive or
// its changed entries, a picture, a sound): the old game's formats address
// their bytes with signed 32-bit offsets, so none holds more than 2 GiB - 1.
inline constexpr std::size_t kMaxGameFileBytes = 0x7FFFFFFF;

// The line that tells a file refused for its size, naming the file and the
// cap: "kv3: <path> is larger than <N> bytes, the most <kind> may hold; it is
// not read".
std::string too_large_line(std::string_view path, std::size_t max_bytes, std::string_view kind);

// read_regular_file for a file an outside source supplies: a file beyond
// `max_bytes` is told on standard output with too_large_line, once for each
// path in the process (a mod's files are looked at many times a start).
ReadWhole read_capped_file(const std::string& path, std::string& out, std::size_t max_bytes,
                           std::string_view kind);

// Reads what is left of the open descriptor `fd` into `out` (replacing what it
// held), with the same limit and outcomes; the descriptor stays open. The size
// of a regular file is checked before anything is read, and no more than
// `max_bytes` + 1 bytes are ever read.
ReadWhole read_open_fd(int fd, std::string& out, std::size_t max_bytes);

// ---- Reading a large file in places ----
// For readers that walk a file's structure instead of reading it whole: a file
// of any claimed size costs them only the bytes they look at.

// The size of the open file `fd` in bytes; false when the system cannot tell.
bool open_fd_size(int fd, std::uint64_t& size);
// The same for an open C stream.
bool open_file_size(std::FILE* file, std::uint64_t& size);

// Moves the position of the open descriptor `fd` (`whence` SEEK_SET, SEEK_CUR
// or SEEK_END) with 64-bit offsets on every system, where the C library's own
// calls take 32-bit ones on some (a file past 2 GiB would be misread); the
// new position, or -1 with errno set.
std::int64_t seek_fd(int fd, std::int64_t offset, int whence);

// Reads up to `count` bytes at `offset` of the open file `fd` (the descriptor's
// own position is not relied on); how many were read, fewer at the file's end,
// -1 when the read failed.
long long read_fd_at(int fd, std::uint64_t offset, void* out, std::size_t count);

// The first offset at or after `offset` (and below `size`, the file's size)
// where the open file may hold a byte other than zero: a hole of a sparse file
// holds only zeros, so a reader looking for data passes over it without reading
// it. `offset` itself where the system cannot tell, `size` when only holes
// follow.
std::uint64_t next_data_offset(int fd, std::uint64_t offset, std::uint64_t size);

// Moves the open C stream `file` to `offset` from its start, with 64-bit
// positions on every system (the C library's fseeko takes a 32-bit one on
// Windows, so a place past 2 GiB would be missed); false when it cannot.
bool seek_file(std::FILE* file, std::uint64_t offset);

// A new file at `path`, opened for reading and writing in byte mode ("w+b"),
// created exclusively (nothing already there, not even a link, is ever opened)
// and readable and writable by its owner alone. Null with errno set when
// something is there or the file cannot be made.
std::FILE* create_new_file(const std::string& path);

// ---- Replacing a file whole ----
// The one way a file that replaces another is written: the bytes go to a
// temporary file beside it (the path with a suffix the caller names, since a
// stored file or a peer may rely on it) and the rename of that file onto the
// path is the only step that changes the old file. So a failed write is a
// failure the caller is told of, and the old file stays whole. A temporary file
// this made is removed on failure; something else holding the temporary name
// (a folder, a link, a fifo, a device, a file with other names) is never
// opened, written or removed. Only a regular file (or a link to one) is ever
// replaced: when the path holds a folder, a device, a fifo or a socket (a link
// to one included), that is never opened and the call fails with errno EISDIR
// for a folder, EINVAL for the rest; a device, fifo or socket is refused before
// the temporary file is made, a folder at the rename (the temporary file goes).

// The steps a test can make fail (CI runs as root, where permission bits do not
// stop a write). `make_file` and `write` are asked with the path of the file
// being written (the temporary one when a file is replaced), `rename` with the
// path being replaced, `remove` with the path being removed.
enum class FileOp { make_file, write, rename, remove };
// Answers true when the step on the path must fail as if refused.
using FileFault = std::function<bool(FileOp op, const std::filesystem::path& path)>;
// Installs the fault (empty: none), for every writer of the program. Not for
// use while other threads write.
void set_file_fault(FileFault fault);
// Whether the installed fault fails this step.
bool file_fault(FileOp op, const std::filesystem::path& path);

// A replacement under way, for writers that fill the file over several calls.
// `open` makes the temporary file, the caller writes to `file()`, and `commit`
// puts it in place; a replacement that is dropped or abandoned removes it.
class FileReplacement {
public:
    FileReplacement() = default;
    FileReplacement(const FileReplacement&) = delete;
    FileReplacement& operator=(const FileReplacement&) = delete;
    ~FileReplacement() { abandon(); }

    // Makes the temporary file `path` + `suffix` (a file of one name already
    // there, left by a write cut off, is emptied and reused; anything else
    // there is a failure), open for
    // reading and writing in byte mode. False when it cannot be made, when the
    // suffix is empty, or when a replacement is already under way.
    bool open(const std::filesystem::path& path, std::string_view suffix);

    // The open temporary file; null when none is.
    std::FILE* file() const { return file_; }

    // Closes the temporary file and renames it onto the path when `written`
    // holds, every write to it succeeded and it closed cleanly; otherwise, or
    // when the rename fails, removes it. True when the new file is in place;
    // false leaves the old file as it was. False when nothing was open.
    bool commit(bool written = true);

    // Closes and removes the temporary file, if one is open.
    void abandon();

private:
    std::filesystem::path path_;
    std::filesystem::path temp_;
    std::FILE* file_ = nullptr;
};

// Opens the temporary file of a write whose rename comes later (several files
// put in place together) as a replacement opens its own: made new, or a
// regular file of one name left by a write cut off emptied; never through a
// link, and never anything else that holds the name. Null with errno set.
std::FILE* open_temporary_file(const std::filesystem::path& temp);

// Puts a file that was written whole under a temporary name (by this program
// or by a child it ran, such as a download) in place of `path` with the one
// rename; until then, and when the rename fails, the old file stays whole.
// The temporary file is left to the caller on failure.
bool rename_into_place(const std::filesystem::path& temp, const std::filesystem::path& path);

// Replaces the file at `path` with `bytes`, written under `path` + `suffix`.
// True when the new file is in place.
bool replace_file(const std::filesystem::path& path, std::string_view bytes, std::string_view suffix);

// The reason for a line that tells a failed replacement, from its errno:
// "something that is no regular file is there" for a path that held no
// regular file, "a folder is there" for a folder, else the system's text.
std::string replace_failure_reason(int error);

// Fills the temporary file through `write`, which answers false when what it
// wrote is not whole (the file is then not put in place); as replace_file
// otherwise. For content that comes from a stream or is too large for one text.
using FileWriter = std::function<bool(std::FILE* file)>;
bool replace_file_with(const std::filesystem::path& path, std::string_view suffix, const FileWriter& write);

}  // namespace platform
