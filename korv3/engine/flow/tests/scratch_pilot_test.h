#pragma once
// A facade test whose pilots save into a scratch write folder, never the
// checkout: no mounts, the game's paths over the scratch folder, no current
// pilot; the mounts and the current pilot are put back afterwards.

#include <gtest/gtest.h>

#include "draxel/qpaths/mounts.h"
#include "korv3/engine/base/tests/fake_platform.h"
#include "korv3/pilot/pilot_file.h"
#include "testing/testing.h"

namespace fakeplat {

class ScratchPilotTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_mounts_ = korv3::mount_list();
        korv3::set_mount_list({});
        korv3::set_write_folder(dir_.path().string());
        korv3::install_game_paths();
        saved_pilot_ = korv3::current_pilot();
        korv3::current_pilot() = nullptr;
    }
    void TearDown() override {
        korv3::current_pilot() = saved_pilot_;
        korv3::set_mount_list(saved_mounts_);
    }
    fakeplat::Record fake;

private:
    kv3test::TempDir dir_;
    korv3::Mounts saved_mounts_;
    korv3::PilotFile* saved_pilot_ = nullptr;
};

}  // namespace fakeplat
