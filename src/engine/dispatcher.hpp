// One whole FLAP frame of a server connection: reported to the host, then
// interpreted by connection class and command (engine/handler_map.cpp).
#pragma once

#include "core/event_sink.hpp"

#include <string>

namespace tolvane::detail {

struct Instance;

// Frames shorter than 10 bytes are ignored.  Every other frame raises
// IncomingPacket first; the host may rewrite the index and the frame in the
// caller's buffer, and what is interpreted is the frame as it stands after
// that.  A handler failure propagates to the caller (the frame's guard).
void DispatchFrame(detail::Instance& inst, int index, std::string& frame);

// Raises Error with the text of a SNAC error code's low byte (01..18), or
// nothing for any other code.
void ReportSnacError(core::EventSink& events, unsigned codeByte);
// The fixed text of an error code's low byte; empty when it has none.
const char* SnacErrorText(unsigned codeByte);

}  // namespace tolvane::detail
