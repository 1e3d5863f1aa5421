// One whole FLAP frame of a server connection: reported to the host, then
// interpreted by connection class and command (engine/handler_map.cpp).
#pragma once

#include "codec/snac.hpp"
#include "core/event_sink.hpp"

#include <string>

namespace tolvane::detail {

struct Instance;

// Frames shorter than 10 bytes are ignored.  Every other frame raises
// IncomingPacket first; the host may rewrite the index and the frame in the
// caller's buffer, and what is interpreted is the frame as it stands after
// that.  A handler failure propagates to the caller (the frame's guard).
void DispatchFrame(detail::Instance& inst, int index, std::string& frame);

// A SNAC error reply (subtype 01, a body of 2 bytes or more) on the
// connection at index: RequestError with its family, request id, code word
// and text, then Error with the text of the code's low byte (01..18), or no
// Error for any other code.
void ReportSnacError(core::EventSink& events, int index, const codec::SnacView& snac);
// The fixed text of an error code's low byte; empty when it has none.
const char* SnacErrorText(unsigned codeByte);

}  // namespace tolvane::detail
