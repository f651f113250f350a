// SPDX-License-Identifier: MIT
// A fresh folder per test, removed afterwards with everything in it (also when a test took its
// permissions away).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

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

    // What Check gives when run by a user without privileges: permissions do not bind root, so
    // when the tests run as root Check runs in a child process that has become nobody (the
    // folder is opened to it for that). Returns "no result" when the child fails.
    std::string AsUnprivileged(const std::function<std::string()>& Check) const {
        if (geteuid() != 0)
            return Check();
        std::filesystem::permissions(
            Dir, std::filesystem::perms::others_read | std::filesystem::perms::others_exec,
            std::filesystem::perm_options::add);
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return "no result";
        const pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            constexpr id_t kNobody = 65534;
            if (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0)
                _exit(1);
            const std::string result = Check();
            const bool written = write(pipeEnds[1], result.data(), result.size()) ==
                                 static_cast<ssize_t>(result.size());
            _exit(written ? 0 : 1);
        }
        close(pipeEnds[1]);
        std::string result;
        char buffer[512];
        for (ssize_t n; (n = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            result.append(buffer, static_cast<std::size_t>(n));
        close(pipeEnds[0]);
        int status = 0;
        if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
            WEXITSTATUS(status) != 0)
            return "no result";
        return result;
    }

    std::filesystem::path Dir;
};

} // namespace ambrevil::app
