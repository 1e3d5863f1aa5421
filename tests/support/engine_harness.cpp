#include "support/engine_harness.hpp"

#include "codec/bytes.hpp"
#include "codec/flap.hpp"

#include <gtest/gtest.h>

#include <cctype>
#include <memory>

namespace tolvane::testing {

std::string Hex(const std::string& text) {
  std::string compact;
  for (char c : text)
    if (std::isxdigit(static_cast<unsigned char>(c))) compact += c;
  std::string out;
  for (std::size_t i = 0; i + 1 < compact.size(); i += 2)
    out += static_cast<char>(std::stoi(compact.substr(i, 2), nullptr, 16));
  return out;
}

std::string ServerFrame(int channel, const std::string& data, int sequence) {
  return codec::BuildFlap(channel, sequence, data);
}

std::string Snac(int family, int subtype, const std::string& body) {
  return codec::IntToWord(family) + codec::IntToWord(subtype) + std::string(6, '\0') + body;
}

namespace {
std::unique_ptr<MemorySocketArray> MakeNet(MemorySocketArray*& raw) {
  auto net = MakeMemorySocketArray();
  raw = net.get();
  return net;
}
}  // namespace

EngineHarness::EngineHarness()
    : writer_([this](const std::string& line) {
        if (withPackets_ || line.rfind("IncomingPacket\t", 0) != 0) events_.push_back(line);
      },
              /*withPackets=*/true),
      engine_(MakeNet(net_), &writer_) {}

EngineHarness::~EngineHarness() = default;

void EngineHarness::Connect(int index) {
  Socket* s = net_->At(index);
  if (s == nullptr) s = &net_->Create(index);
  s->Close();
  s->Connect("server.test", 5190);
  net_->CompleteConnect(index);
  events_.clear();
}

void EngineHarness::Deliver(int index, const std::string& bytes) { net_->Deliver(index, bytes); }

std::vector<SentFrame> EngineHarness::TakeFrames(int index) {
  const std::string sent = net_->TakeSent(index);
  std::vector<SentFrame> frames;
  std::size_t pos = 0;
  while (pos < sent.size()) {
    if (sent.size() - pos < codec::kFlapHeaderSize) {
      ADD_FAILURE() << "trailing bytes that are not a whole FLAP frame";
      break;
    }
    const codec::FlapView v = codec::ParseFlap(std::string_view(sent).substr(pos));
    if (v.marker != '*' || v.data.size() < v.length) {
      ADD_FAILURE() << "malformed FLAP frame at offset " << pos;
      break;
    }
    frames.push_back({v.channel, v.sequence, std::string(v.data.substr(0, v.length))});
    pos += codec::kFlapHeaderSize + v.length;
  }
  return frames;
}

std::vector<std::string> EngineHarness::TakeSnacs(int index) {
  std::vector<std::string> snacs;
  for (SentFrame& f : TakeFrames(index))
    if (f.channel == 2) snacs.push_back(std::move(f.data));
  return snacs;
}

std::vector<std::string> EngineHarness::TakeEvents() {
  std::vector<std::string> out;
  out.swap(events_);
  return out;
}

}  // namespace tolvane::testing
