// Arbitrary byte streams, arbitrarily split, arriving on the authorization
// connection, the main service connection and a service connection.
//
// Input layout: byte 0 picks MD5 sign-on on or off; then records of
// [selector byte][length byte][that many bytes]: the selector's low two bits
// pick the connection (0, 1, 2), the length how many bytes arrive at once.
#include <tolvane/memory_sockets.hpp>
#include <tolvane/tolvane.hpp>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
class Sink : public tolvane::TolvaneEvents {};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  auto owned = tolvane::MakeMemorySocketArray();
  tolvane::MemorySocketArray& net = *owned;
  Sink sink;
  tolvane::Tolvane engine(std::move(owned), &sink);
  engine.MD5Login((data[0] & 1) != 0);
  for (int index : {0, 1, 2}) {
    tolvane::Socket* s = net.At(index);
    if (s == nullptr) s = &net.Create(index);
    s->Connect("fuzz.test", 5190);
    net.CompleteConnect(index);
  }
  std::size_t pos = 1;
  while (pos + 2 <= size) {
    const int index = data[pos] & 3;
    const std::size_t length = data[pos + 1];
    pos += 2;
    const std::size_t take = length < size - pos ? length : size - pos;
    if (index > 2) continue;
    if (tolvane::Socket* s = net.At(index); s != nullptr && s->State() == tolvane::SocketState::Connected)
      net.Deliver(index, std::string(reinterpret_cast<const char*>(data + pos), take));
    for (int i : {0, 1, 2}) net.TakeSent(i);
    pos += take;
  }
  return 0;
}
