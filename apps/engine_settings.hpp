// The transport settings of the engine that `tolvane web` sets from its
// command line for every tab's engine: TLS (tls, tlsCaFile, tlsServerName)
// and a proxy (proxy).
#pragma once

#include <tolvane/settings.hpp>

#include <string>

namespace tolvane::app {

struct TransportOptions {
  bool tls = false;     // --tls
  std::string caFile;   // --ca-file
  std::string tlsName;  // --tls-name
  std::string proxy;    // --proxy
};

// Sets the engine settings of the options that are used.
inline void ApplyTransport(TolvaneSettings& s, const TransportOptions& o) {
  if (o.tls) s.tls = true;
  if (!o.caFile.empty()) s.tlsCaFile = o.caFile;
  if (!o.tlsName.empty()) s.tlsServerName = o.tlsName;
  if (!o.proxy.empty()) s.proxy = o.proxy;
}

}  // namespace tolvane::app
