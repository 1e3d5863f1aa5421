# Writes OUTPUT, a C++ file holding the bytes of every file in FILES (paths
# below DIR) as the table of apps/web_assets.hpp.  Run by the build:
#   cmake -DDIR=apps/web -DFILES="index.html;app.js" -DOUTPUT=web_assets.cpp -P embed.cmake
set(arrays "")
set(rows "")
set(n 0)
foreach(name IN LISTS FILES)
  file(READ "${DIR}/${name}" hex HEX)
  string(LENGTH "${hex}" digits)
  math(EXPR size "${digits} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
  string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n    " bytes "${bytes}")
  if(name MATCHES "\\.html$")
    set(type "text/html; charset=utf-8")
  elseif(name MATCHES "\\.js$")
    set(type "text/javascript; charset=utf-8")
  elseif(name MATCHES "\\.css$")
    set(type "text/css; charset=utf-8")
  elseif(name MATCHES "\\.svg$")
    set(type "image/svg+xml")
  elseif(name MATCHES "\\.png$")
    set(type "image/png")
  else()
    set(type "application/octet-stream")
  endif()
  string(APPEND arrays "const char kAsset${n}[] = {\n    ${bytes}'\\0'};\n")
  string(APPEND rows "      {\"/${name}\", \"${type}\", std::string_view(kAsset${n}, ${size})},\n")
  math(EXPR n "${n} + 1")
endforeach()
file(WRITE "${OUTPUT}.tmp" "// Written by apps/web/embed.cmake from apps/web/: do not edit.
#include \"apps/web_assets.hpp\"

namespace tolvane::app {
namespace {
${arrays}}  // namespace

const std::vector<WebAsset>& WebAssets() {
  static const std::vector<WebAsset> assets = {
${rows}  };
  return assets;
}

}  // namespace tolvane::app
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
