// The command line of the tolvane program: which subcommand runs, with
// which options.
#pragma once

#include "apps/chat_client.hpp"
#include "apps/demo.hpp"
#include "apps/serve.hpp"
#include "apps/web_server.hpp"

#include <iostream>
#include <optional>
#include <string>

namespace tolvane::app {

struct ProgramArgs {
  enum class Subcommand { Demo, Serve, Chat, Web };
  Subcommand subcommand = Subcommand::Demo;  // the default, with no subcommand named
  DemoOptions demo;
  ServeOptions serve;
  ChatOptions chat;
  WebOptions web;
  std::optional<std::string> passwordFile;  // chat --password-file
  // Set when the command line alone ends the program: --help (kExitOk) or
  // bad options (kExitUsage).  The help or the error has been written then.
  std::optional<int> exitStatus;
};

// text with the user information of every URL in it ("scheme://USER:PASSWORD@")
// written "***": what the program prints never holds a proxy's password.
std::string WithoutCredentials(std::string text);

// Help goes to out, errors to err (credentials masked).
ProgramArgs ParseProgramArgs(int argc, const char* const* argv, std::ostream& out = std::cout,
                             std::ostream& err = std::cerr);

}  // namespace tolvane::app
