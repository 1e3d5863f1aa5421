// The user info block a session keeps for relayed messages: after any change
// of what it holds it is the block built afresh, never the one from before.
#include "testserver/registry.hpp"
#include "testserver/world.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace tolvane::testserver::testing {
namespace {

// The kept block against a fresh one; a fresh pair that differs means the
// clock ticked in between, and the pair is taken again.
void ExpectKeptIsFresh(const World& world, const Session& user, const std::string& what) {
  for (int attempt = 0; attempt < 3; ++attempt) {
    const std::string before = world.UserInfoBlock(user);
    const std::string kept = world.CachedUserInfoBlock(user);
    const std::string after = world.UserInfoBlock(user);
    if (before != after) continue;
    EXPECT_EQ(kept, before) << what;
    return;
  }
  ADD_FAILURE() << what << ": the clock never held still";
}

TEST(InfoBlockCache, EveryChangeOfWhatItHoldsRebuildsIt) {
  Registry registry;
  World world(registry);
  AccountRecord& record = world.AddAccount({"Alice", "secret1", ""});
  Session user(record, nullptr, world.Now() - 100);
  ExpectKeptIsFresh(world, user, "first build");

  const struct {
    const char* what;
    std::function<void()> change;
  } cases[] = {
      {"status", [&] { user.status = 0x00000001; }},
      {"invisible bit", [&] { user.status |= kStatusInvisible; }},
      {"idle", [&] { user.idleSince = world.Now() - 600; }},
      {"idle again", [&] { user.idleSince = world.Now() - 1200; }},
      {"not idle", [&] { user.idleSince = 0; }},
      {"capabilities", [&] { user.capabilities = std::string(16, '\x09'); }},
      {"other capabilities", [&] { user.capabilities = std::string(16, '\x0A'); }},
      {"warning level", [&] { user.warningLevel = 100; }},
      {"away (class)", [&] { user.away = "out"; }},
      {"confirmed (class)", [&] { record.confirmed = true; }},
      {"icon", [&] { record.data["bart.icon"] = std::string(16, '\x01'); }},
      {"other icon", [&] { record.data["bart.icon"] = std::string(16, '\x02'); }},
      {"no icon", [&] { record.data.erase("bart.icon"); }},
      {"sign-on time", [&] { user.signonTime -= 50; }},
      {"name as formatted", [&] { record.account.name = "Al Ice"; }},
  };
  for (const auto& c : cases) {
    const std::string before = world.CachedUserInfoBlock(user);
    c.change();
    ExpectKeptIsFresh(world, user, c.what);
    if (std::string(c.what) != "invisible bit") {  // the bit is never shown
      EXPECT_NE(world.CachedUserInfoBlock(user), before) << c.what << " left the block as it was";
    }
  }
}

}  // namespace
}  // namespace tolvane::testserver::testing
