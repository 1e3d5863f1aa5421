// A socket array that passes everything through to a real one and also
// tells the program about socket-level failures (a refused connect, a reset
// connection), which the engine itself does not report as events.
#pragma once

#include <tolvane/sockets.hpp>

#include <functional>
#include <memory>
#include <string>

namespace tolvane::app {

using SocketErrorFn = std::function<void(int index, const std::string& description)>;

// onError runs on the engine's thread, after the engine has seen the error.
std::unique_ptr<SocketArray> WatchSocketErrors(std::unique_ptr<SocketArray> inner, SocketErrorFn onError);

}  // namespace tolvane::app
