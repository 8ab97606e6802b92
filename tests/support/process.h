#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

using command = std::vector<std::string>;

command operator+(command left, const command& right);

struct outcome {
    int status;          // -1 if the program was killed, or did not end in time
    std::string output;  // both of its streams
};

// A running program. It does not outlive this object, nor the test.
class process {
public:
    explicit process(const command& arguments);
    ~process();
    process(const process&) = delete;
    process& operator=(const process&) = delete;

    outcome wait();

private:
    pid_t id_;
    int output_;
};

outcome run(const command& arguments);

// Returns the output, and throws unless the status is 0.
std::string must_run(const command& arguments);
