// Buddy-icon state of one instance: the icon waiting for upload and how far
// its upload has come, the buddy-art service connection, the icon hash each
// buddy's presence named last, the downloads waiting for the service, and
// the web fetch under way.
#pragma once

#include "icons/web_reply.hpp"

#include <tolvane/sockets.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvane::icons {

// How far the pending icon's upload has come.
enum class UploadStep {
  None,     // no icon pending
  Waiting,  // the item update went out; the server has not answered yet
  Wanted,   // the server wants it (or acknowledged the item): upload once the service is up
  Sent,     // the upload went out
  Done,     // the server holds it, or answered the upload
};

// The buddy-art service connection.
enum class ServiceStep { None, Opening, Ready };

struct Download {
  std::string userName;  // as the host passed it
  std::string hash;
};

struct CustomItem {
  std::int32_t type = 0;
  std::string value;
};

class IconState {
 public:
  // Most downloads and custom items waiting for the service; most buddies
  // whose hash is kept.
  static constexpr std::size_t kMaxQueuedDownloads = 64;
  static constexpr std::size_t kMaxQueuedCustomItems = 16;
  static constexpr std::size_t kMaxKnownHashes = 4096;

  IconState();
  ~IconState();
  IconState(const IconState&) = delete;
  IconState& operator=(const IconState&) = delete;

  // --- upload ------------------------------------------------------------------
  // Bytes to upload once the icon service is up, and their MD5.
  void QueueUpload(std::string icon, std::string hash);
  bool HasPendingUpload() const { return !pendingIcon_.empty(); }
  const std::string& PendingUpload() const { return pendingIcon_; }
  const std::string& PendingHash() const { return pendingHash_; }
  UploadStep Upload() const { return upload_; }
  void SetUpload(UploadStep step) { upload_ = step; }
  // Whether a 01,21 about the pending hash has decided the upload already.
  bool Decided() const { return decided_; }
  void Decide() { decided_ = true; }

  // Custom items for the next service connection; false when full.
  bool QueueCustomItem(CustomItem item);
  std::deque<CustomItem> TakeCustomItems() { return std::exchange(customItems_, {}); }

  // --- the buddy-art service connection ---------------------------------------
  ServiceStep Service() const { return service_; }
  // While opening: the index the request was recorded at (kServiceWaits
  // while the request waits for a new session); when ready: the
  // connection's index.
  static constexpr int kServiceWaits = -1;
  int ServiceIndex() const { return serviceIndex_; }
  void ServiceOpening(int index) {
    service_ = ServiceStep::Opening;
    serviceIndex_ = index;
  }
  void ServiceReady(int index) {
    service_ = ServiceStep::Ready;
    serviceIndex_ = index;
  }
  void ServiceLost() {
    service_ = ServiceStep::None;
    serviceIndex_ = 0;
    inFlight_.reset();
  }
  // The service is gone (refused, closed, failed): back to no connection,
  // and every download under way or waiting is handed back, in order.
  std::vector<Download> DropService();

  // --- buddies' hashes --------------------------------------------------------
  // By screen-name key.  A new buddy beyond the bound is not kept.
  void RememberHash(const std::string& userName, std::string hash);
  void ForgetHash(const std::string& userName);
  std::optional<std::string> HashOf(const std::string& userName) const;

  // --- downloads ----------------------------------------------------------------
  // False when the queue is full.  A name already queued or under way is
  // not queued again (true).
  bool QueueDownload(Download d);
  bool HasQueuedDownload() const { return !downloads_.empty(); }
  // The next download becomes the one under way.
  const Download& StartNextDownload();
  const std::optional<Download>& InFlight() const { return inFlight_; }
  std::optional<Download> FinishInFlight() { return std::exchange(inFlight_, std::nullopt); }

  // --- web fetch ----------------------------------------------------------------
  // The user last asked for an icon (SendIconRequest and GetBuddyIcon name
  // it): an icon rendezvous from that user is reported with this spelling.
  void ExpectIconFrom(std::string userName) { iconUser_ = std::move(userName); }
  const std::string& IconUser() const { return iconUser_; }
  // A fresh reply parser for a new fetch of userName's icon; the old one is
  // dropped.  secure: the fetch runs over TLS (an https:// host).
  WebReply& StartFetch(std::size_t bodyLimit, std::string userName, bool secure = false);
  bool FetchSecure() const { return fetchSecure_; }
  WebReply* Fetch() { return fetch_.get(); }
  // The user whose icon the fetch under way asks for.
  const std::string& FetchUser() const { return fetchUser_; }
  void EndFetch() {
    fetch_.reset();
    fetchUser_.clear();
  }
  // The timer that ends the fetch under way (0: none).
  TimerId FetchTimer() const { return fetchTimer_; }
  void SetFetchTimer(TimerId id) { fetchTimer_ = id; }

  void Reset() noexcept;

 private:
  std::string pendingIcon_;
  std::string pendingHash_;
  UploadStep upload_ = UploadStep::None;
  bool decided_ = false;
  std::deque<CustomItem> customItems_;

  ServiceStep service_ = ServiceStep::None;
  int serviceIndex_ = 0;

  std::map<std::string, std::string> hashes_;
  std::deque<Download> downloads_;
  std::optional<Download> inFlight_;

  std::string iconUser_;
  std::unique_ptr<WebReply> fetch_;
  std::string fetchUser_;
  TimerId fetchTimer_ = 0;
  bool fetchSecure_ = false;
};

}  // namespace tolvane::icons
