#pragma once
// The navigation filter that keeps the windows "main" and "overlay" on the origin of the page they open.

#include <string>

#include "framework/window_options.hpp"
#include "util/url.hpp"

namespace orlavo::main {

// True when the target's serialised origin equals `origin` byte for byte; an opaque origin serialises as
// "null" and never matches a real one.
bool origin_matches(const std::string& origin, const util::Url& target);

// A filter holding the origin text, for WindowBuilder::on_navigation.
framework::NavigationFilter origin_equals(std::string origin);

}  // namespace orlavo::main
