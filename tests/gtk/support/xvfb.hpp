#pragma once
// A private X server for the test process: Xvfb picks a free display number itself (-displayfd), so tests
// run in parallel without clashing, and plain ctest needs no wrapper.

#include <optional>
#include <string>

#include "platform/child_process.hpp"

namespace orlavo::gtk_testing {

class Xvfb {
public:
    // The process's server, started on first use; none (with the reason in *error) when it cannot start.
    static const Xvfb* shared(std::string* error = nullptr);
    const std::string& display() const { return display_; }  // ":N"

    Xvfb(platform::ChildProcess process, std::string display)
        : process_(std::move(process)), display_(std::move(display)) {}
    ~Xvfb();

private:
    std::optional<platform::ChildProcess> process_;
    std::string display_;
};

}  // namespace orlavo::gtk_testing
