// tolvane: the command-line program of the Tolvane engine.
//   tolvane demo    two users on an in-process loopback server
//   tolvane serve   the loopback server on its own
//   tolvane chat    a line-oriented client for real servers and scripts
//   tolvane web     a web client: the page and one engine per browser tab
#include "apps/exit_codes.hpp"
#include "apps/output.hpp"
#include "apps/password_source.hpp"
#include "apps/program_args.hpp"

#include <csignal>
#include <string>

using namespace tolvane::app;

int main(int argc, char** argv) {
  // A reader that goes away must not kill the program in the middle of a line.
  std::signal(SIGPIPE, SIG_IGN);

  const ProgramArgs args = ParseProgramArgs(argc, argv);
  if (args.exitStatus) return *args.exitStatus;

  switch (args.subcommand) {
    case ProgramArgs::Subcommand::Serve:
      return RunServe(args.serve);
    case ProgramArgs::Subcommand::Chat: {
      std::string password;
      try {
        password = ObtainPassword(args.passwordFile, args.chat.user);
      } catch (const PasswordError& e) {
        PrintNote(e.what());
        return kExitUsage;
      }
      return RunChat(args.chat, password);
    }
    case ProgramArgs::Subcommand::Web:
      return RunWeb(args.web);
    case ProgramArgs::Subcommand::Demo:
      break;
  }
  return RunDemo(args.demo);
}
