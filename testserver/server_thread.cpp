/*
 * Runs a Server on a private io_context in one background thread. The constructor builds,
 * configures and starts the server on the caller's own thread, before the loop exists; after that,
 * work reaches the server through Run, which posts a function to the loop and blocks on a future
 * until it has finished. Address and port are copied once at start, so reading them needs no trip
 * to the loop.
 */
#include "testserver/server.hpp"

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>

#include <exception>
#include <future>
#include <thread>

namespace tolvane::testserver {

struct ServerThread::Impl {
  boost::asio::io_context io;
  // Keeps io.run() from returning when the loop runs out of work, so a later Run still finds a
  // thread to execute it.
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{io.get_executor()};
  std::unique_ptr<Server> server;
  std::string address;
  std::uint16_t authPort = 0;
  std::thread thread;
};

ServerThread::ServerThread(ServerOptions options) : ServerThread(std::move(options), nullptr) {}

ServerThread::ServerThread(ServerOptions options, std::function<void(Server&)> beforeStart)
    : impl_(std::make_unique<Impl>()) {
  impl_->server = std::make_unique<Server>(impl_->io, std::move(options));
  if (beforeStart) beforeStart(*impl_->server);
  impl_->server->Start();  // binds now, so the ports are known before the thread runs
  impl_->address = impl_->server->Address();
  impl_->authPort = impl_->server->AuthPort();
  impl_->thread = std::thread([this] { impl_->io.run(); });
}

ServerThread::~ServerThread() {
  Run([](Server& s) { s.Stop(); });
  // Stop has closed every connection; end the loop and drop the server on this thread.
  impl_->work.reset();
  boost::asio::post(impl_->io, [this] { impl_->io.stop(); });
  impl_->thread.join();
  impl_->server.reset();
}

std::string ServerThread::Address() const { return impl_->address; }
std::uint16_t ServerThread::AuthPort() const { return impl_->authPort; }

void ServerThread::Run(std::function<void(Server&)> fn) {
  std::promise<void> done;
  auto finished = done.get_future();
  // The captured references stay valid because finished.get() holds this frame until the promise
  // is set. For the same reason Run must not be called from the server thread: it would wait for
  // itself.
  boost::asio::post(impl_->io, [&] {
    try {
      fn(*impl_->server);
      done.set_value();
    } catch (...) {
      // Hands the exception to the caller through finished.get(); escaping from io.run() on the
      // thread would end the process.
      done.set_exception(std::current_exception());
    }
  });
  finished.get();
}

}  // namespace tolvane::testserver
