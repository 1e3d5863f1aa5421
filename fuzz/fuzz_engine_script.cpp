// The engine driven by a byte-coded script: host calls (sign-on, commands
// that open service connections, chat rooms, proposals, sign-off)
// interleaved with server and peer bytes on any index, remote closes,
// failed connects, incoming peer connections and the clock moving on (so
// handshakes, idle transfers, proposals and icon fetches run out).  With
// requests recorded behind them, every handler of every connection class
// is reached.
//
// Input: byte 0 holds flags (bit 0 MD5 sign-on); then instructions of one
// opcode byte and its operands (see Step).  Each operand that runs past the
// end reads as zero, so every input is a valid script.
#include "engine/handler_map.hpp"
#include "rendezvous/capabilities.hpp"
#include "transfer/file_transfer_packets.hpp"

#include <tolvane/memory_sockets.hpp>
#include <tolvane/tolvane.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <exception>
#include <string>
#include <vector>

namespace {

using tolvane::SocketState;

class Sink : public tolvane::TolvaneEvents {};

class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool AtEnd() const { return pos_ >= size_; }
  std::uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::uint16_t U16() {
    const std::uint16_t high = U8();
    return static_cast<std::uint16_t>((high << 8) | U8());
  }
  std::string Bytes(std::size_t n) {
    const std::size_t take = n < size_ - pos_ ? n : size_ - pos_;
    std::string out(reinterpret_cast<const char*>(data_ + pos_), take);
    pos_ += take;
    return out;
  }
  // A short text: a length byte (at most 63 used) and that many bytes.
  std::string Text() { return Bytes(U8() & 63); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

// How far one clock step moves: short steps, and each of the engine's waits
// (handshake, icon fetch, idle transfer, proposal lifetime) to just past it.
constexpr std::chrono::milliseconds kClockSteps[] = {
    std::chrono::milliseconds(1), std::chrono::milliseconds(500), std::chrono::seconds(3),
    std::chrono::seconds(10),     std::chrono::seconds(15),       std::chrono::seconds(61),
    std::chrono::seconds(121),
};

std::string Word(int v) { return std::string{static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }

std::string Tlv(int type, const std::string& value) { return Word(type) + Word(static_cast<int>(value.size())) + value; }

// From one of three peers, with one of four cookies: a direct-IM or file
// proposal (to 127.0.0.1 at a scripted port), a cancel of one, or the
// peer's departure (03,0C), so proposals meet their cancels, their
// departures and their expiry.
std::string PeerSnac(Script& s) {
  static const char* const kPeers[] = {"bob", "carol", "dave"};
  const std::uint8_t b = s.U8();
  const std::string sender = kPeers[b % 3];
  const std::string name = std::string(1, static_cast<char>(sender.size())) + sender;
  if ((b >> 6) == 3) return Word(0x0003) + Word(0x000C) + std::string(6, '\0') + name + std::string(4, '\0');
  const std::string cookie = std::string("\x01\x02\x03\x04\x05", 5) + static_cast<char>((b >> 2) & 3) + std::string(2, '\0');
  const bool file = ((b >> 4) & 1) != 0;
  const bool cancel = ((b >> 5) & 1) != 0;
  std::string inner = Tlv(0x0003, std::string("\x7F\x00\x00\x01", 4)) + Tlv(0x0005, Word(s.U16()));
  if (file) inner += Tlv(0x2711, tolvane::transfer::BuildFileDescriptor("f.txt", s.U8()));
  const std::string block = Word(cancel ? 1 : 0) + cookie +
                            tolvane::rendezvous::CapabilityBytes(file ? tolvane::rendezvous::kFileTransferGuid
                                                                      : tolvane::rendezvous::kDirectImGuid) +
                            inner;
  return Word(0x0004) + Word(0x0007) + std::string(6, '\0') + cookie + Word(2) + name + std::string(4, '\0') +
         Tlv(0x0005, block);
}

std::string Flap(int channel, std::uint16_t sequence, const std::string& data) {
  return std::string{'\x2a', static_cast<char>(channel)} + Word(sequence) + Word(static_cast<int>(data.size())) +
         data;
}

class Driver {
 public:
  Driver(bool md5, bool reconnect) : owned_(tolvane::MakeMemorySocketArray()), net_(*owned_) {
    engine_ = std::make_unique<tolvane::Tolvane>(std::move(owned_), &sink_);
    engine_->MD5Login(md5);
    // A lost main connection then brings a new sign-on, on the timers the
    // clock steps run.
    engine_->Settings().reconnect = reconnect;
  }

  void Step(Script& s) {
    top_ = net_.HighestIndex();  // one scan of the array per step
    switch (s.U8() % 16) {
      case 0:  // raw server bytes on an index
      case 1: {
        const int index = Index(s);
        Deliver(index, s.Bytes(s.U8()));
        break;
      }
      case 2:  // one SNAC of a command the engine handles, on an index of its class
      case 3: {
        const auto rows = tolvane::detail::HandlerRows();
        const auto& row = rows[s.U8() % rows.size()];
        int index = Index(s);
        if (row.cls == tolvane::detail::ConnectionClass::Main) index = 1;
        std::string snac = Word(row.id.family) + Word(row.id.subtype) + s.Bytes(6) + s.Bytes(s.U16() % 512);
        Deliver(index, Flap(2, ++sequence_, snac));
        break;
      }
      case 4:  // a greeting, a signoff or another channel's frame
        Deliver(Index(s), Flap(s.U8() % 6, ++sequence_, s.Bytes(s.U8() % 32)));
        break;
      case 5:
        Complete(Index(s));
        break;
      case 6: {
        const int index = Index(s);
        if (Socket(index) && Socket(index)->State() == SocketState::Connected) net_.RemoteClose(index);
        break;
      }
      case 7: {
        const int index = Index(s);
        if (Socket(index) && Socket(index)->State() == SocketState::Connecting) net_.FailConnect(index, 111, "refused");
        break;
      }
      case 8: {  // a peer connects to a listening socket, and may be accepted
        const int index = Index(s);
        if (Socket(index) && Socket(index)->State() == SocketState::Listening) net_.OfferConnection(index);
        break;
      }
      case 9: {
        const int index = Index(s);
        if (Socket(index) && Socket(index)->State() == SocketState::Connected)
          net_.ReportSendProgress(index, s.U8(), s.U8() % 2);
        break;
      }
      case 10: {  // the whole sign-on up to the main connection's first frame
        Call([&] { engine_->Login("alice", "secret1", "fuzz.test", 5190); });
        Complete(0);
        break;
      }
      case 11:  // the clock moves on: every timer that falls due runs
        net_.AdvanceClock(kClockSteps[s.U8() % std::size(kClockSteps)]);
        break;
      case 12:  // a peer's well-formed rendezvous, or its departure
        Deliver(1, Flap(2, ++sequence_, PeerSnac(s)));
        break;
      default:
        HostCall(s);
        break;
    }
    // What the engine sent is dropped now and then (it is bounded by the
    // steps anyway).
    if (++steps_ % 64 == 0) DropSent();
  }

  void DropSent() {
    const int top = net_.HighestIndex();
    for (int i = -1; i <= top; ++i) net_.TakeSent(i);
  }

 private:
  tolvane::Socket* Socket(int index) {
    if (index == tolvane::kIconSocketIndex) return &net_.IconSocket();
    return net_.At(index);
  }

  // Index 0, 1, the newest few, the icon socket, or any up to the top.
  int Index(Script& s) {
    const std::uint8_t b = s.U8();
    const int highest = top_;
    switch (b % 8) {
      case 0:
        return 0;
      case 1:
        return 1;
      case 2:
        return tolvane::kIconSocketIndex;
      case 3:
        return highest;
      case 4:
        return highest > 2 ? highest - 1 : 2;
      default:
        return (b >> 3) % (highest + 2);
    }
  }

  void Deliver(int index, const std::string& bytes) {
    if (bytes.empty()) return;
    tolvane::Socket* s = Socket(index);
    if (s == nullptr && index >= 0 && index <= 2) {
      s = &net_.Create(index);
      s->Connect("fuzz.test", 5190);
      net_.CompleteConnect(index);
    }
    if (s != nullptr && s->State() == SocketState::Connected) net_.Deliver(index, bytes);
  }

  void Complete(int index) {
    tolvane::Socket* s = Socket(index);
    if (s != nullptr && s->State() == SocketState::Connecting) net_.CompleteConnect(index);
  }

  // A host call may throw a standard exception by contract; nothing else.
  template <typename F>
  void Call(F&& f) {
    try {
      f();
    } catch (const std::exception&) {
    }
  }

  void HostCall(Script& s) {
    tolvane::Tolvane& e = *engine_;
    const std::uint8_t which = s.U8();
    switch (which % 34) {
      case 0: Call([&] { e.GetAccountInfo(s.U8() % 5); }); break;
      case 1: Call([&] { e.UpdatePassword(s.Text(), s.Text()); }); break;
      case 2: Call([&] { e.UpdateEmail(s.Text()); }); break;
      case 3: Call([&] { e.UpdateUserNameFormat(s.Text()); }); break;
      case 4: Call([&] { e.UpdateRegStatus(s.U8()); }); break;
      case 5: Call([&] { e.ConfirmAccount(); }); break;
      case 6: Call([&] { e.FindByInterest(s.Text()); }); break;
      case 7: Call([&] {
          const std::string a = s.Text(), b = s.Text(), c = s.Text();
          e.FindByInformation(a, b, "", "", c, "", "", "", "", "");
        });
        break;
      case 8: Call([&] { e.FindByEmail(s.Text()); }); break;
      case 9: Call([&] { e.JoinChat(s.Text(), s.U8() % 8); }); break;
      case 10: Call([&] { e.LeaveChat(s.U8() % 8); }); break;
      case 11: Call([&] { e.SendChatMessage(s.U8() % 8, s.Text()); }); break;
      case 12: Call([&] { e.SendICBMMessage(s.Text(), s.Text()); }); break;
      case 13: Call([&] { e.AddBuddy(s.Text(), s.Text(), s.Text()); }); break;
      case 14: Call([&] { e.RemoveBuddy(s.Text(), s.U8(), s.U8()); }); break;
      case 15: Call([&] { e.SetAway(s.Text()); }); break;
      case 16: Call([&] { e.GetProfile(s.Text(), s.U8() % 4); }); break;
      case 17: Call([&] { e.SendDirectoryInfoRequest(s.Text()); }); break;
      case 18: Call([&] { e.LogOff(); }); break;
      case 19: Call([&] { e.KillConnection(s.U8() % 8); }); break;
      case 20: Call([&] { e.SendPacket(s.U8() % 4, s.U8() % 6, s.Text()); }); break;
      case 21: Call([&] { e.SendDirectIMRequest(s.Text(), "127.0.0.1"); }); break;
      case 22: Call([&] { e.SendFile(s.Text(), "/nonexistent", "f", "m", s.U8(), "127.0.0.1"); }); break;
      case 23: Call([&] { e.AcceptDC(s.Text()); }); break;
      case 24: Call([&] { e.CloseDCConnection(s.Text()); }); break;
      case 25: Call([&] { e.GetBuddyIcon(s.Text()); }); break;
      case 26: Call([&] { e.BlockUser(s.Text()); }); break;
      case 27: Call([&] { e.SetPrivacy(s.U8() % 6); }); break;
      case 28: Call([&] { e.SetIdle(s.U8()); }); break;
      case 29: Call([&] { e.MD5Login(!e.MD5Login()); }); break;
      case 30: Call([&] { e.SetProfile(s.Text()); }); break;
      // A file offer accepted into a folder that does not exist (nothing is
      // written), and an icon fetched over the web.
      case 32: Call([&] { e.AcceptFile("/nonexistent/tolvane-fuzz/file"); }); break;
      case 33: Call([&] { e.GetBuddyIcon(s.Text(), "icons.test", 80); }); break;
      default: Call([&] { e.SendChatInvite(s.Text(), s.Text(), s.Text(), 4, (s.U8() & 1) != 0); }); break;
    }
  }

  Sink sink_;
  std::unique_ptr<tolvane::MemorySocketArray> owned_;
  tolvane::MemorySocketArray& net_;
  std::unique_ptr<tolvane::Tolvane> engine_;
  std::uint16_t sequence_ = 0;
  int top_ = 1;
  unsigned steps_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  Script script(data + 1, size - 1);
  Driver driver((data[0] & 1) != 0, (data[0] & 2) != 0);
  for (int steps = 0; !script.AtEnd() && steps < 4096; ++steps) driver.Step(script);
  return 0;
}
