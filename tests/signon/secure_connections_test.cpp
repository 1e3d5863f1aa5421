// How the server connections are made: TLS and its names, the proxy, the
// time-out and keep-alive from the settings; the SSL requests of the
// sign-on and of the service requests, the SSL endpoints the replies name,
// and a refused SSL request asked once more without it.  Peers stay direct.
#include "signon/connect_options.hpp"
#include "signon/login_packets.hpp"
#include "signon/setup_packets.hpp"

#include "codec/bytes.hpp"
#include "codec/digest.hpp"
#include "codec/snac.hpp"
#include "codec/tlv.hpp"
#include "net/connections.hpp"
#include "signon/signon_flow.hpp"
#include "support/engine_harness.hpp"
#include "support/instance_rig.hpp"
#include "transfer/context.hpp"
#include "transfer/file_transfer.hpp"
#include "transfer/file_transfer_packets.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace tolvane::signon {
namespace {

using codec::MakeTLV;
using testing::EngineHarness;
using testing::Hex;
using testing::Snac;
using namespace std::chrono_literals;
using Lines = std::vector<std::string>;
using Snacs = std::vector<std::string>;

// An empty TLV is just its header, type 00 8C and length 00 00. That is why the tests below look
// for it in the last four bytes of a packet.
const std::string kSslRequest = MakeTLV(0x008C, "");

// Builds the two TLVs a reply adds about its SSL endpoint. The state is a single byte, and the
// name goes in even when it is empty, which gives a TLV of length 0.
std::string SslEndpoint(char state, const std::string& name) {
  return MakeTLV(0x008E, std::string(1, state)) + MakeTLV(0x008D, name);
}

// Checks how settings and the server's certificate name are merged: the name from the settings
// wins over the server's, and with tls off neither the names nor the CA file get through.
TEST(ServerConnectOptions, ComeFromTheSettingsAndTheNamedCertificate) {
  struct Case {
    const char* what;
    bool tls;
    std::string caFile, serverName, proxy;
    int timeout, keepAlive;
    std::string certificateName;
    ConnectOptions expected;
  };
  // Fills each field compared below, so a row states its full result and does not lean on the
  // defaults of ConnectOptions.
  const auto make = [](bool tls, std::string ca, std::string name, ProxyConfig proxy, std::chrono::milliseconds timeout,
                       int keepAlive) {
    ConnectOptions o;
    o.tls = tls;
    o.caFile = std::move(ca);
    o.serverName = std::move(name);
    o.proxy = std::move(proxy);
    o.connectTimeout = timeout;
    o.keepAliveSeconds = keepAlive;
    return o;
  };
  // The parsed form of the proxy URL used in the table, with user and password split off from host
  // and port.
  const ProxyConfig socks{ProxyConfig::Kind::Socks5, "10.0.0.1", 1080, "bob", "pw"};
  const std::vector<Case> cases = {
      {"the defaults: plain, 15 s, keep-alive 60", false, "", "", "", 15, 60, "", make(false, "", "", {}, 15s, 60)},
      {"plain: no CA, no name, even one named", false, "/ca.pem", "login.test", "", 15, 60, "bos.cert",
       make(false, "", "", {}, 15s, 60)},
      {"TLS checked against the host", true, "/ca.pem", "", "", 15, 60, "", make(true, "/ca.pem", "", {}, 15s, 60)},
      {"TLS against the name the server gave", true, "", "", "", 15, 60, "bos.cert",
       make(true, "", "bos.cert", {}, 15s, 60)},
      {"the setting's name before the server's", true, "", "login.test", "", 15, 60, "bos.cert",
       make(true, "", "login.test", {}, 15s, 60)},
      {"a proxy, no limits", false, "", "", "socks5://bob:pw@10.0.0.1:1080", 0, 0, "",
       make(false, "", "", socks, 0ms, 0)},
      {"TLS inside an HTTP tunnel", true, "", "", "http://proxy.test:3128", 3, 5, "",
       make(true, "", "", {ProxyConfig::Kind::Http, "proxy.test", 3128, "", ""}, 3s, 5)},
  };
  for (const Case& c : cases) {
    TolvaneSettings s;
    s.tls = c.tls;
    s.tlsCaFile = c.caFile;
    s.tlsServerName = c.serverName;
    s.proxy = c.proxy;
    s.connectTimeoutSeconds = c.timeout;
    s.keepAliveSeconds = c.keepAlive;
    // Compares the whole structure, so a value that strays into a field the row does not mention
    // fails too.
    EXPECT_EQ(ServerConnectOptions(s, c.certificateName), c.expected) << c.what;
  }
}

// The second argument decides on TLS, not the tls setting, which stays true for both calls. The
// name from the settings belongs to the sign-on server and is left out, so the web host is checked
// under its own name; the keep-alive is 0 although the settings' default is 60.
TEST(ServerConnectOptions, TheWebFetchTakesTheProxyAndCaButChecksTheHostItself) {
  TolvaneSettings s;
  s.tls = true;
  s.tlsCaFile = "/ca.pem";
  s.tlsServerName = "login.test";
  s.proxy = "http://proxy.test:3128";
  const ConnectOptions secure = WebConnectOptions(s, true);
  EXPECT_TRUE(secure.tls);
  EXPECT_EQ(secure.caFile, "/ca.pem");
  EXPECT_EQ(secure.serverName, "");
  EXPECT_EQ(secure.keepAliveSeconds, 0);
  EXPECT_EQ(secure.proxy.host, "proxy.test");
  const ConnectOptions plain = WebConnectOptions(s, false);
  EXPECT_FALSE(plain.tls);
  EXPECT_EQ(plain.proxy.kind, ProxyConfig::Kind::Http);
}

// --- the sign-on ------------------------------------------------------------------

class SecureSignOn : public ::testing::Test {
 protected:
  // Only settings are changed here and nothing is connected yet, so each test can still choose its
  // sign-on or copy the settings to another engine.
  void SetUp() override {
    h.engine().Settings().tls = true;
    h.engine().Settings().tlsCaFile = "/trust/ca.pem";
    h.engine().Settings().proxy = "socks5://bob:pw@10.0.0.1:1080";
  }
  // Runs the same function as the engine, so a comparison with it proves which certificate name
  // was handed over. The mapping of the settings themselves is checked by the ServerConnectOptions
  // tests above.
  ConnectOptions Expected(const std::string& name = {}) {
    return ServerConnectOptions(h.engine().Settings(), name);
  }
  EngineHarness h;
};

// The SSL request goes out with the packet that logs in. On the roasted path that is the first
// frame; on the MD5 path it is the login request after the key, while the key request stays as it
// was.
TEST_F(SecureSignOn, BothLoginsAskForSslAndTheAuthorizationConnectionIsSecure) {
  for (const bool md5 : {false, true}) {
    SCOPED_TRACE(md5);
    EngineHarness e;
    // Each pass takes a fresh engine with the fixture's settings, so connection 0 and its recorded
    // options belong to that pass alone.
    e.engine().Settings() = h.engine().Settings();
    e.engine().MD5Login(md5);
    e.engine().Login("Al Ice", "secret1", "auth.test", 443);
    const ConnectOptions options = e.net().ConnectedOptions(0);
    EXPECT_TRUE(options.tls);
    EXPECT_EQ(options.caFile, "/trust/ca.pem");
    EXPECT_EQ(options.serverName, "");  // the host connected to
    EXPECT_EQ(options.proxy, ParseProxyUrl("socks5://bob:pw@10.0.0.1:1080"));
    EXPECT_EQ(options.connectTimeout, 15s);
    EXPECT_EQ(options.keepAliveSeconds, 60);
    e.net().CompleteConnect(0);
    e.DeliverFrame(0, 1, Hex("00 00 00 01"));
    if (!md5) {
      const auto frames = e.TakeFrames(0);
      ASSERT_EQ(frames.size(), 1u);
      EXPECT_EQ(frames[0].data, BuildPlainLoginFrame("Al Ice", "secret1", codec::DefaultRoastingTable(), true));
      // Repeats the check on raw bytes, without the builder: the request must be the last TLV of
      // the packet.
      EXPECT_EQ(frames[0].data.substr(frames[0].data.size() - 4), kSslRequest);
    } else {
      EXPECT_EQ(e.TakeSnacs(0), Snacs{BuildKeyRequest("Al Ice")});  // the key request is the same
      // The key travels behind a length word, while the digest below is made from the bare ten
      // characters.
      e.DeliverSnac(0, Snac(codec::snac::kKeyReply, codec::PrefixWordLen("1234567890")));
      const Snacs sent = e.TakeSnacs(0);
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0], BuildLoginRequest("Al Ice", LoginDigest("1234567890", "secret1", false), true));
      EXPECT_EQ(sent[0].substr(sent[0].size() - 4), kSslRequest);
    }
  }
  // Without tls the packets are those of a plain sign-on.
  EngineHarness plain;
  plain.engine().Login("Al Ice", "secret1", "auth.test", 5190);
  plain.net().CompleteConnect(0);
  plain.DeliverFrame(0, 1, Hex("00 00 00 01"));
  EXPECT_EQ(plain.TakeFrames(0).at(0).data, BuildPlainLoginFrame("Al Ice", "secret1"));
  // Default settings must give the same options as an engine nobody configured, so the secure path
  // leaves no trace in a plain sign-on.
  EXPECT_EQ(plain.net().ConnectedOptions(0), ServerConnectOptions(TolvaneSettings{}));
}

// The reply's name is used for checking the certificate only when the state is one byte of value 1
// or 2. State 0, no state at all and the two-byte state 00 01 each leave the name empty, which
// means the connected host is checked.
TEST_F(SecureSignOn, TheMainConnectionIsVerifiedAgainstTheNameTheReplyGivesItsSslEndpoint) {
  struct Case {
    const char* what;
    std::string ssl;
    std::string serverName;
  } cases[] = {
      {"SSL state 1 and a name", SslEndpoint(1, "bos.cert.test"), "bos.cert.test"},
      {"SSL state 2 and a name", SslEndpoint(2, "bos.cert.test"), "bos.cert.test"},
      {"plain endpoint: the host", SslEndpoint(0, "bos.cert.test"), ""},
      {"nothing said: the host", "", ""},
      {"an odd state: the host", MakeTLV(0x008E, Hex("00 01")) + MakeTLV(0x008D, "x"), ""},
  };
  for (const Case& c : cases) {
    EngineHarness e;
    e.engine().Settings() = h.engine().Settings();
    e.engine().Login("alice", "secret1", "auth.test", 443);
    e.net().CompleteConnect(0);
    // The roasted login is used here, so the reply is a channel 4 frame with the SSL TLVs appended
    // after the cookie.
    e.DeliverFrame(0, 4, testing::AuthorizationReply("Alice", "bos.test:5191", "MAIN") + c.ssl);
    EXPECT_EQ(e.net().ConnectedHost(1), "bos.test") << c.what;
    EXPECT_EQ(e.net().ConnectedOptions(1), ServerConnectOptions(e.engine().Settings(), c.serverName)) << c.what;
    // A reply that offers a plain endpoint does not switch TLS off: the tls setting decides, the
    // reply only supplies the name.
    EXPECT_TRUE(e.net().ConnectedOptions(1).tls) << c.what;
  }
}

// The proxy URL is parsed before Login changes anything, so a bad one leaves no socket, no host
// and no event behind.
TEST_F(SecureSignOn, AProxyThatIsNoUrlThrowsFromLoginBeforeAnythingHappens) {
  // One row each for a missing host, an unknown scheme and a port above 65535. All carry the same
  // password, so the message can be searched for it.
  for (const char* url : {"socks5://bob:s3cretpw@", "ftp://bob:s3cretpw@h:1", "socks5://bob:s3cretpw@h:99999"}) {
    SCOPED_TRACE(url);
    EngineHarness e;
    e.engine().Settings().proxy = url;
    try {
      e.engine().Login("alice", "secret1", "auth.test", 5190);
      // Reached only when Login did not throw; without it an accepted URL would go unnoticed by
      // the catch block.
      ADD_FAILURE() << "accepted";
    } catch (const std::invalid_argument& error) {
      // Hosts may log or show the message, so the proxy password must not appear in it, whichever
      // part of the URL was refused.
      EXPECT_EQ(std::string(error.what()).find("s3cretpw"), std::string::npos) << error.what();
    }
    EXPECT_EQ(e.net().At(0)->State(), SocketState::Closed);
    EXPECT_EQ(e.net().ConnectedHost(0), "");
    EXPECT_TRUE(e.TakeEvents().empty());
  }
}

// --- service connections --------------------------------------------------------

class SecureService : public SecureSignOn {
 protected:
  // The base set-up has to run first: it turns on tls, and the sign-on that follows must already
  // use it.
  void SetUp() override {
    SecureSignOn::SetUp();
    testing::SignOnToMain(h);
  }
  // The administration service, asked for by a command.
  void AskForAdmin() {
    // ConfirmAccount needs the administration service, so it sends the request for family 0x0007.
    // Checking it here also empties the queue, and later checks see only what the server's answer
    // causes.
    h.engine().ConfirmAccount();
    EXPECT_EQ(h.TakeSnacs(1), Snacs{BuildServiceRequest(0x0007, true)});
  }
  // Address, cookie and family of the service, with the SSL endpoint optional at the end; without
  // it the reply says nothing about SSL.
  std::string Redirect(const std::string& ssl = {}) {
    return Snac(codec::snac::kServiceRedirect,
                MakeTLV(0x0005, "admin.test:5193") + MakeTLV(0x0006, "CK") + MakeTLV(0x000D, Hex("00 07")) + ssl);
  }
  // The request id links a refusal to what was asked. The service requests here go out with id 0,
  // so the default refuses them, and another id stands for some other request. The body is error
  // code 5.
  std::string Refusal(std::uint32_t requestId = 0) {
    return codec::SnacHeader(codec::snac::kGenericError, 0, requestId) + Hex("00 05");
  }
};

TEST_F(SecureService, TheRequestAsksForSslAndTheRedirectsEndpointIsVerifiedByItsName) {
  // The SSL form is the plain request plus the empty TLV at the end, so asking again without it
  // changes nothing else.
  EXPECT_EQ(BuildServiceRequest(0x0007, true), BuildServiceRequest(0x0007) + kSslRequest);
  AskForAdmin();
  h.DeliverSnac(1, Redirect(SslEndpoint(1, "admin.cert.test")));
  EXPECT_EQ(h.net().ConnectedHost(2), "admin.test");
  EXPECT_EQ(h.net().ConnectedPort(2), 5193);
  EXPECT_EQ(h.net().ConnectedOptions(2), Expected("admin.cert.test"));
  // A plain redirect is connected with TLS all the same, checked against the
  // host.
  AskForAdmin();
  // The second redirect opens connection 3, as the first still holds 2. State 0 makes its empty
  // name irrelevant.
  h.DeliverSnac(1, Redirect(SslEndpoint(0, "")));
  EXPECT_EQ(h.net().ConnectedOptions(3), Expected());
  EXPECT_TRUE(h.net().ConnectedOptions(3).tls);
}

// Each SSL request leaves one plain fallback behind. A refusal with the matching id uses it up
// silently, and a redirect removes it; once it is gone, a refusal is reported like any other
// error.
TEST_F(SecureService, ARefusedSslRequestIsAskedOnceMoreWithoutItAndStillConnectsWithTls) {
  AskForAdmin();
  // The refusal of another request (its own request id) is reported and
  // asks for nothing.
  h.DeliverSnac(1, Refusal(0x77));
  // 119 is the request id 0x77 in decimal, followed by the error code 5. One refusal raises both a
  // detailed and a plain text event.
  EXPECT_EQ(h.TakeEvents(),
            (Lines{"RequestError\t1\t1\t119\t5\tRequested service unavailable", "Error\tRequested service unavailable"}));
  EXPECT_TRUE(h.TakeSnacs(1).empty());
  // The service request's refusal: asked again without SSL, nothing reported.
  h.DeliverSnac(1, Refusal());
  // Taking the resent request uses up the fallback, so the next refusal finds none.
  EXPECT_EQ(h.TakeSnacs(1), Snacs{BuildServiceRequest(0x0007, false)});
  EXPECT_TRUE(h.TakeEvents().empty());
  // Refused again: that one is the host's to hear of, and nothing is asked.
  h.DeliverSnac(1, Refusal());
  EXPECT_EQ(h.TakeEvents(),
            (Lines{"RequestError\t1\t1\t0\t5\tRequested service unavailable", "Error\tRequested service unavailable"}));
  EXPECT_TRUE(h.TakeSnacs(1).empty());

  // Asked again, refused once, then served plainly: the connection is TLS.
  AskForAdmin();
  // A new request brings its own fallback, although the earlier one was already spent.
  h.DeliverSnac(1, Refusal());
  EXPECT_EQ(h.TakeSnacs(1), Snacs{BuildServiceRequest(0x0007, false)});
  h.DeliverSnac(1, Redirect());
  ASSERT_NE(h.net().At(2), nullptr);
  // Dropping the SSL request affects only what is asked of the server. The connection still uses
  // TLS and, with no name in the redirect, checks the host.
  EXPECT_EQ(h.net().ConnectedOptions(2), Expected());
  // The redirect answered the ask: a later refusal asks nothing again.
  h.DeliverSnac(1, Refusal());
  EXPECT_TRUE(h.TakeSnacs(1).empty());
}

TEST_F(SecureService, TheBuddyArtServiceGivesUpOnlyWhenThePlainRequestIsRefusedToo) {
  // The arrival tells the engine that bob has an icon: in TLV 0x001D the byte 03 is the length of
  // the three bytes that follow. GetBuddyIcon then has something to ask for.
  h.DeliverSnac(1, Snac(codec::snac::kBuddyArrived, codec::PrefixByteLen("bob") + Hex("00 00 00 01") +
                                                        MakeTLV(0x001D, Hex("00 01 01 03") + "bob")));
  h.TakeEvents();
  h.engine().GetBuddyIcon("bob");
  EXPECT_EQ(h.TakeSnacs(1), Snacs{BuildServiceRequest(0x0010, true)});
  h.DeliverSnac(1, Refusal());
  EXPECT_EQ(h.TakeSnacs(1), Snacs{BuildServiceRequest(0x0010, false)});
  EXPECT_TRUE(h.TakeEvents().empty());
  h.DeliverSnac(1, Refusal());
  // IncomingNoIcon closes the icon request and comes after the two error events. Raised at the
  // first refusal, it would give up while the plain request was still open.
  EXPECT_EQ(h.TakeEvents(), (Lines{"RequestError\t1\t1\t0\t5\tRequested service unavailable",
                                   "Error\tRequested service unavailable", "IncomingNoIcon\tbob"}));
}

// Asks ten times more than the limit and refuses every request. Only kMaxFallbacks plain requests
// may follow, so a host that keeps asking cannot make the stored fallbacks grow without end.
TEST_F(SecureService, ManySslRequestsKeepABoundedNumberOfFallbacks) {
  for (std::size_t i = 0; i < net::Connections::kMaxFallbacks + 10; ++i) h.engine().ConfirmAccount();
  // Discards the original SSL requests, so that the count below holds resent ones alone.
  h.TakeSnacs(1);
  std::size_t resent = 0;
  for (std::size_t i = 0; i < net::Connections::kMaxFallbacks + 10; ++i) {
    h.DeliverSnac(1, Refusal());
    resent += h.TakeSnacs(1).size();
  }
  EXPECT_EQ(resent, net::Connections::kMaxFallbacks);
}

// --- peers ------------------------------------------------------------------------

TEST_F(SecureSignOn, PeerConnectionsGoDirectAndPlain) {
  // The sign-on runs with TLS and a SOCKS proxy set, yet both peer connections must show untouched
  // ConnectOptions: neither setting is carried over to a peer.
  testing::SignOnToMain(h);
  const std::string k = Hex("0A 0B 0C 0D 0E 0F 00 00");
  const std::string block = Hex("00 00") + k + codec::GuidToBin("09461345-4C7F-11D1-8222-444553540000") +
                            Hex("00 03 00 04 7F 00 00 01 00 05 00 02 11 5B");
  h.DeliverSnac(1, Snac(codec::snac::kIncomingMessage, k + Hex("00 02 03 61 6C 69 00 00 00 00") + MakeTLV(5, block)));
  h.engine().AcceptDC("ali");
  ASSERT_NE(h.net().At(2), nullptr);
  EXPECT_EQ(h.net().ConnectedHost(2), "127.0.0.1");
  EXPECT_EQ(h.net().ConnectedOptions(2), ConnectOptions{});

  // The file transfer's connection to the sender too.
  testing::InstanceRig rig;
  // The rig is a second instance with settings of its own. Without this copy it would have no TLS
  // or proxy to ignore, and the check below would prove nothing.
  rig.inst().settings = h.engine().Settings();
  rig.Connect(1);
  const transfer::TransferContext ctx = detail::ContextOf<transfer::TransferContext>(rig.inst());
  transfer::OnFileProposal(ctx, "bob", Hex("A1 B2 C3 D4 E5 F6 00 00"), "127.0.0.1", 4567,
                           transfer::BuildFileDescriptor("a.txt", 3));
  const std::filesystem::path target = std::filesystem::temp_directory_path() / "tolvane-secure-peer.txt";
  transfer::AcceptFile(ctx, target.string());
  EXPECT_EQ(rig.net().ConnectedPort(2), 4567);
  EXPECT_EQ(rig.net().ConnectedOptions(2), ConnectOptions{});
  // Ends the transfer before the clean-up, as its partial file is to be removed next.
  transfer::AbortFileTransfer(ctx);
  std::error_code ignored;
  // The error_code overload does not throw when the file is missing, so the clean-up cannot fail
  // the test.
  std::filesystem::remove(target.string() + ".part", ignored);
}

}  // namespace
}  // namespace tolvane::signon
