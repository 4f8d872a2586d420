// make_recordings FOLDER: records every job of RecordedCases() against the simulated writer
// into FOLDER (tests/recordings), one NAME.jsonl each. Run it when a change to what goes
// over the wire is meant, and commit the new recordings with that change.

#include <cstdio>
#include <filesystem>
#include <string>

#include "RecordedJobCases.h"
#include "TestFiles.h"
#include "TestSupport.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fputs("Usage: make_recordings FOLDER\n", stderr);
        return 2;
    }
    glintwell::test::UseUtc();
    const std::filesystem::path folder = argv[1];
    for (const glintwell::test::RecordedCase& c : glintwell::test::RecordedCases()) {
        glintwell::test::TempDir scratch;
        const std::string text = glintwell::test::RecordCase(c, scratch.Path().string());
        const std::filesystem::path file = folder / (c.name + ".jsonl");
        if (!glintwell::test::WriteFileText(file, text)) {
            std::fprintf(stderr, "make_recordings: cannot write %s\n", file.string().c_str());
            return 1;
        }
        std::printf("%s\n", file.string().c_str());
    }
    return 0;
}
