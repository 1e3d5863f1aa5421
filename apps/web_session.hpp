// One browser tab of `tolvane web`: its own engine, and the messages the
// tab and the server exchange over the tab's WebSocket (JSON objects, one
// per message, each with its kind in "t").  Everything runs on the
// io_context's thread.
//
// The session keeps what a person's client needs beyond the engine's
// events: the buddy items' ids (for removing a buddy), each conversation's
// newest lines (at most kHistoryLines, for a conversation the tab opens
// again), the files uploaded to send and the files received to download.
// Every table is bounded.  The password goes to the engine and nowhere
// else: it is never stored, logged or sent back.
#pragma once

#include "apps/buddy_groups.hpp"
#include "apps/engine_settings.hpp"

#include <tolvane/tolvane.hpp>

#include <boost/asio/io_context.hpp>
#include <boost/asio/steady_timer.hpp>

#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>

namespace tolvane::app {

inline constexpr std::size_t kHistoryLines = 1000;
inline constexpr std::size_t kMaxConversations = 200;
inline constexpr std::size_t kMaxUploads = 16;
inline constexpr std::size_t kMaxDownloads = 64;
inline constexpr std::size_t kMaxIconRequests = 2000;
inline constexpr std::size_t kMaxBuddyIds = 20000;
inline constexpr std::uint64_t kIconUploadLimit = 65521;

// Engine settings a tab's engine gets from the command line.
struct EngineSettings {
  TransportOptions transport;
  std::string fileAddress;  // the IPv4 address proposed to a file receiver; empty: the main connection's
  double signOnSeconds = 20;
};

class WebSession {
 public:
  // send hands one message to the tab; folder is this tab's own folder for
  // uploads and received files (made by the caller, removed by it after the
  // session has gone).
  WebSession(boost::asio::io_context& io, EngineSettings settings, std::filesystem::path folder,
             std::function<void(const std::string&)> send);
  ~WebSession();
  WebSession(const WebSession&) = delete;
  WebSession& operator=(const WebSession&) = delete;

  // One message from the tab.  A message that is not what the page sends
  // is answered with an error message and changes nothing.
  void OnMessage(const std::string& text);
  // Signs off (when signed on) and silences the engine.
  void End();
  // Stops or resumes reading the engine's sockets (the tab cannot keep up).
  void PauseReading(bool paused);

  // An uploaded file, in folder(): its id for "sendFile" or "setIcon".
  std::string AddUpload(const std::filesystem::path& path, const std::string& name, std::uint64_t size);
  // A fresh path in the folder for an upload about to be written.
  std::filesystem::path UploadPath();
  // A received file to download: its path and name, by the id the tab was given.
  struct Download {
    std::filesystem::path path;
    std::string name;
  };
  std::optional<Download> FindDownload(const std::string& id) const;
  const std::filesystem::path& Folder() const { return folder_; }

 private:
  class Events;
  friend class Events;

  struct Line {
    std::int64_t time = 0;  // ms since the epoch
    std::string from;
    std::string html;  // sanitised
    bool outgoing = false;
  };
  struct Conversation {
    std::string name;
    std::deque<Line> lines;
    std::uint64_t touched = 0;
  };
  struct Upload {
    std::filesystem::path path;
    std::string name;
    std::uint64_t size = 0;
  };
  struct Transfer {
    std::string id;
    bool incoming = false;
    std::string peer;
    std::string name;
    std::int64_t total = 0;
    std::filesystem::path path;  // incoming: where it is written
    std::chrono::steady_clock::time_point lastReport{};
  };
  struct Offer {
    std::string id;
    std::string from;
    std::string name;
    std::int64_t size = 0;
  };

  void Send(const std::string& json);
  void SignOn(const std::string& user, std::string password, const std::string& server);
  void SignOnFailed(const std::string& reason);
  void AddLine(const std::string& with, Line line);
  void SendIm(const std::string& to, const std::string& text);
  void AddBuddy(const std::string& name, const std::string& group);
  void RemoveBuddy(const std::string& name);
  void SendFile(const std::string& to, const std::string& uploadId);
  void AcceptFile(const std::string& offerId);
  void DeclineFile(const std::string& offerId);
  void SetIcon(const std::string& uploadId);
  void History(const std::string& with);
  void Progress(std::int64_t bytes, bool incoming);
  void TransferEnded(bool ok, const std::string& reason);
  void FetchIcon(const std::string& name);
  std::string LocalAddress() const;
  std::string NewId();

  boost::asio::io_context& io_;
  EngineSettings settings_;
  std::filesystem::path folder_;
  std::function<void(const std::string&)> send_;
  std::unique_ptr<Events> events_;
  Tolvane engine_;
  boost::asio::steady_timer signOnTimer_;
  std::mt19937 random_;

  enum class Phase { Idle, SigningOn, SignedOn, Ended };
  Phase phase_ = Phase::Idle;
  std::string me_;
  std::map<std::string, std::pair<std::uint16_t, std::uint16_t>> buddyIds_;  // name key -> group id, item id
  CreatedGroups createdGroups_;
  std::map<std::string, Conversation> conversations_;  // by name key
  std::uint64_t clock_ = 0;
  std::map<std::string, std::string> iconHashes_;  // name key -> the hash of the icon fetched last
  std::map<std::string, Upload> uploads_;
  std::deque<std::string> uploadOrder_;
  std::map<std::string, Download> downloads_;
  std::deque<std::string> downloadOrder_;
  std::optional<Offer> offer_;
  std::optional<Transfer> transfer_;
  std::map<int, std::string> rooms_;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // for work posted by the session
};

}  // namespace tolvane::app
