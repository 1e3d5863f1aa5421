// An Asio socket array on its own io_context with a recording listener.
#pragma once

#include "net/asio_test_support.hpp"
#include "net/socket_recorder.hpp"

#include <tolvane/sockets.hpp>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include <memory>

namespace tolvane::test {

class AsioArrayTest {
 protected:
  // Runs after all members are set up, so array already exists here.
  AsioArrayTest() { array->SetListener(&recorder); }

  template <class Done>
  bool Await(Done done) {
    // False means the time limit passed first.
    return RunUntil(io, done);
  }

  bool RunUntilEvent(int index, SocketEvent::Kind kind) {
    return Await([&] { return recorder.Has(index, kind); });
  }

  // Members are destroyed in reverse order, so the array goes first, while the recorder it reports
  // to and io still exist.
  boost::asio::io_context io;
  SocketRecorder recorder;
  std::unique_ptr<SocketArray> array = MakeAsioSocketArray(io);
};

inline const boost::asio::ip::address kLoopback4 = boost::asio::ip::address_v4::loopback();
inline const boost::asio::ip::address kLoopback6 = boost::asio::ip::address_v6::loopback();

}  // namespace tolvane::test
