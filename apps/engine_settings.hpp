// The transport settings of the engine that the programs set from their
// command lines: TLS (tls, tlsCaFile, tlsServerName) and a proxy (proxy).
// An engine built without one of them compiles all the same: Has...()
// says false then, and the program refuses the option with a clear
// message instead of ignoring it.
#pragma once

#include <tolvane/settings.hpp>

#include <string>

namespace tolvane::app {
namespace detail {

template <class S>
constexpr bool HasTls = requires(S& s) { s.tls = true; };
template <class S>
constexpr bool HasTlsCaFile = requires(S& s) { s.tlsCaFile = std::string(); };
template <class S>
constexpr bool HasTlsServerName = requires(S& s) { s.tlsServerName = std::string(); };
template <class S>
constexpr bool HasProxy = requires(S& s) { s.proxy = std::string(); };

template <class S>
void SetTls(S& s, bool on) {
  if constexpr (HasTls<S>) s.tls = on;
}
template <class S>
void SetTlsCaFile(S& s, const std::string& v) {
  if constexpr (HasTlsCaFile<S>) s.tlsCaFile = v;
}
template <class S>
void SetTlsServerName(S& s, const std::string& v) {
  if constexpr (HasTlsServerName<S>) s.tlsServerName = v;
}
template <class S>
void SetProxy(S& s, const std::string& v) {
  if constexpr (HasProxy<S>) s.proxy = v;
}

}  // namespace detail

struct TransportOptions {
  bool tls = false;
  std::string caFile;   // --ca-file
  std::string tlsName;  // --tls-name
  std::string proxy;    // --proxy
};

// The option of options this engine has no setting for ("--tls", ...), or
// empty when it has every one that is used.
inline std::string MissingTransportSetting(const TransportOptions& o) {
  if (o.tls && !detail::HasTls<TolvaneSettings>) return "--tls";
  if (!o.caFile.empty() && !detail::HasTlsCaFile<TolvaneSettings>) return "--ca-file";
  if (!o.tlsName.empty() && !detail::HasTlsServerName<TolvaneSettings>) return "--tls-name";
  if (!o.proxy.empty() && !detail::HasProxy<TolvaneSettings>) return "--proxy";
  return {};
}

// Sets the engine settings of the options that are used.
inline void ApplyTransport(TolvaneSettings& s, const TransportOptions& o) {
  if (o.tls) detail::SetTls(s, true);
  if (!o.caFile.empty()) detail::SetTlsCaFile(s, o.caFile);
  if (!o.tlsName.empty()) detail::SetTlsServerName(s, o.tlsName);
  if (!o.proxy.empty()) detail::SetProxy(s, o.proxy);
}

}  // namespace tolvane::app
