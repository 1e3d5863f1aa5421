// The page of `tolvane web`: the files of apps/web/, compiled into the
// program (apps/web/embed.cmake writes their bytes at build time), so the
// program needs nothing beside it to serve them.
#pragma once

#include <string_view>
#include <vector>

namespace tolvane::app {

struct WebAsset {
  std::string_view path;  // as requested: "/index.html", "/app.js"
  std::string_view type;  // its Content-Type
  std::string_view body;
};

const std::vector<WebAsset>& WebAssets();

}  // namespace tolvane::app
