#pragma once

namespace orlavo::platform {

// Makes a write to a closed pipe or socket fail with EPIPE instead of killing the process. The
// application calls it once at start, before it starts threads; children get default signal
// dispositions back (see child_process.hpp).
void ignore_sigpipe();

}  // namespace orlavo::platform
