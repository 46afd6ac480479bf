// A test that runs commands in a folder of its own, their streams caught in
// another; both go when the test ends.
#ifndef VENDRA_TESTS_COMMAND_TEST_H
#define VENDRA_TESTS_COMMAND_TEST_H

#include "tests/support/command.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <system_error>

namespace support {

class command_test : public ::testing::Test {
protected:
    fs::path dir, capture;

    void SetUp() override
    {
        dir = make_temp_dir("vendra-test");
        capture = make_temp_dir("vendra-test-capture");
        ASSERT_FALSE(dir.empty() || capture.empty());
    }

    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(dir, ignored);
        fs::remove_all(capture, ignored);
    }

    // A child that runs in `dir` with its streams caught.
    child_setup setup() const
    {
        child_setup s;
        s.dir = dir;
        s.capture = capture;
        return s;
    }

    std::set<std::string> files() const { return files_in(dir); }
};

}

#endif
