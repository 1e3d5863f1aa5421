// A minimal host: creates an engine instance on real sockets, installs an
// event receiver and prints what the instance reports about itself.
#include <tolvane/tolvane.hpp>

#include <boost/asio/io_context.hpp>

#include <iostream>

namespace {
class PrintingEvents : public tolvane::TolvaneEvents {
 public:
  void LoggedIn(const std::string& name) override { std::cout << "LoggedIn\t" << name << "\n"; }
  void LoginError(int code) override { std::cout << "LoginError\t" << code << "\n"; }
};
}  // namespace

int main() {
  boost::asio::io_context io;
  PrintingEvents events;
  tolvane::Tolvane engine(io, &events);
  engine.Resize(640, 480);
  std::cout << "size\t" << engine.Width() << "x" << engine.Height() << "\n"
            << "LoggedIn\t" << (engine.LoggedIn() ? "true" : "false") << "\n"
            << "MD5Login\t" << (engine.MD5Login() ? "true" : "false") << "\n"
            << "icon web host\t" << engine.Settings().iconWebHost << "\n";
  return 0;
}
