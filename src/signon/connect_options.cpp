#include "signon/connect_options.hpp"

#include <chrono>
#include <string>

namespace tolvane::signon {
namespace {

ConnectOptions Common(const TolvaneSettings& settings) {
  ConnectOptions options;
  options.proxy = ParseProxyUrl(settings.proxy);
  options.connectTimeout = std::chrono::seconds(settings.connectTimeoutSeconds);
  return options;
}

}  // namespace

ConnectOptions ServerConnectOptions(const TolvaneSettings& settings, std::string_view certificateName) {
  ConnectOptions options = Common(settings);
  options.tls = settings.tls;
  if (options.tls) {
    options.caFile = settings.tlsCaFile;
    options.serverName = !settings.tlsServerName.empty() ? settings.tlsServerName : std::string(certificateName);
  }
  options.keepAliveSeconds = settings.keepAliveSeconds;
  return options;
}

ConnectOptions WebConnectOptions(const TolvaneSettings& settings, bool tls) {
  ConnectOptions options = Common(settings);
  options.tls = tls;
  if (tls) options.caFile = settings.tlsCaFile;
  return options;
}

}  // namespace tolvane::signon
