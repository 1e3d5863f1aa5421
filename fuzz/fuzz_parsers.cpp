// Every shared parser on arbitrary bytes: it either returns a value or throws
// a standard exception; nothing else may happen.
#include "codec/bytes.hpp"
#include "codec/charset.hpp"
#include "codec/flap.hpp"
#include "codec/fragments.hpp"
#include "codec/html.hpp"
#include "codec/reader.hpp"
#include "codec/snac.hpp"
#include "codec/text.hpp"
#include "codec/tlv.hpp"
#include "codec/userinfo.hpp"
#include "icons/icon_packets.hpp"
#include "icons/web_reply.hpp"
#include "rendezvous/capabilities.hpp"
#include "directim/odc2_packets.hpp"
#include "transfer/oft2.hpp"
#include "rendezvous/rendezvous_block.hpp"
#include "net/pacer.hpp"
#include "signon/rate_classes.hpp"

#include <tolvane/event_lines.hpp>
#include <tolvane/text.hpp>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <span>
#include <string>
#include <vector>

// Feeds the same input, whole, to one block after another, each with parsers and state of its own,
// so no block depends on what an earlier one did. Most blocks run through attempt, which absorbs
// standard exceptions. The text decoder block runs outside it and also checks its results. A
// failure shows as an abort, a crash or an exception that leaves this function; the return value
// is 0 for good and rejected input alike.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  using namespace tolvane;
  // A throw skips only the rest of its own block, so input that one parser rejects still reaches
  // the later ones. Anything not derived from std::exception passes through and ends the run.
  auto attempt = [](auto&& f) {
    try {
      f();
    } catch (const std::exception&) {
    }
  };
  for (const codec::TlvRule rule : {codec::TlvRule::kLenient, codec::TlvRule::kStrict}) {
    // The input length picks the arguments: 10 bytes give TlvCount(3) and WordAt(1). With both
    // rules, each input is read six ways.
    for (const codec::TlvCount count :
         {codec::TlvCount(), codec::TlvCount(size % 7), codec::TlvCount::WordAt(size % 3)}) {
      attempt([&] {
        const codec::TlvChain chain = codec::TlvChain::Read(bytes, rule, count);
        for (const codec::Tlv& t : chain.Items()) (void)t.value.size();
        (void)chain.Find(5);
      });
    }
  }
  attempt([&] {
    codec::ByteReader r(bytes);
    const codec::UserInfo info = codec::ReadUserInfo(r);
    (void)info.UserClass();
    (void)info.SignonTime();
    (void)info.OnlineSeconds();
  });
  attempt([&] { (void)codec::MessageText(bytes); });
  // The text decoders never throw and always give UTF-8; what they give
  // goes out in its smallest charset and reads back the same; the HTML
  // helpers keep UTF-8 UTF-8.
  {
    using codec::TextCharset;
    // No attempt surrounds this loop, so even a standard exception from these calls ends the run.
    for (const TextCharset charset : {TextCharset::Ascii, TextCharset::Latin1, TextCharset::Ucs2, TextCharset::Utf8}) {
      std::string text;
      codec::DecodeTextAppend(bytes, charset, text);
      if (!codec::IsValidUtf8(text)) std::abort();
      const codec::EncodedText wire = codec::EncodeText(text);
      // Decoding uses the charset EncodeText chose, which may differ from the loop's charset.
      if (codec::DecodeText(wire.bytes, wire.charset) != text) std::abort();
      if (!codec::IsValidUtf8(PlainText(text)) || !codec::IsValidUtf8(HtmlFromText(text))) std::abort();
      if (!codec::IsValidUtf8(EscapeText(text))) std::abort();
    }
    (void)codec::CharsetFromTypeText(bytes);
    (void)PlainText(bytes);
    (void)HtmlFromText(bytes);
    (void)EscapeText(bytes);
  }
  attempt([&] {
    std::string text;
    (void)codec::ForEachMessageText(bytes, [&](std::uint16_t word, std::string_view fragment) {
      // Fragments collect in one string, each decoded by its own charset word, so the check below
      // covers the joined text.
      codec::DecodeTextAppend(fragment, word, text);
    });
    // The abort is not an exception, so attempt cannot swallow a failed check.
    if (!codec::IsValidUtf8(text)) std::abort();
  });
  attempt([&] { (void)codec::ParseSnac(bytes); });
  attempt([&] { (void)codec::ParseFlap(bytes); });
  attempt([&] { (void)codec::HexToBin(bytes); });
  attempt([&] { (void)codec::DecToBin(bytes); });
  attempt([&] { (void)codec::IPToBin(bytes); });
  attempt([&] { (void)rendezvous::CapabilityListText(bytes); });
  attempt([&] { (void)codec::TextBetween(bytes, "<a", ">"); });
  attempt([&] {
    // The rendezvous parser is reached only when ParseSnac accepts the bytes.
    const rendezvous::RendezvousMessage m = rendezvous::ParseRendezvousMessage(codec::ParseSnac(bytes));
    (void)m.block.ConnectAddress();
    (void)m.block.Port();
    (void)m.block.Extension();
  });
  attempt([&] {
    // The framer on every prefix of the bytes, then the frame it cut.
    if (const auto whole = directim::Odc2FrameSize(bytes, 1u << 20)) {
      // Bytes after the first frame are left out of the view.
      const directim::Odc2View v = directim::ReadOdc2Frame(std::string_view(bytes).substr(0, *whole));
      (void)directim::ParseEmbeddedFile(v.payload);
    }
  });
  attempt([&] { (void)icons::IconHashOf(bytes); });
  attempt([&] { (void)icons::ParseExtendedStatus(bytes); });
  attempt([&] { (void)icons::ParseUploadReply(bytes); });
  attempt([&] { (void)icons::ParseDownloadReply(bytes); });
  // Rate classes, a pacer driven by them and a 01,0A from the same bytes.
  attempt([&] {
    const signon::RateInformation info = signon::ParseRateInformation(bytes);
    std::vector<net::RateClassLevels> classes;
    for (const signon::RateClass& c : info.classes) classes.push_back(signon::PacingLevels(c));
    std::vector<net::RateClassMember> members;
    for (const auto& m : info.members) members.push_back({m.classId, m.command});
    net::Pacer pacer;
    pacer.SetClasses(classes, members, std::chrono::milliseconds(0));
    std::chrono::milliseconds now(0);
    for (int i = 0; i < 8; ++i) {
      // An empty member list takes the fixed command, which also avoids a modulo by zero. Three
      // members are used in the order 0, 1, 2, 0, 1, 2, 0, 1.
      const codec::SnacId command =
          info.members.empty() ? codec::SnacId{0x0004, 0x0006} : info.members[static_cast<std::size_t>(i) % info.members.size()].command;
      // Time is simulated: the clock jumps by the wait the pacer asks for, so nothing sleeps and
      // Sent gets the moment the wait ends.
      now += pacer.WaitFor(command, now);
      pacer.Sent(command, now);
    }
  });
  attempt([&] {
    const signon::RateNoticeBody notice = signon::ParseRateNotice(bytes);
    net::Pacer pacer;
    const net::RateClassLevels levels = signon::PacingLevels(notice.levels);
    pacer.SetClasses(std::span(&levels, 1), {}, std::chrono::milliseconds(0));
    pacer.Update(static_cast<net::RateNotice>(notice.code), levels, std::chrono::milliseconds(5));
    (void)pacer.WaitFor({0x0004, 0x0006}, std::chrono::milliseconds(10));
  });
  // An icon web reply in two pieces, then the close, under a small bound.
  attempt([&] {
    icons::WebReply reply(size % 97);
    // The cut lies between 0 and size inclusive, so either piece may be empty. With 10 bytes and a
    // first byte of 25, 25 % 11 splits them into 3 and 7.
    const std::size_t cut = size > 0 ? data[0] % (size + 1) : 0;
    (void)reply.Feed(std::string_view(bytes).substr(0, cut));
    (void)reply.Feed(std::string_view(bytes).substr(cut));
    (void)reply.End();
  });
  attempt([&] {
    // OFT2 headers framed from pieces of every size the first byte picks,
    // then read; the checksum over whatever came.
    transfer::oft2::HeaderFramer framer;
    // Pieces are 1 to 17 bytes long; a first byte of 20 gives 4. Zero is ruled out because an
    // empty piece could make no progress.
    const std::size_t piece = size > 0 ? 1 + data[0] % 17 : 1;
    std::string_view rest(bytes);
    while (!rest.empty() && !framer.Complete()) {
      const std::size_t n = framer.Feed(rest.substr(0, piece));
      // When Feed takes nothing, the rest is dropped; otherwise the loop would offer the same
      // piece forever.
      rest.remove_prefix(n == 0 ? rest.size() : n);
    }
    if (framer.Complete()) (void)transfer::oft2::ParseHeader(framer.Bytes());
  });
  attempt([&] {
    transfer::oft2::Checksum sum;
    sum.Update(bytes);
    (void)sum.Value();
  });
  return 0;
}
