// How the render tool reports a problem: one line for the user, then a clean exit.
#pragma once

#include <stdexcept>
#include <string>

namespace render {

// Anything that stops a render while it runs: bad input, a plug-in that does
// not fit, a file that cannot be read or written. The message is one line,
// without the program name; the program exits with status 1.
class Failure : public std::runtime_error {
public:
    explicit Failure(const std::string& message) : std::runtime_error(message) {}
};

// A command line that cannot be taken (an unknown option, parameter name or
// type, a value out of range); the user is pointed to --help, and the program
// exits with status 2.
class UsageError : public Failure {
public:
    using Failure::Failure;
};

}  // namespace render
