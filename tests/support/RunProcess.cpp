/*
 * Starts a program with its output and error text going into two pipes, and gathers both texts and
 * the exit status until the program ends or its time is up. The Windows and the POSIX versions
 * take the same steps: pipes, environment, start, reading, status. Both close their own write ends
 * right after the start, because a pipe only reports its end once no writer is left. They stop
 * differently: the Windows one when the process has ended, the POSIX one when both pipes have
 * closed. The status stays -1 unless an exit status could be read.
 */
#include "RunProcess.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>

#if defined(_WIN32)
#include <windows.h>
#else
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
// POSIX leaves it to the program to declare this variable.
extern char** environ;
#endif

namespace glintwell::test {

#if defined(_WIN32)

namespace {

// One argument quoted the way the C runtime splits a command line.
std::string Quote(const std::string& arg) {
    // An empty argument has to be quoted too, or it would vanish from the command line and shift
    // the ones after it.
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos)
        return arg;
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (const char c : arg) {
        if (c == '\\') {
            ++backslashes;
        } else if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
            backslashes = 0;
            continue;
        } else {
            backslashes = 0;
        }
        out += c;
    }
    out.append(backslashes, '\\');
    return out + '"';
}

// Moves what the pipe holds now into `text`, without waiting for more. False once the pipe is
// closed at the other end.
bool TakeAvailable(HANDLE pipe, std::string& text) {
    // ReadFile on an empty pipe would block until the child writes something, so each round first
    // peeks and then asks for no more than is there.
    for (;;) {
        DWORD available = 0;
        if (!::PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr))
            return false;
        if (available == 0)
            return true;
        char buffer[4096];
        DWORD got = 0;
        if (!::ReadFile(pipe, buffer, available < sizeof buffer ? available : sizeof buffer, &got,
                        nullptr))
            return false;
        text.append(buffer, got);
    }
}

} // namespace

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    ProcessResult result;
    // TRUE makes all four handles inheritable, which the child needs for the write ends. The read
    // ends are taken out again below, as they belong to this process alone.
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (!::CreatePipe(&outRead, &outWrite, &inherit, 0) ||
        !::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
        result.err = "no pipes for the process: error " + std::to_string(::GetLastError());
        return result;
    }
    ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    // CreateProcessA gets no separate program name and takes it from the start of this line, so a
    // path with spaces has to be quoted like an argument.
    std::string commandLine = Quote(program);
    for (const std::string& arg : args)
        commandLine += " " + Quote(arg);

    // The environment block: this process's, with the changes.
    std::map<std::string, std::string> vars;
    if (char* block = ::GetEnvironmentStringsA()) {
        for (const char* p = block; *p != '\0'; p += std::strlen(p) + 1) {
            const std::string entry = p;
            // The search starts at 1 because Windows keeps entries whose names begin with an
            // equals sign: "=C:=C:\work" is split into "=C:" and "C:\work".
            const std::size_t eq = entry.find('=', 1);
            if (eq != std::string::npos)
                vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        ::FreeEnvironmentStringsA(block);
    }
    for (const auto& [name, value] : options.env) {
        if (value)
            vars[name] = *value;
        else
            vars.erase(name);
    }
    std::string environment;
    for (const auto& [name, value] : vars)
        environment += name + "=" + value + '\0';
    // Every entry ends with a zero, and one more zero marks the end of the block.
    environment += '\0';

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const BOOL started = ::CreateProcessA(
        nullptr, commandLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW,
        environment.data(), options.workDir.empty() ? nullptr : options.workDir.c_str(),
        &startup, &process);
    ::CloseHandle(outWrite);
    ::CloseHandle(errWrite);
    if (!started) {
        result.err = "the process did not start: error " + std::to_string(::GetLastError());
        ::CloseHandle(outRead);
        ::CloseHandle(errRead);
        return result;
    }
    // The output is read while the process runs and once more after it ends, never waited for
    // beyond that: a process the child started (under Wine, the desktop's own process, started
    // on demand by a first window) may inherit the pipes and keep them open long after.
    const ULONGLONG deadline =
        ::GetTickCount64() + static_cast<ULONGLONG>(options.timeoutSeconds) * 1000u;
    bool outOpen = true, errOpen = true;
    // Starts as a timeout so that the first round reads and waits before anything is taken for
    // ended.
    DWORD waited = WAIT_TIMEOUT;
    for (;;) {
        if (outOpen)
            outOpen = TakeAvailable(outRead, result.out);
        if (errOpen)
            errOpen = TakeAvailable(errRead, result.err);
        // The check comes after the reading. When the wait below reports the end, the loop goes
        // round once more and picks up what the child wrote last.
        if (waited == WAIT_OBJECT_0)
            break; // the last read after the end
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline)
            break;
        // Wakes at once when the process ends; meanwhile the pipes are emptied now and then
        // so that a talkative child never blocks on a full pipe.
        const ULONGLONG left = deadline - now;
        // Waits 20 ms at most, or less when the deadline is nearer: with 5 ms left it waits 5.
        waited = ::WaitForSingleObject(process.hProcess, static_cast<DWORD>(left < 20 ? left : 20));
    }
    if (waited != WAIT_OBJECT_0) {
        ::TerminateProcess(process.hProcess, 1);
        result.err += "\n[killed: it did not end within the limit]";
    }
    // The code 1 given to TerminateProcess is never reported, since a status is taken only from a
    // process that ended by itself.
    DWORD code = 0;
    if (waited == WAIT_OBJECT_0 && ::GetExitCodeProcess(process.hProcess, &code))
        result.status = static_cast<int>(code);
    else
        result.err += "\n[no exit code: error " + std::to_string(::GetLastError()) + "]";
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(outRead);
    ::CloseHandle(errRead);
    return result;
}

#else

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const ProcessOptions& options) {
    ProcessResult result;
    int out[2], err[2];
    // Close-on-exec keeps the pipe ends themselves out of the child, which gets only the copies
    // made by dup2 below. A write end left open there would keep the pipe from ending.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return result;
    if (::pipe2(err, O_CLOEXEC) != 0) {
        ::close(out[0]);
        ::close(out[1]);
        return result;
    }

    std::vector<std::string> envText;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string entry = *e;
        const std::string name = entry.substr(0, entry.find('='));
        // Variables that are changed or removed are both left out here; the changed ones are added
        // after the loop with their new values.
        if (options.env.count(name) == 0)
            envText.push_back(entry);
    }
    for (const auto& [name, value] : options.env)
        if (value)
            envText.push_back(name + "=" + *value);
    // The pointers are taken only once envText is complete, because a growing vector moves its
    // strings and would leave them dangling. The same goes for argv.
    std::vector<char*> envp;
    for (std::string& e : envText)
        envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> argText{program};
    argText.insert(argText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : argText)
        argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The folder changes in the child only, before the program is loaded, so a relative `program`
    // is looked up from workDir.
    if (!options.workDir.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.workDir.c_str());
    pid_t pid = -1;
    // posix_spawn takes the path as given, without a search through PATH, and returns the error
    // number itself instead of setting errno.
    const int spawned =
        ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    if (spawned != 0) {
        result.err = std::string("the process did not start: ") + std::strerror(spawned);
        ::close(out[0]);
        ::close(err[0]);
        return result;
    }

    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&result.out, &result.err};
    int open = 2;
    bool timedOut = false;
    // Runs until both pipes have ended, not until the child has. If a process started by the child
    // keeps a pipe open, the run lasts to the deadline and counts as timed out.
    while (open > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        // An interrupted poll is simply repeated; the time left is worked out anew each round, so
        // the deadline does not move.
        if (::poll(fds, 2, static_cast<int>(left.count())) < 0)
            continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            char buffer[4096];
            // A closed pipe is reported in revents although only POLLIN was asked for. The read
            // then returns 0, which leads to the branch that closes it. Output beyond 4096 bytes
            // waits for the next round.
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                ::close(fds[i].fd);
                // poll passes over negative descriptors, so the finished pipe can stay in the
                // array.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0)
            ::close(f.fd);
    if (timedOut)
        ::kill(pid, SIGKILL);
    int status = 0;
    // The child is waited for after a kill as well, or it would remain as a zombie; a signal that
    // interrupts the wait only repeats it.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!timedOut && WIFEXITED(status))
        result.status = WEXITSTATUS(status);
    else
        result.err += timedOut ? "\n[killed: it did not end within the limit]"
                               : "\n[ended by a signal]";
    return result;
}

#endif

} // namespace glintwell::test
