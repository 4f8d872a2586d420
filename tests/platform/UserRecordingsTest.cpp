// The recordings folder keeps the newest recordings in the order the jobs ran, also when
// several jobs end within one second.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TestFiles.h"
#include "ThreadSafeFakeClock.h"
#include "UserRecordings.h"
#include "Utf8Path.h"

namespace glintwell::test {
namespace {

TEST(UserRecordings, TheNewestAreKeptInTheOrderTheJobsRanWithinOneSecondToo) {
    TempDir folder;
    ThreadSafeFakeClock clock; // stands still: every name has the same second
    const std::string path = Utf8FromPath(folder.Path());
    std::vector<std::string> saved;
    for (int job = 0; job < 12; ++job) {
        std::string problem;
        saved.push_back(platform::SaveRecording(path, job % 2 == 0 ? "load" : "identify",
                                                "{\"job\":" + std::to_string(job) + "}\n", clock,
                                                problem));
        ASSERT_EQ(problem, "");
    }
    const std::vector<std::string> kept = platform::Recordings(path);
    EXPECT_EQ(kept, std::vector<std::string>(saved.end() - platform::kRecordingsKept, saved.end()));
}

} // namespace
} // namespace glintwell::test
