/*
 * Starts a program with both output streams joined in one pipe, collects what it prints and
 * reports its exit status. The constructor forks, wait() reads until the pipe closes and then
 * reaps the child, and the destructor kills a child that is not yet reaped. id_ carries that state
 * and is 0 after the reaping.
 */
#include "tests/support/process.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <utility>

command operator+(command left, const command& right) {
    left.insert(left.end(), right.begin(), right.end());
    return left;
}

process::process(const command& arguments) {
    std::vector<char*> words;
    for (const std::string& word : arguments) {
        words.push_back(const_cast<char*>(word.c_str()));
    }
    words.push_back(nullptr);

    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0 || (id_ = fork()) < 0) {
        throw std::runtime_error("cannot start " + arguments.front());
    }
    if (id_ == 0) {
        // The kernel kills the child if the test dies first; the setting survives exec.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        dup2(open("/dev/null", O_RDONLY), STDIN_FILENO);
        // Copies made by dup2 lack O_CLOEXEC, so they stay open across exec while both original
        // ends close.
        dup2(ends[1], STDOUT_FILENO);
        dup2(ends[1], STDERR_FILENO);
        execvp(words[0], words.data());
        perror(words[0]);
        _exit(127);
    }
    // If the parent kept this end open, read() would not see the end of the output.
    close(ends[1]);
    output_ = ends[0];
}

process::~process() {
    if (id_ != 0) {
        kill(id_, SIGKILL);
        waitpid(id_, nullptr, 0);
    }
    close(output_);
}

outcome process::wait() {
    // Both limits only end a hang; crashed firmware can print for ever.
    constexpr size_t most_output = 1 << 20;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(3);

    std::string output;
    while (std::chrono::steady_clock::now() < deadline && output.size() < most_output) {
        pollfd readable = {output_, POLLIN, 0};
        if (poll(&readable, 1, 1000) <= 0) {
            continue;
        }
        char block[4096];
        const ssize_t count = read(output_, block, sizeof block);
        if (count <= 0) {
            int status = 0;
            // Clearing id_ keeps the destructor from killing an unrelated process that was given
            // the same number.
            waitpid(std::exchange(id_, 0), &status, 0);
            return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
        }
        output.append(block, count);
    }
    // id_ is still set here, so the destructor ends the program.
    return {-1, output.substr(0, 1 << 14) + "\n(did not end)"};
}

outcome run(const command& arguments) {
    return process(arguments).wait();
}

std::string must_run(const command& arguments) {
    const outcome result = run(arguments);
    if (result.status != 0) {
        throw std::runtime_error(arguments.front() + " failed: " + result.output);
    }
    return result.output;
}
