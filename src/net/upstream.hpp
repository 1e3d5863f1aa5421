// What the connection layer reports to the layer above it: the bytes that
// arrive (whole FLAP frames, or raw pieces), the other socket notifications,
// frames it could not send, and what it dropped.  The engine
// implements it and routes each report to the feature that owns the
// connection; nothing below knows who that is.
#pragma once

#include <tolvane/settings.hpp>
#include <tolvane/sockets.hpp>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tolvane::net {

// How the bytes of a connection are taken off its socket, decided above.
enum class Traffic {
  Frames,    // server connections: whole FLAP frames, one at a time
  Peer,      // direct-IM connections: every buffered byte, as it comes
  Transfer,  // the file-transfer connection: likewise
  Icon,      // the icon web socket (kIconSocketIndex): likewise
};

// The calls made for a socket notification run inside its guard, and
// OnFrame and OnChunk each inside the guard of their frame or piece
// (net/guard.hpp): whatever they throw is reported through OnDiagnostic and
// goes no further.  OnDataDropped runs inside whatever sent the frame.
// OnDiagnostic itself should not throw; what it throws is dropped.
class Upstream {
 public:
  virtual ~Upstream() = default;

  virtual Traffic TrafficOf(int index) = 0;
  // One whole FLAP frame (6-byte header included) of a Frames connection,
  // in a buffer that is reused for the next frame once this call returns.
  virtual void OnFrame(int index, std::string& frame) = 0;
  // Every byte that was buffered on a connection of any other traffic, valid
  // until this call returns (the socket's read storage, held here for the
  // call: closing the socket meanwhile does not free it).
  virtual void OnChunk(int index, Traffic traffic, std::string_view chunk) = 0;

  virtual void OnConnected(int index) = 0;
  virtual void OnConnectionRequest(int index, RequestId request) = 0;
  virtual void OnRemoteClose(int index) = 0;
  virtual void OnSendProgress(int index, std::size_t sent, std::size_t remaining) = 0;
  virtual void OnSocketError(int index, int number, const std::string& description) = 0;

  // A frame for a connection that is not up: data is what was to be framed.
  virtual void OnDataDropped(int index, const std::string& data) = 0;
  // SNACs that were waiting in a connection's pacing queue (FLAP data, in
  // order) when the connection was closed, killed or reset: they were never
  // sent.  By default each is reported as OnDataDropped.
  virtual void OnUnsent(int index, std::vector<std::string>&& snacs) {
    for (const std::string& data : snacs) OnDataDropped(index, data);
  }
  // Something dropped instead of handled.
  virtual void OnDiagnostic(const Diagnostic& diagnostic) = 0;
};

}  // namespace tolvane::net
