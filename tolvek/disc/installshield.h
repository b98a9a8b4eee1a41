#pragma once
// The cabinet pair of the old game's disc installer: the header file (the file
// table) and the cabinet file (the data). Files are listed from the header
// alone, or taken out one at a time, inflated and checked against their MD5.
// Files split across volumes and obfuscated files are refused, never decoded.

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tolvek {

// The CRC-32 and SHA-256 of a file handed over before they were summed: its
// lane puts them in once it has, always before the call that handed the file
// over answers.
struct LaterSums {
    std::uint32_t crc32 = 0;
    std::string sha256;
    std::atomic<bool> in{false};

    // Waits until they are in (on any thread).
    void wait() const;
};

// The bytes of a file handed over while it is still inflated (see
// CabSums::before_md5), run by run as they come: each run is read before the
// reader uses its room again, so the file is never held whole in memory.
class CabStream {
public:
    virtual ~CabStream() = default;  // the taker reads no more of it
    // The file's expanded size.
    virtual std::uint64_t size() const = 0;
    // The bytes after the ones given so far, in a row (the ones given before
    // are then through with): waits until some are inflated. False once the
    // file is through.
    virtual bool next(const std::uint8_t*& data, std::size_t& length) = 0;
    // Once next() answered false: whether the whole file came. One that failed
    // to inflate ends early, and the reading call answers its sentence.
    virtual bool whole() const = 0;
};

struct CabFile {
    std::string name;                // directory and file name joined with "/"
    std::vector<std::uint8_t> data;  // the inflated bytes
    // Only when the reader was asked for them (CabSums): data's CRC-32 and its
    // SHA-256 (64 lower-case hexadecimal digits), summed in the pass that sums
    // its MD5, so the taker need not walk the bytes again for them.
    std::uint32_t crc32 = 0;
    std::string sha256;
    // Only for a file handed over before its MD5 is in (CabSums::before_md5):
    // where its CRC-32 and SHA-256 come, in place of crc32 and sha256 (then 0
    // and empty), and its bytes as they are inflated, in place of data (then
    // empty). The taker reads them through, or lets them go, while the call
    // runs: the call waits for it.
    std::shared_ptr<LaterSums> later;
    std::unique_ptr<CabStream> stream;

    std::uint64_t size() const { return stream ? stream->size() : data.size(); }
};

// Asks the reader for each file's CRC-32 and SHA-256 beside its MD5.
// `crc32`(start, data, size) carries a CRC-32 from `start` over more bytes.
struct CabSums {
    std::uint32_t (*crc32)(std::uint32_t start, const void* data, std::size_t size) = nullptr;
    // The largest file, whose MD5 is the longest chain of the call, may be
    // handed over (in CabFile::stream) while it is still inflated and summed
    // (its CRC-32 and SHA-256 then come in CabFile::later), so that the taker
    // writes it meanwhile; the files after it, each checked, are handed over
    // too while that MD5 runs. When it fails (its inflation or its MD5) the call
    // answers false with its sentence as a walk file by file would (before any
    // later file's), that file and some after it then taken already: for a
    // taker that makes nothing it took final before the call answers true.
    bool before_md5 = false;
    // Called once on the calling thread when every file is handed over (and
    // the walk found no fault), while the MD5 of the file handed over before
    // it was in may still be summed: the taker's next steps run there, and
    // the call answers once they are done and that MD5 is checked.
    std::function<void()> meanwhile;
};

// The sentence of a file whose bytes differ from the MD5 its header stores.
std::string md5_mismatch(const std::string& path);

struct CabListing {
    std::string name;
    std::uint64_t size = 0;  // the expanded size
};

// Takes every file of the header out of the cabinet: `read`(offset, length,
// out) copies cabinet bytes (asked only inside cab_size), `take` receives each
// file in header order and answers false to stop. False with the sentence in
// *error at the first failure. With `sums`, each file handed over carries its
// CRC-32 and SHA-256 too.
//
// Files are inflated and summed on threads of the call's own while the
// calling thread hands over the ones before them, so `read` is asked for a
// file's bytes some files (at most 128, and 32 MiB of their expanded bytes)
// before that file is handed to `take`; `read` and `take` still run on the
// calling thread, `take` in header order and `read` too but for the two
// largest files of a MiB or more, read first of all, every file is checked
// before it is taken (but see CabSums::before_md5), and the answer, its
// sentence and the files taken are the ones a walk file by file would give.
bool read_installshield_cab(const std::vector<std::uint8_t>& header, std::uint64_t cab_size,
                            const std::function<bool(std::uint64_t, std::uint64_t, std::uint8_t*)>& read,
                            const std::function<bool(CabFile&&)>& take, std::string* error,
                            const CabSums* sums = nullptr);

// The same over a cabinet held in memory, appending every file to *files.
bool read_installshield(const std::vector<std::uint8_t>& hdr, const std::vector<std::uint8_t>& cab,
                        std::vector<CabFile>* files, std::string* error);

// Appends each file's name and expanded size; reads no cabinet data.
bool list_installshield(const std::vector<std::uint8_t>& hdr, std::vector<CabListing>& files,
                        std::string* error);

}  // namespace tolvek
