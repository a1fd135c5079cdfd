#pragma once

#include "ember/platform/FileUtils.h"
#include "ember/platform/FileUtilsApple.h"
#include "support/TestPaths.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

// A fresh FileUtils whose bundle is an empty folder of the test's own.
class FileUtilsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = testing_support::makeTempDir(std::string(info->test_suite_name()) + "_" + info->name());
        root = dir + "/Resources/";
        std::filesystem::create_directories(root);
        ember::FileUtils::destroyInstance();
        ember::FileUtilsApple::setResourceRoot(root);
        fu = ember::FileUtils::getInstance();
        ASSERT_NE(fu, nullptr);
    }

    void TearDown() override {
        ember::FileUtils::destroyInstance();
        ember::FileUtilsApple::setResourceRoot("");
    }

    // Writes a file at a path relative to the bundle root (or absolute) and returns its full path.
    std::string put(const std::string& path, const std::string& content = "x") {
        std::string full = path[0] == '/' ? path : root + path;
        std::filesystem::create_directories(std::filesystem::path(full).parent_path());
        std::ofstream(full, std::ios::binary) << content;
        return full;
    }

    std::string dir;
    std::string root;
    ember::FileUtils* fu = nullptr;
};
