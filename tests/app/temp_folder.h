// A fresh folder per test, removed afterwards with everything in it (also when a test took its
// permissions away).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace ambrevil::app {

class TTempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string name =
            (std::filesystem::temp_directory_path() / "ambrevil-test-XXXXXX").string();
        ASSERT_NE(mkdtemp(name.data()), nullptr);
        Dir = name;
    }
    void TearDown() override {
        std::filesystem::permissions(Dir, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add);
        std::filesystem::remove_all(Dir);
    }

    // Name in the folder.
    std::string Path(const std::string& Name) const { return (Dir / Name).string(); }
    // The whole of a file, "" if it cannot be read.
    static std::string Read(const std::filesystem::path& File) {
        std::ifstream in(File, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    std::filesystem::path Dir;
};

} // namespace ambrevil::app
