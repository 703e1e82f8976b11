/*
 * Starts a host program as a child process with its standard output on a pipe, then reads that
 * output line by line until the host says its editor is open (or that it runs without one), taking
 * the editor window's screen position and size from the lines on the way. stop() is shared by a
 * failing constructor and the destructor: it asks the child to end, waits, kills it if it lingers,
 * reaps it and closes the pipe, leaving pid and output at -1 so a second call does nothing.
 */
#include "HostProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace brovanta::editorbench
{
HostProcess::HostProcess (const std::vector<std::string>& command, double timeoutSeconds, std::string& error)
{
    int pipeEnds[2];
    // With O_CLOEXEC the pipe's own ends close in the child at exec, so the host keeps only the
    // copy on its stdout (dup2 clears close-on-exec on the copy), and the parent's read sees end
    // of file once the host exits.
    if (command.empty() || pipe2 (pipeEnds, O_CLOEXEC) != 0)
    {
        error = "cannot start a host";
        return;
    }

    pid = fork();

    if (pid == 0)
    {
        dup2 (pipeEnds[1], STDOUT_FILENO);
        std::vector<char*> arguments;
        for (const auto& argument : command)
            arguments.push_back (const_cast<char*> (argument.c_str()));
        arguments.push_back (nullptr);
        execv (arguments[0], arguments.data());
        std::fprintf (stderr, "cannot run %s: %s\n", arguments[0], std::strerror (errno));
        _exit (127);
    }

    // The parent must drop its write end, or read would never return 0 after the child dies and
    // the early-exit message below could not be given.
    close (pipeEnds[1]);
    output = pipeEnds[0];

    if (pid < 0)
    {
        error = "cannot start a host";
        return;
    }

    // Its report, line by line, until the editor is open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double> (timeoutSeconds);
    std::string pending;

    for (;;)
    {
        // The time left is recomputed on each pass, so timeoutSeconds bounds the whole wait, not
        // each poll.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
        pollfd wait{ output, POLLIN, 0 };

        if (left <= 0 || poll (&wait, 1, (int) left) <= 0)
        {
            error = command[0] + " did not open the editor in time";
            break;
        }

        char buffer[512];
        const auto count = read (output, buffer, sizeof buffer);

        if (count <= 0)
        {
            error = command[0] + " ended before the editor opened";
            break;
        }

        // A read can end mid-line, so the unfinished tail stays in `pending` until its newline
        // arrives.
        pending.append (buffer, (size_t) count);
        bool opened = false;

        for (auto end = pending.find ('\n'); end != std::string::npos; end = pending.find ('\n'))
        {
            const auto line = pending.substr (0, end);
            pending.erase (0, end + 1);
            // Only a line that starts "at: " writes windowX and windowY; without one they keep
            // their defaults of 40, 40.
            std::sscanf (line.c_str(), "at: %d %d", &windowX, &windowY);
            opened = opened || std::sscanf (line.c_str(), "editor opened: %dx%d", &windowWidth, &windowHeight) == 2
                     || line == "running without the editor";
        }

        // The whole chunk is parsed before returning, so an "at:" line that came in the same read
        // as the opening line is not lost.
        if (opened)
            return;
    }

    // Reached on timeout or early exit: the child is killed and reaped, so a failed start leaves
    // no process behind.
    stop();
}

HostProcess::~HostProcess()
{
    stop();
}

void HostProcess::stop()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);

        int status = 0;
        // 300 polls 10 ms apart give the host about 3 seconds to end after SIGTERM before SIGKILL.
        for (int attempt = 0; attempt < 300 && waitpid (pid, &status, WNOHANG) == 0; ++attempt)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        if (waitpid (pid, &status, WNOHANG) == 0)
        {
            kill (pid, SIGKILL);
            waitpid (pid, &status, 0);
        }

        pid = -1;
    }

    if (output >= 0)
        close (output);
    output = -1;
}
} // namespace brovanta::editorbench
