/*
 * Stands in for the network under an engine: a test connects a socket, delivers server bytes, then
 * takes the frames sent and the events raised. Taking empties the record, so each take covers what
 * came since the last. net_ still points at the sockets after TakeSockets has given them away, so
 * it is valid just as long as their new owner keeps them.
 */
#include "support/memory_rig.hpp"

#include "codec/flap.hpp"

#include <gtest/gtest.h>

#include <string_view>

namespace tolvane::testing {

MemoryRig::MemoryRig()
    : sockets_(MakeMemorySocketArray()),
      net_(sockets_.get()),
      writer_([this](const std::string& line) {
        // The writer produces packet lines regardless; filtering here lets RecordPackets switch
        // them at any time.
        if (withPackets_ || line.rfind("IncomingPacket\t", 0) != 0) events_.push_back(line);
      },
              /*withPackets=*/true) {}

MemoryRig::~MemoryRig() = default;

void MemoryRig::Connect(int index) {
  Socket* s = net_->At(index);
  if (s == nullptr) s = &net_->Create(index);
  s->Close();
  s->Connect("server.test", 5190);
  net_->CompleteConnect(index);
  events_.clear();
}

void MemoryRig::Deliver(int index, const std::string& bytes) { net_->Deliver(index, bytes); }

std::vector<SentFrame> MemoryRig::TakeFrames(int index) {
  const std::string sent = net_->TakeSent(index);
  std::vector<SentFrame> frames;
  std::size_t pos = 0;
  while (pos < sent.size()) {
    if (sent.size() - pos < codec::kFlapHeaderSize) {
      ADD_FAILURE() << "trailing bytes that are not a whole FLAP frame";
      // Frames split off before the failure are still returned.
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

std::vector<std::string> MemoryRig::TakeSnacs(int index) {
  std::vector<std::string> snacs;
  for (SentFrame& f : TakeFrames(index))
    if (f.channel == 2) snacs.push_back(std::move(f.data));
  return snacs;
}

std::vector<std::string> MemoryRig::TakeEvents() {
  std::vector<std::string> out;
  out.swap(events_);
  return out;
}

}  // namespace tolvane::testing
