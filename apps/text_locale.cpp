#include "apps/text_locale.hpp"

#include "apps/command_text.hpp"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <locale.h>

namespace tolvane::app {

bool LocaleNameIsUtf8(std::string_view name) {
  const std::size_t dot = name.find('.');
  if (dot == std::string_view::npos) return false;
  std::string_view charset = name.substr(dot + 1);
  charset = charset.substr(0, charset.find('@'));
  const std::string lower = Lower(charset);
  return lower == "utf-8" || lower == "utf8";
}

bool LocaleCharsetIsUtf8() {
  // Asked of a locale object of its own: the program's global locale stays
  // "C" (its byte-wise name comparisons rely on it).
  if (locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr))) {
    const bool utf8 = std::strcmp(nl_langinfo_l(CODESET, locale), "UTF-8") == 0;
    freelocale(locale);
    return utf8;
  }
  for (const char* variable : {"LC_ALL", "LC_CTYPE", "LANG"}) {
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return LocaleNameIsUtf8(value);
  }
  return false;
}

}  // namespace tolvane::app
