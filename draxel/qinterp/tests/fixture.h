#pragma once
// The interpreter tests' fixture: one interpreter with the default hooks, the
// recording API table, the console's output captured, and a temporary folder
// mounted as the game's data (and another as the write folder).

#include <gtest/gtest.h>

#include <string>

#include "draxel/qinterp/globals.h"
#include "draxel/qinterp/interp.h"
#include "draxel/qinterp/tests/recording_api.h"
#include "draxel/qpaths/mounts.h"
#include "testing/testing.h"

namespace qinterp_test {

class InterpTest : public testing::Test {
protected:
    void SetUp() override {
        saved_mounts_ = korv3::mount_list();
        korv3::Mounts m;
        m.folders = {data_.path().string()};
        m.write_folder = (write_.path() / "user").string();
        korv3::set_mount_list(m);
        install_recording_api();
        qint::interp_init(interp, "interp.qbd", ".;qbd");
        interp.print_callback = &capture_print;
    }
    void TearDown() override {
        reset();
        korv3::set_mount_list(saved_mounts_);
    }

    // Runs lines one after another.
    void run(std::initializer_list<const char*> lines) {
        for (const char* line : lines) qint::execute_line(interp, line);
    }
    std::string printed_text() const {
        std::string out;
        for (const std::string& p : printed()) out += p + "\n";
        return out;
    }

    kv3test::TempDir data_;
    kv3test::TempDir write_;
    qint::Interp interp;

private:
    korv3::Mounts saved_mounts_;
};

}  // namespace qinterp_test
