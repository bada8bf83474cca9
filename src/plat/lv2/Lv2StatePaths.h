#pragma once
// The files a unit state names, checked before the state reaches a plug-in: a state read from a
// project's preset file is outside input, and a plug-in opens whatever path it is handed.

#include <string>
#include <vector>

namespace ostrel_plat {

// A path made plain without touching the disk: "." and empty parts dropped, ".." taking the part
// before it away (never above the root). A relative path is read against `base` first.
std::string lv2PlainPath(const std::string& path, const std::string& base);

// Whether every file the Turtle text `doc` names (file URIs, resolved against the text's own
// base, and literals typed atom:Path) lies inside one of `roots`. On false, `error` (when given)
// names the first file outside. A text that cannot be read names no file here: the state's own
// reader refuses it.
bool lv2StatePathsInside(const std::string& doc, const std::vector<std::string>& roots, std::string* error);

} // namespace ostrel_plat
