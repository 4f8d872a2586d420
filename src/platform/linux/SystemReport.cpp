// The operating system's name from uname, and the standard output caught in a temporary
// file through dup2.

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

#include "SystemReport.h"

namespace glintwell::platform {

std::string OperatingSystemText() {
    utsname name{};
    if (uname(&name) != 0)
        return "Linux (uname failed)";
    std::string text =
        std::string(name.sysname) + " " + name.release + " " + name.version + " " + name.machine;
    // The distribution, when it says its name.
    if (std::FILE* release = std::fopen("/etc/os-release", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, release) != nullptr) {
            std::string l(line);
            if (l.rfind("PRETTY_NAME=", 0) == 0) {
                // Drops the 12 characters of the key, then the line end and closing quote, then
                // the opening quote: PRETTY_NAME="Name 1" leaves Name 1.
                l = l.substr(12);
                while (!l.empty() && (l.back() == '\n' || l.back() == '"'))
                    l.pop_back();
                if (!l.empty() && l.front() == '"')
                    l.erase(0, 1);
                text += " (" + l + ")";
                break;
            }
        }
        std::fclose(release);
    }
    return text;
}

// Redirects the descriptor, not the stream, so direct writes to descriptor 1 are caught as well.
std::string CaptureStandardOutput(const std::function<void()>& work) {
    std::FILE* temp = std::tmpfile();
    // Text printed earlier must leave the buffer now, or it would land in the capture.
    std::fflush(stdout);
    const int saved = temp ? dup(STDOUT_FILENO) : -1;
    // Without a temporary file or a redirection the work still runs, printing as usual, and the
    // result is empty.
    if (saved < 0 || dup2(fileno(temp), STDOUT_FILENO) < 0) {
        if (saved >= 0)
            close(saved);
        if (temp)
            std::fclose(temp);
        work();
        return {};
    }
    work();
    // Flushed before the old output returns, or the buffered rest would go there.
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    // The duplicated descriptor shares its file position with temp, which now stands after the
    // captured text.
    std::rewind(temp);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, temp)) > 0)
        text.append(buffer, n);
    std::fclose(temp);
    return text;
}

} // namespace glintwell::platform
