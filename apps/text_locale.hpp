// Which text mode `tolvane chat` takes when none is given: UTF-8 when the
// charset of the locale the environment names is UTF-8.
#pragma once

#include <string_view>

namespace tolvane::app {

// Whether the charset of the locale named by LC_ALL, LC_CTYPE or LANG (the
// first one set) is UTF-8.  A locale this system does not have is judged
// by its name ("....UTF-8", "....utf8").
bool LocaleCharsetIsUtf8();

// Whether a locale's name names UTF-8 as its charset (the part after '.'
// and before '@', in any letter case, with or without the '-').
bool LocaleNameIsUtf8(std::string_view name);

}  // namespace tolvane::app
