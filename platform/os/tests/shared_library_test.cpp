/*
 * Asks the loader for a library that does not exist: the result is null, and the old error text
 * gives way to one naming it.
 */
#include "platform/os/shared_library.h"

#include <string>

#include <gtest/gtest.h>

namespace {

TEST(SharedLibrary, AMissingLibraryIsNullWithTheSystemsReason) {
    std::string error = "left from before";
    const std::string file = platform::os::shared_library_file("kv3-no-such-library", 7);
    EXPECT_EQ(platform::os::load_shared_library(file, error), nullptr);
    EXPECT_NE(error, "left from before");
    EXPECT_NE(error.find("kv3-no-such-library"), std::string::npos) << error;
}

}  // namespace
