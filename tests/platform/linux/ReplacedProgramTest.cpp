// The user's settings of a program whose file is replaced while it runs (a package upgrade
// with the window open): they are still filed under the program's own name.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "TestFiles.h"

namespace glintwell::platform {
namespace {

TEST(ReplacedProgram, SavesItsSettingsUnderItsOwnName) {
    test::TempDir dir;
    const std::filesystem::path program = dir.Path() / "glintwell";
    std::filesystem::copy_file(GLINTWELL_SETTINGS_NAME_PROBE, program);
    const std::string config = dir.File("config");

    int input[2];
    int output[2];
    ASSERT_EQ(::pipe(input), 0);
    ASSERT_EQ(::pipe(output), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::dup2(input[0], STDIN_FILENO);
        ::dup2(output[1], STDOUT_FILENO);
        ::close(input[1]);
        ::close(output[0]);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(input[0]);
    ::close(output[1]);

    // Once it runs, a new file takes its place as dpkg puts it there: the new one written
    // beside it and renamed over it.
    std::string said;
    char chunk[256];
    ssize_t n = 0;
    while (said.find('\n') == std::string::npos && (n = ::read(output[0], chunk, sizeof chunk)) > 0)
        said.append(chunk, static_cast<std::size_t>(n));
    ASSERT_EQ(said, "ready\n");
    const std::filesystem::path update = dir.Path() / "glintwell.dpkg-new";
    std::filesystem::copy_file(GLINTWELL_SETTINGS_NAME_PROBE, update);
    std::filesystem::rename(update, program);
    std::error_code error;
    EXPECT_NE(std::filesystem::read_symlink("/proc/" + std::to_string(child) + "/exe", error)
                  .string()
                  .find(" (deleted)"),
              std::string::npos)
        << "the running program's file was not replaced";

    ASSERT_EQ(::write(input[1], "go\n", 3), 3);
    ::close(input[1]);
    said.clear();
    while ((n = ::read(output[0], chunk, sizeof chunk)) > 0)
        said.append(chunk, static_cast<std::size_t>(n));
    ::close(output[0]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(said, "glintwell\n");
    EXPECT_TRUE(std::filesystem::exists(config + "/Quorvale L.L.C./glintwell.conf"));
    for (const auto& entry :
         std::filesystem::directory_iterator(config + "/Quorvale L.L.C.", error))
        EXPECT_EQ(entry.path().filename(), "glintwell.conf");
}

} // namespace
} // namespace glintwell::platform
