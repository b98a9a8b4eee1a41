#include "tolvek/archive/archive_library.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/testing.h"
#include "tolvek/archive/archive_reader.h"

namespace {

using tolvek::ArchiveLibrary;
using tolvek::load_archive_library;

// A zip written and read back through the table alone: the table's functions
// are the library's, usable as the program uses them.
TEST(ArchiveLibrary, TheLoadedTableWritesAndReadsAZip) {
    const tolvek::ArchiveLibraryLoad load = load_archive_library(tolvek::kArchiveLibraryName);
    ASSERT_TRUE(load.functions) << load.error;
    EXPECT_TRUE(load.error.empty());
    const ArchiveLibrary& a = *load.functions;
#define KV3_ARCHIVE_SLOT(name) EXPECT_TRUE(a.name) << #name;
    KV3_ARCHIVE_FUNCTIONS(KV3_ARCHIVE_SLOT)
#undef KV3_ARCHIVE_SLOT

    kv3test::TempDir dir;
    const std::string zip = (dir.path() / "through-the-table.zip").string();
    const std::string body = "the table's own bytes";
    archive* w = a.archive_write_new();
    ASSERT_TRUE(w);
    ASSERT_EQ(a.archive_write_set_format_zip(w), ARCHIVE_OK);
    ASSERT_EQ(a.archive_write_open_filename(w, zip.c_str()), ARCHIVE_OK);
    archive_entry* e = a.archive_entry_new();
    a.archive_entry_set_pathname_utf8(e, "inside/file.txt");
    a.archive_entry_set_filetype(e, AE_IFREG);
    a.archive_entry_set_perm(e, 0644);
    a.archive_entry_set_size(e, static_cast<la_int64_t>(body.size()));
    ASSERT_EQ(a.archive_write_header(w, e), ARCHIVE_OK);
    a.archive_entry_free(e);
    ASSERT_EQ(a.archive_write_data(w, body.data(), body.size()), static_cast<la_ssize_t>(body.size()));
    ASSERT_EQ(a.archive_write_close(w), ARCHIVE_OK);
    a.archive_write_free(w);

    // The reader, through the table the program loads on first use, sees it whole.
    tolvek::ArchiveReader reader;
    ASSERT_TRUE(reader.open(zip)) << reader.error();
    tolvek::ArchiveReader::Entry entry;
    ASSERT_TRUE(reader.next(entry)) << reader.error();
    EXPECT_EQ(entry.name, "inside/file.txt");
    EXPECT_EQ(entry.size, static_cast<std::int64_t>(body.size()));
    std::string got(64, '\0');
    const std::int64_t n = reader.read(got.data(), got.size());
    ASSERT_GE(n, 0) << reader.error();
    got.resize(static_cast<std::size_t>(n));
    EXPECT_EQ(got, body);
    EXPECT_FALSE(reader.next(entry));
    EXPECT_TRUE(reader.error().empty()) << reader.error();
}

#if !defined(_WIN32)
// A library that cannot be had gives no table and a sentence naming it, and the
// process goes on.
TEST(ArchiveLibrary, ALibraryThatCannotBeHadGivesItsNameAndNoTable) {
    struct Case {
        const char* soname;
        const char* says;  // besides the library's name
    };
    const std::vector<Case> cases = {
        {"libkv3-no-such-archive.so.0", "cannot be loaded"},
        {"", "no name given"},
        // A library that is there but is not the archive library.
        {"libz.so.1", "lacks archive_entry_filetype, archive_entry_free"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.soname);
        const tolvek::ArchiveLibraryLoad load = load_archive_library(c.soname);
        EXPECT_FALSE(load.functions);
        EXPECT_NE(load.error.find(std::string("the archive library ") + c.soname), std::string::npos)
            << load.error;
        EXPECT_NE(load.error.find(c.says), std::string::npos) << load.error;
    }
}
#endif

}  // namespace
