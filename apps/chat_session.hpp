// The state of one `tolvane chat` run (internal to chat_client.cpp,
// chat_execute.cpp and the command table in chat_commands.cpp).
#pragma once

#include "apps/buddy_groups.hpp"
#include "apps/chat_client.hpp"
#include "apps/chat_commands.hpp"
#include "apps/line_reader.hpp"
#include "apps/terminal.hpp"
#include "apps/transfer_progress.hpp"

#include <tolvane/event_lines.hpp>
#include <tolvane/tolvane.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <deque>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace tolvane::app {

inline std::chrono::steady_clock::duration SecondsFrom(double seconds) {
  return std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(seconds));
}

class ChatSession {
 public:
  ChatSession(const ChatOptions& options, std::string password);
  ~ChatSession();
  int Run();

  // What the actions of the command table use (chat_execute.cpp).
  Tolvane& Engine() { return engine_; }
  void Wait(double seconds);
  // Takes an occurrence of the event printed earlier, or holds the script
  // until the next one; after seconds without one the program ends.
  void WaitFor(const std::string& event, double seconds);
  void Quit();
  void ShowBuddies() const;
  void AddBuddy(const std::string& buddy, const std::string& group);
  void SayInLastRoom(const std::string& text);
  void LeaveLastRoom();
  void ListRooms() const;
  // What /dim proposes without an address: the local IPv4 address of the
  // main connection; 0.0.0.0 (with a note) when it has none.
  std::string LocalAddress();
  // /sendfile: the file's name and size from the file itself.
  void SendFile(const std::string& buddy, const std::string& path, const std::string& text);
  void AcceptFile(const std::string& path);
  // GetBuddyIcon; with a file, the icon that arrives for that name is
  // written there and its event line shows its size.
  void GetIcon(const std::string& name, const std::string& file, const std::string& host, int port);
  // /help: the list of commands (grouped by topic on a terminal).
  void ShowHelp();

 private:
  // Prints every event through EventLineWriter and lets the session react
  // to the few that steer it.
  class Events : public EventLineWriter {
   public:
    Events(ChatSession& session, bool packets, TextEncoding text);
    void LoggedIn(const std::string& strUserName) override;
    void LoginError(int intErrorCode) override;
    void ChatJoined(const std::string& strRoomName, int intRoomExchange, int intRoomID) override;
    void ChatLeft(int intRoomID, const std::string& strUserName) override;
    void ConnectionClosed(int intIndex) override;
    void DataDropped(int Index, const std::string& strData) override;
    void IncomingFileTransfer(const std::string& strUserName, const std::string& strFileName,
                              std::int32_t lngBytes) override;
    void FileTransferProgress(std::int32_t lngPercent, std::int32_t lngbytesOut) override;
    void IncomingFileTransferProgress(std::int32_t lngPercent, std::int32_t lngbytesIn) override;
    void FileTransferComplete() override;
    void Error(const std::string& strDescription) override;
    void IncomingBuddyIcon(const std::string& strUserName, const std::string& strIconData) override;
    void IncomingNoIcon(const std::string& strUserName) override;
    void Reconnecting(int intAttempt, int intDelayMs, const std::string& strReason) override;
    void Reconnected(int intAttempt) override;
    void IncomingIM(const std::string& strUserName, const std::string& strMessage) override;
    void IncomingBuddyList(const std::string& strBuddyList, const std::string& strBlockedUsers) override;
    void BuddyUpdate(const std::string& strUserName, int intUpdateType) override;

   private:
    ChatSession& session_;
  };

  struct Room {
    std::string name;
    int exchange = 0;
    int id = 0;
  };

  enum class Phase { SigningOn, Ready, Done };

  // Life cycle (chat_client.cpp).
  void StartSignOn();
  void OnSignOnDeadline();
  void OnEventLine(const std::string& line);
  void OnLoggedIn();
  void OnLoginError(int code);
  void OnConnectionClosed(int index);
  void OnSocketError(int index, const std::string& description);
  // With --reconnect: ends the program with message unless the engine
  // raised Reconnecting since (it does so at once, from the same call,
  // when it tries again).
  void EndUnlessReconnecting(const std::string& message);
  void OnInput(std::optional<std::string> line);
  void Pump();
  void SchedulePump();
  void Finish(int code, const std::string& message, bool logOff);

  // On a terminal (chat_client.cpp): what is shown, the prompt and what
  // Tab completes.
  void StartTerminal();
  void ShowOnTerminal(bool toStderr, const std::string& line);
  void UpdatePrompt();
  void NoteName(const std::string& name);
  std::vector<std::string> CompletionNames() const;

  // Runs a command's action (chat_execute.cpp); false when the command
  // makes the script wait or ends it.
  bool Execute(const Command& command);
  const Room* LastRoom() const;

  ChatOptions options_;
  std::string password_;
  boost::asio::io_context io_;
  Events events_;
  Tolvane engine_;
  boost::asio::steady_timer signOnTimer_;
  boost::asio::steady_timer waitTimer_;
  boost::asio::signal_set signals_;
  LineReader reader_;

  Phase phase_ = Phase::SigningOn;
  bool connected_ = false;  // ConnectionEstablished seen for the authorization connection
  bool waiting_ = false;    // a /wait or /waitfor holds the script
  bool pumpScheduled_ = false;
  bool signingOff_ = false;  // inside our own LogOff: its closing frames are not news
  std::optional<std::string> waitingFor_;
  std::deque<std::optional<std::string>> input_;  // nullopt: end of input
  std::map<std::string, int> printed_;            // event name -> lines printed
  std::map<std::string, int> taken_;              // event name -> taken by /waitfor
  std::string lastBuddyList_;
  std::string deferredCommand_;  // the verb of the last command sent once its service is ready
  std::vector<Room> rooms_;  // in join order
  CreatedGroups createdGroups_;
  std::map<std::string, std::string> iconFiles_;  // screen-name key -> file for its next icon
  std::mt19937 random_;
  TransferProgress progress_;
  std::int64_t offeredBytes_ = 0;  // size of the last incoming proposal
  std::unique_ptr<Terminal> terminal_;  // set on a terminal
  bool colour_ = false;
  std::string me_;      // the screen name as the server formats it
  std::string target_;  // on a terminal: who a line without a command goes to
  std::set<std::string> names_;  // buddies and correspondents, for Tab
  int exitCode_ = 0;
  int reconnectings_ = 0;     // Reconnecting events so far
  bool reconnecting_ = false;  // from Reconnecting to Reconnected
};

}  // namespace tolvane::app
