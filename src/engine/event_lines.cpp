#include <tolvane/event_lines.hpp>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

namespace tolvane {
namespace {

// The one list of event names, in the order of TolvaneEvents.  It gives the
// names the lines start with (kEventNames) and the enumerators the writer
// below picks them by, so a line can only start with a listed name.
#define TOLVANE_EVENT_LIST(X) \
    X(LoggedIn) X(LoggedOff) X(IncomingIM) X(Error) X(LoginError) X(ChatJoined) X(ChatUpdate) X(ChatLeft) \
    X(ConnectionEstablished) X(ConnectionClosed) X(AdminResult) X(IncomingPacket) X(IncomingUserNamesOnEmail) \
    X(IncomingWarning) X(IncomingProfile) X(IncomingCapabilities) X(IncomingBuddyList) X(BuddyUpdate) \
    X(RateLimitChange) X(IncomingChatMessage) X(IncomingBuddyIcon) X(IncomingDirectoryInfo) \
    X(IncomingRendevousRequest) X(IncomingNoIcon) X(IncomingAccountInfo) X(IncomingUsersFound) \
    X(IncomingNoUsersFound) X(IncomingDCRequest) X(DCEstablished) X(DCRejected) X(IncomingDCFile) \
    X(IncomingDCMessage) X(IncomingFileTransfer) X(IncomingTransferComplete) X(IncomingFileDirectoryBlocked) \
    X(IncomingFileTransferProgress) X(FileTransferComplete) X(FileTransferRejected) X(FileTransferProgress) \
    X(FileTransferConnectionEstablished) X(DataDropped)

enum class Event : std::size_t {
#define TOLVANE_EVENT_ENUMERATOR(name) name,
  TOLVANE_EVENT_LIST(TOLVANE_EVENT_ENUMERATOR)
#undef TOLVANE_EVENT_ENUMERATOR
};

constexpr std::array kEventNames = {
#define TOLVANE_EVENT_NAME(name) std::string_view(#name),
    TOLVANE_EVENT_LIST(TOLVANE_EVENT_NAME)
#undef TOLVANE_EVENT_NAME
};
static_assert(kEventNames.size() == 41, "TolvaneEvents has 41 events");

#undef TOLVANE_EVENT_LIST

void AppendField(std::string& line, const std::string& s) { line += EscapeBytes(s); }
void AppendField(std::string& line, bool b) { line += b ? "true" : "false"; }
void AppendField(std::string& line, int n) { line += std::to_string(n); }
void AppendField(std::string& line, long n) { line += std::to_string(n); }

template <typename... Args>
std::string Line(Event event, const Args&... args) {
  std::string line(kEventNames[static_cast<std::size_t>(event)]);
  ((line += '\t', AppendField(line, args)), ...);
  return line;
}

}  // namespace

std::span<const std::string_view> EventNames() { return kEventNames; }

bool IsEventName(std::string_view name) {
  return std::find(kEventNames.begin(), kEventNames.end(), name) != kEventNames.end();
}

std::string EscapeBytes(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b == '\\') {
      out += "\\\\";
    } else if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0x0F];
    }
  }
  return out;
}

EventLineWriter::EventLineWriter(Sink sink, bool withPackets) : sink_(std::move(sink)), withPackets_(withPackets) {}

#define TOLVANE_EMIT(event, ...) sink_(Line(Event::event __VA_OPT__(, ) __VA_ARGS__))

void EventLineWriter::LoggedIn(const std::string& a) { TOLVANE_EMIT(LoggedIn, a); }
void EventLineWriter::LoggedOff(const std::string& a) { TOLVANE_EMIT(LoggedOff, a); }
void EventLineWriter::IncomingIM(const std::string& a, const std::string& b) { TOLVANE_EMIT(IncomingIM, a, b); }
void EventLineWriter::Error(const std::string& a) { TOLVANE_EMIT(Error, a); }
void EventLineWriter::LoginError(int a) { TOLVANE_EMIT(LoginError, a); }
void EventLineWriter::ChatJoined(const std::string& a, int b, int c) { TOLVANE_EMIT(ChatJoined, a, b, c); }
void EventLineWriter::ChatUpdate(int a, const std::string& b, bool c) { TOLVANE_EMIT(ChatUpdate, a, b, c); }
void EventLineWriter::ChatLeft(int a, const std::string& b) { TOLVANE_EMIT(ChatLeft, a, b); }
void EventLineWriter::ConnectionEstablished(int a) { TOLVANE_EMIT(ConnectionEstablished, a); }
void EventLineWriter::ConnectionClosed(int a) { TOLVANE_EMIT(ConnectionClosed, a); }
void EventLineWriter::AdminResult(int a, bool b) { TOLVANE_EMIT(AdminResult, a, b); }
void EventLineWriter::IncomingPacket(int& a, std::string& b) {
  if (withPackets_) TOLVANE_EMIT(IncomingPacket, a, b);
}
void EventLineWriter::IncomingUserNamesOnEmail(const std::string& a, const std::string& b, std::int32_t c) {
  TOLVANE_EMIT(IncomingUserNamesOnEmail, a, b, static_cast<long>(c));
}
void EventLineWriter::IncomingWarning(std::int32_t a) { TOLVANE_EMIT(IncomingWarning, static_cast<long>(a)); }
void EventLineWriter::IncomingProfile(const std::string& a, const std::string& b, const std::string& c,
                                      std::int32_t d) {
  TOLVANE_EMIT(IncomingProfile, a, b, c, static_cast<long>(d));
}
void EventLineWriter::IncomingCapabilities(const std::string& a, const std::string& b) {
  TOLVANE_EMIT(IncomingCapabilities, a, b);
}
void EventLineWriter::IncomingBuddyList(const std::string& a, const std::string& b) {
  TOLVANE_EMIT(IncomingBuddyList, a, b);
}
void EventLineWriter::BuddyUpdate(const std::string& a, int b) { TOLVANE_EMIT(BuddyUpdate, a, b); }
void EventLineWriter::RateLimitChange(int a, bool b) { TOLVANE_EMIT(RateLimitChange, a, b); }
void EventLineWriter::IncomingChatMessage(int a, const std::string& b, const std::string& c) {
  TOLVANE_EMIT(IncomingChatMessage, a, b, c);
}
void EventLineWriter::IncomingBuddyIcon(const std::string& a, const std::string& b) {
  TOLVANE_EMIT(IncomingBuddyIcon, a, b);
}
void EventLineWriter::IncomingDirectoryInfo(const std::string& a, const std::string& b, const std::string& c,
                                            const std::string& d, const std::string& e, const std::string& f,
                                            const std::string& g, const std::string& h, const std::string& i,
                                            const std::string& j, const std::string& k) {
  TOLVANE_EMIT(IncomingDirectoryInfo, a, b, c, d, e, f, g, h, i, j, k);
}
void EventLineWriter::IncomingRendevousRequest(const std::string& a, const std::string& b, const std::string& c,
                                               const std::string& d, const std::string& e, int f,
                                               const std::string& g) {
  TOLVANE_EMIT(IncomingRendevousRequest, a, b, c, d, e, f, g);
}
void EventLineWriter::IncomingNoIcon(const std::string& a) { TOLVANE_EMIT(IncomingNoIcon, a); }
void EventLineWriter::IncomingAccountInfo(const std::string& a, int b) { TOLVANE_EMIT(IncomingAccountInfo, a, b); }
void EventLineWriter::IncomingUsersFound(const std::string& a) { TOLVANE_EMIT(IncomingUsersFound, a); }
void EventLineWriter::IncomingNoUsersFound() { TOLVANE_EMIT(IncomingNoUsersFound); }
void EventLineWriter::IncomingDCRequest(const std::string& a) { TOLVANE_EMIT(IncomingDCRequest, a); }
void EventLineWriter::DCEstablished(const std::string& a) { TOLVANE_EMIT(DCEstablished, a); }
void EventLineWriter::DCRejected(const std::string& a) { TOLVANE_EMIT(DCRejected, a); }
void EventLineWriter::IncomingDCFile(const std::string& a, const std::string& b, const std::string& c) {
  TOLVANE_EMIT(IncomingDCFile, a, b, c);
}
void EventLineWriter::IncomingDCMessage(const std::string& a, const std::string& b) {
  TOLVANE_EMIT(IncomingDCMessage, a, b);
}
void EventLineWriter::IncomingFileTransfer(const std::string& a, const std::string& b, std::int32_t c) {
  TOLVANE_EMIT(IncomingFileTransfer, a, b, static_cast<long>(c));
}
void EventLineWriter::IncomingTransferComplete(const std::string& a) { TOLVANE_EMIT(IncomingTransferComplete, a); }
void EventLineWriter::IncomingFileDirectoryBlocked(const std::string& a) {
  TOLVANE_EMIT(IncomingFileDirectoryBlocked, a);
}
void EventLineWriter::IncomingFileTransferProgress(std::int32_t a, std::int32_t b) {
  TOLVANE_EMIT(IncomingFileTransferProgress, static_cast<long>(a), static_cast<long>(b));
}
void EventLineWriter::FileTransferComplete() { TOLVANE_EMIT(FileTransferComplete); }
void EventLineWriter::FileTransferRejected(const std::string& a) { TOLVANE_EMIT(FileTransferRejected, a); }
void EventLineWriter::FileTransferProgress(std::int32_t a, std::int32_t b) {
  TOLVANE_EMIT(FileTransferProgress, static_cast<long>(a), static_cast<long>(b));
}
void EventLineWriter::FileTransferConnectionEstablished() { TOLVANE_EMIT(FileTransferConnectionEstablished); }
void EventLineWriter::DataDropped(int a, const std::string& b) { TOLVANE_EMIT(DataDropped, a, b); }

#undef TOLVANE_EMIT

}  // namespace tolvane
