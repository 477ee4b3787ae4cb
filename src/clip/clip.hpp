#pragma once
// Clip recording's state: it holds nothing on this platform, where every clip command is unsupported.

namespace orlavo::clip {

struct Clip {};

}  // namespace orlavo::clip
