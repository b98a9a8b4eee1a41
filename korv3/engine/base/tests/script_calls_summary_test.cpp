// A compiled script archive mounted as the game's data runs through the game's
// interpreter; the engine entries its commands found empty are listed by the
// end-of-run summary.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "draxel/qinterp/engine_api.h"
#include "draxel/qinterp/globals.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qpaths/mounts.h"
#include "korv3/engine/base/unported_log.h"
#include "korv3/mission/game_interp.h"
#include "testing/interp_archive_writer.h"
#include "testing/testing.h"

namespace {

// Returns what the log's report prints, by way of a temporary file. The position after writing is
// the text's length, so it has to be taken before the rewind.
std::string summary_of(const korv3::UnportedLog& log) {
    std::FILE* file = std::tmpfile();
    log.report(file);
    std::string out(static_cast<std::size_t>(std::ftell(file)), '\0');
    std::rewind(file);
    const std::size_t got = std::fread(out.data(), 1, out.size(), file);
    out.resize(got);
    std::fclose(file);
    return out;
}

TEST(ScriptCallsSummary, EmptyEntriesMetByAnArchiveScriptAreListed) {
    // The mount list outlives the test, so it is put back at the end.
    const korv3::Mounts saved = korv3::mount_list();
    kv3test::TempDir data;
    korv3::Mounts m;
    m.folders = {data.path().string()};
    korv3::set_mount_list(m);
    // With USEQBD undefined the ifndef block runs, making two calls of one command: first with
    // NEAR's 2.5, then with 1.
    kv3test::write_file(data / "qbd" / "interp.qbd",
                        kv3test::build_interp_archive({{"world.scr",
                                                        {{"set", "NEAR", "2.5"},
                                                         {"ifndef", "USEQBD"},
                                                         {"CameraSetLODMultiplier", "%NEAR%"},
                                                         {"CameraSetLODMultiplier", "1"},
                                                         {"endif"}}}}));
    korv3::bind_engine_api();
    // Skipped calls are counted in a shared record; entries left from earlier would change the
    // totals expected below.
    qint::skipped_calls().clear();
    qint::Interp interp;
    korv3::create_game_interp(interp);
    qint::interp_globals().compiled_scripts = 1;
    // EXPECT rather than ASSERT, so that a failed run still reaches the resets below.
    EXPECT_TRUE(qint::run_script(interp, "world.scr"));
    qint::interp_globals() = qint::InterpGlobals{};

    // The log passed in is empty, so the listed entry comes from the shared record. The 1 counts
    // distinct entries, x2 the calls made to that entry.
    const std::string s = summary_of(korv3::UnportedLog{});
    EXPECT_NE(s.find("kv3: 1 script engine calls skipped (no port):\n  camera_set_lod_multiplier x2\n"),
              std::string::npos)
        << s;
    qint::skipped_calls().clear();
    korv3::set_mount_list(saved);
}

}  // namespace
