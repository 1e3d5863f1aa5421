/*
 * Turns a command line into a Command and holds the table that says how. ParseCommandLine finds
 * the row by its name and lets the row's rule fill the arguments; the row's action later reads
 * them and calls the engine or the session. Rule and action must agree on what each field holds,
 * since name, text and fields.first mean different things from row to row. Lookup and both help
 * texts read the same table, so a new row shows up in all of them.
 */
#include "apps/chat_commands.hpp"

#include "apps/chat_session.hpp"
#include "apps/cli_values.hpp"
#include "apps/command_text.hpp"

#include <tolvane/event_lines.hpp>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace tolvane::app {
namespace {

using Result = Parsed<Command>;
using S = ChatSession;
using A = CommandArgs;

// Int16 and Int32 only change the type to the one the engine takes. The range was checked by the
// row's rule, so no digits are lost here.
int Int16(std::int64_t n) { return static_cast<int>(n); }
std::int32_t Int32(std::int64_t n) { return static_cast<std::int32_t>(n); }

// Hex digits, two per byte, into bytes.
bool HexBytes(std::string_view hex, std::string& out) {
  // An odd number of digits cannot make whole bytes. An empty text passes and gives no bytes, so a
  // caller that needs some must test for that itself.
  if (hex.size() % 2 != 0) return false;
  // Filled as the digits are read: after a failure out may hold the bytes that came before the bad
  // digit.
  out.clear();
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    int value = 0;
    for (char c : hex.substr(i, 2)) {
      // Gives the digit's value, '7' as 7, 'c' as 12 and 'F' as 15, or -1 for a character that is
      // no hex digit.
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (digit < 0) return false;
      // The first digit is the high half of the byte: "3f" gives 3, then 3 * 16 + 15 = 63.
      value = value * 16 + digit;
    }
    out += static_cast<char>(value);
  }
  return true;
}

// Shared by /join and /joinx, whose rules both leave the room in name and the exchange in number.
void Join(S& s, const A& a) { s.Engine().JoinChat(a.name, Int16(a.number)); }

// An icon web host written as a URL (http:// or https://, any case): the
// engine takes it whole.
bool IsWebUrl(std::string_view text) {
  const auto startsWith = [&](std::string_view scheme) {
    return text.size() > scheme.size() && std::equal(scheme.begin(), scheme.end(), text.begin(), [](char x, char y) {
             return x == std::tolower(static_cast<unsigned char>(y));
           });
  };
  return startsWith("http://") || startsWith("https://");
}

// NAME [--file FILE] [--host HOST[:PORT]]: text the file, host and number
// the web host and its port (80 by default); a host written as a URL
// (https://HOST[:PORT]) names its own.
bool IconFetch(ArgWords& w, A& a, std::string& error) {
  constexpr std::uint16_t kWebPort = 80;
  a.name = std::string(w.Word());
  // Set before any option is read, so number holds 80 when no --host is given.
  a.number = kWebPort;
  // A leading '-' means the name was left out: "/geticon --file x" is refused and not taken as a
  // request for a user called "--file".
  if (a.name.empty() || a.name.front() == '-') return false;
  while (!w.AtEnd()) {
    const auto option = w.Word();
    const auto value = w.Word();
    // Options come in pairs. A last option without its value ends in the usage message.
    if (value.empty()) return false;
    // The test for an empty text refuses a second --file; host is tested in the same way below. A
    // repeated option falls through to the final else.
    if (option == "--file" && a.text.empty()) {
      a.text = std::string(value);
    } else if (option == "--host" && a.host.empty() && IsWebUrl(value)) {
      // The URL stays whole, with its port if it has one, and number keeps the 80 set above.
      a.host = std::string(value);
    } else if (option == "--host" && a.host.empty()) {
      const Parsed<Endpoint> where = ParseEndpoint(value, kWebPort, false);
      if (!where) {
        // Passes on the parser's reason, which ParseCommandLine puts before the usage.
        error = where.error;
        return false;
      }
      a.host = where.value->host;
      a.number = where.value->port;
    } else {
      return false;
    }
  }
  return true;
}

// The table.  Which fields of CommandArgs a row's rule fills is what its
// action reads.
const std::vector<ChatCommand> kCommands = {
    // messaging and presence
    {"msg", "NAME TEXT", "send an instant message", NameAndText,
     [](S& s, const A& a) { s.Engine().SendICBMMessage(a.name, a.text); }},
    {"away", "TEXT", "set an away message", TextRequired, [](S& s, const A& a) { s.Engine().SetAway(a.text); }},
    {"back", "", "return from away", NoArgs, [](S& s, const A&) { s.Engine().ReturnFromAway(); }},
    {"setprofile", "TEXT", "publish a profile (empty: none)",
     [](ArgWords& w, A& a, std::string&) {
       // Empty text is accepted here, unlike with TextRequired, because an empty profile is how
       // the published one is removed.
       a.text = std::string(w.Rest());
       return true;
     },
     [](S& s, const A& a) { s.Engine().SetProfile(a.text); }},
    {"profile", "NAME [TYPE]",
     "ask for a user's information (TYPE 1 profile, 2 capabilities, 3 away message, 5 all; default 1)",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       // The default goes in first. ToInteger writes only on success and is not called when the
       // type is left out, so "/profile bob" keeps it.
       a.number = kDefaultProfileType;
       const auto type = w.Word();
       if (!type.empty() && !ToInteger(type, kInt16Min, kInt16Max, a.number)) return false;
       return !a.name.empty() && w.AtEnd();
     },
     [](S& s, const A& a) { s.Engine().GetProfile(a.name, Int16(a.number)); }},
    {"info", "NAME", "ask for a user's full information", NameOnly,
     [](S& s, const A& a) { s.Engine().GetFullInfo(a.name); }},
    {"idle", "MINUTES", "report idle time (0: not idle)", NumberOnly(kInt32Min, kInt32Max),
     [](S& s, const A& a) { s.Engine().SetIdle(Int32(a.number)); }},
    {"typing", "NAME STATUS", "send a typing state (0 none, 1 typed, 2 typing)",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       // && works from left to right, so the status word is consumed before AtEnd looks at what is
       // left. An empty word fails ToInteger, which makes the status required.
       return !a.name.empty() && ToInteger(w.Word(), 0, kInt16Max, a.number) && w.AtEnd();
     },
     [](S& s, const A& a) { s.Engine().SetTyping(a.name, Int16(a.number)); }},
    {"warn", "NAME [anon]", "warn a user, anonymously with anon",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       const auto anon = w.Word();
       // A second word other than anon is refused, so that a slip such as "anom" does not send a
       // warning under the user's own name.
       if (!anon.empty() && Lower(anon) != "anon") return false;
       a.flag = !anon.empty();
       return !a.name.empty() && w.AtEnd();
     },
     [](S& s, const A& a) { s.Engine().WarnUser(a.name, a.flag); }},
    {"ghost", "on|off", "become invisible (on) or visible (off)",
     [](ArgWords& w, A& a, std::string&) {
       const auto word = Lower(w.Word());
       // A missing word is empty and fails here as well, so the state has to be named.
       if (word != "on" && word != "off") return false;
       a.flag = word == "on";
       return w.AtEnd();
     },
     [](S& s, const A& a) { s.Engine().SetGhostStatus(a.flag); }},

    // buddy icons
    {"icon", "PATH", "publish the icon in a file", TextRequired,
     [](S& s, const A& a) { s.Engine().UpdateBuddyIcon(a.text, true); }},
    {"geticon", "NAME [--file FILE] [--host HOST[:PORT]]",
     "fetch a buddy's icon (from the buddy-art service, or a web host, https://HOST[:PORT] over TLS); with --file "
     "write it there",
     IconFetch,
     [](S& s, const A& a) { s.GetIcon(a.name, a.text, a.host, static_cast<int>(a.number)); }},

    // script control
    {"wait", "SECONDS", "pause the script",
     [](ArgWords& w, A& a, std::string&) { return ToSeconds(w.Word(), a.seconds) && w.AtEnd(); },
     [](S& s, const A& a) { s.Wait(a.seconds); }},
    {"waitfor", "EVENT [SECONDS]",
     "wait for an event not yet taken by an earlier /waitfor (default 10 s; a time-out ends the program)",
     [](ArgWords& w, A& a, std::string& error) {
       a.name = std::string(w.Word());
       // Preset as in /profile: ToSeconds overwrites it only when a valid time is given.
       a.seconds = kDefaultWaitForSeconds;
       const auto secs = w.Word();
       if (a.name.empty() || (!secs.empty() && !ToSeconds(secs, a.seconds)) || !w.AtEnd()) return false;
       // Checked while parsing, so a misspelt event is told at once. Otherwise the script would
       // wait for something that cannot come, until the time-out ends the program.
       if (!IsEventName(a.name)) {
         error = "no event is named " + a.name;
         return false;
       }
       return true;
     },
     [](S& s, const A& a) { s.WaitFor(a.name, a.seconds); }},
    {"quit", "", "sign off and end", NoArgs, [](S& s, const A&) { s.Quit(); }},
    {"help", "", "list the commands", NoArgs, [](S& s, const A&) { s.ShowHelp(); }},

    // buddy list and privacy
    {"buddies", "", "show the buddy list that arrived last", NoArgs, [](S& s, const A&) { s.ShowBuddies(); }},
    {"add", "NAME [GROUP...]", "add a buddy to a group (default: the first group)",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       // The rest of the line is the group, so its name may contain blanks. Empty is allowed and
       // stands for the first group.
       a.text = std::string(w.Rest());
       return !a.name.empty();
     },
     [](S& s, const A& a) { s.AddBuddy(a.name, a.text); }},
    {"remove", "NAME GROUPID BUDDYFLAG", "remove a buddy (ids as numbers)",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       // The group id goes to number and the buddy flag to number2, in the order of the usage.
       // Both must fit in 16 bits, so 65536 is refused.
       return !a.name.empty() && ToInteger(w.Word(), 0, kHighestItemId, a.number) &&
              ToInteger(w.Word(), 0, kHighestItemId, a.number2) && w.AtEnd();
     },
     [](S& s, const A& a) { s.Engine().RemoveBuddy(a.name, Int32(a.number), Int32(a.number2)); }},
    {"block", "NAME", "block a user", NameOnly, [](S& s, const A& a) { s.Engine().BlockUser(a.name); }},
    {"unblock", "NAME", "unblock a user", NameOnly, [](S& s, const A& a) { s.Engine().UnblockUser(a.name); }},
    {"privacy", "N", "set the privacy mode (1 everyone, 2 buddies only, 3 nobody)", NumberOnly(kInt16Min, kInt16Max),
     [](S& s, const A& a) { s.Engine().SetPrivacy(Int16(a.number)); }},

    // account administration and directory
    {"passwd", "OLD NEW", "change the password",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());  // the old password
       a.text = std::string(w.Word());  // the new one
       // Each password is a single word. A third word fails the rule, so a password with a blank
       // in it is refused and not cut short.
       return !a.name.empty() && !a.text.empty() && w.AtEnd();
     },
     [](S& s, const A& a) { s.Engine().UpdatePassword(a.name, a.text); }},
    {"email", "ADDRESS", "change the account's e-mail address", NameOnly,
     [](S& s, const A& a) { s.Engine().UpdateEmail(a.name); }},
    {"format", "NAME", "change how the screen name is written",
     [](ArgWords& w, A& a, std::string&) {
       // Takes the whole rest, because the blanks in a screen name are part of how it is written.
       a.name = std::string(w.Rest());
       return !a.name.empty();
     },
     [](S& s, const A& a) { s.Engine().UpdateUserNameFormat(a.name); }},
    {"regstat", "N", "change the registration status", NumberOnly(kInt32Min, kInt32Max),
     [](S& s, const A& a) { s.Engine().UpdateRegStatus(Int32(a.number)); }},
    {"confirm", "", "ask for the account confirmation", NoArgs, [](S& s, const A&) { s.Engine().ConfirmAccount(); }},
    {"account", "TYPE", "ask for account information (1 formatted name, 2 e-mail, 3 registration status)",
     NumberOnly(kInt16Min, kInt16Max), [](S& s, const A& a) { s.Engine().GetAccountInfo(Int16(a.number)); }},
    {"findemail", "ADDRESS", "find the screen names of an e-mail address", NameOnly,
     [](S& s, const A& a) { s.Engine().FindByEmail(a.name); }},
    {"findinterest", "TEXT", "find users by interest", TextRequired,
     [](S& s, const A& a) { s.Engine().FindByInterest(a.text); }},
    {"find", "FIELD=VALUE...", "find users by directory fields", SearchFields,
     [](S& s, const A& a) {
       // The engine takes these values by position, so their order here has to follow its
       // parameters and not the order in which the user typed the fields.
       const auto& f = a.fields;
       s.Engine().FindByInformation(f.first, f.last, f.middle, f.maiden, f.country, f.state, f.city, f.nick, f.zip,
                                    f.address);
     }},
    {"setdir", "FIELD=VALUE...", "publish directory information (fields left out: empty)", PublishedFields,
     [](S& s, const A& a) {
       // The same order of fields as in /find. A field the user did not name goes out empty.
       const auto& f = a.fields;
       s.Engine().SetDirectoryInfo(f.first, f.last, f.middle, f.maiden, f.country, f.state, f.city, f.nick, f.zip,
                                   f.address);
     }},
    {"dirinfo", "NAME", "ask for a user's directory information", NameOnly,
     [](S& s, const A& a) { s.Engine().SendDirectoryInfoRequest(a.name); }},
    {"invite", "FRIEND TEXT", "invite a friend to the service",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       a.text = std::string(w.Rest());
       return !a.name.empty();
     },
     [](S& s, const A& a) { s.Engine().SendFriendInvite(a.name, a.text); }},

    // chat rooms
    {"join", "ROOM...", "join a chat room on exchange 4",
     [](ArgWords& w, A& a, std::string&) {
       // The line names no exchange, so the rule supplies it; Join then treats the command just
       // like /joinx.
       a.number = kDefaultExchange;
       a.name = std::string(w.Rest());
       return !a.name.empty();
     },
     Join},
    {"joinx", "EXCHANGE ROOM...", "join a chat room on another exchange",
     [](ArgWords& w, A& a, std::string&) {
       // The exchange is the first word, so whatever follows it, blanks included, is the room's
       // name.
       if (!ToInteger(w.Word(), 0, kInt16Max, a.number)) return false;
       a.name = std::string(w.Rest());
       return !a.name.empty();
     },
     Join},
    {"say", "TEXT...", "say something in the room joined last", TextRequired,
     [](S& s, const A& a) { s.SayInLastRoom(a.text); }},
    {"sayto", "ROOMID TEXT...", "say something in a room",
     [](ArgWords& w, A& a, std::string&) {
       // An id above kHighestRoomId, such as 1001, is refused here and never reaches the engine.
       if (!ToInteger(w.Word(), 0, kHighestRoomId, a.number)) return false;
       a.text = std::string(w.Rest());
       return !a.text.empty();
     },
     [](S& s, const A& a) { s.Engine().SendChatMessage(Int16(a.number), a.text); }},
    {"leave", "[ROOMID]", "leave a room (default: the room joined last)",
     [](ArgWords& w, A& a, std::string&) {
       const auto id = w.Word();
       // 0 is an id the rule accepts, so number alone could not tell "/leave 0" from "/leave". The
       // action reads flag to choose between the two.
       a.flag = !id.empty();  // a room id was given
       return (id.empty() || ToInteger(id, 0, kHighestRoomId, a.number)) && w.AtEnd();
     },
     [](S& s, const A& a) {
       if (a.flag)
         s.Engine().LeaveChat(Int16(a.number));
       else
         s.LeaveLastRoom();
     }},
    {"rooms", "", "list the joined rooms", NoArgs, [](S& s, const A&) { s.ListRooms(); }},

    // rendezvous and direct IM
    {"dim", "NAME [IP]", "propose a direct IM (default IP: the local address that reaches the server)",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       // May stay empty. The action then asks for the local address when the command runs, not
       // when the line is parsed.
       a.text = std::string(w.Word());
       return !a.name.empty() && w.AtEnd();
     },
     [](S& s, const A& a) { s.Engine().SendDirectIMRequest(a.name, a.text.empty() ? s.LocalAddress() : a.text); }},
    {"acceptdim", "NAME", "accept a user's direct-IM proposal", NameOnly,
     [](S& s, const A& a) { s.Engine().AcceptDC(a.name); }},
    {"rejectdim", "NAME", "refuse a user's direct-IM proposal", NameOnly,
     [](S& s, const A& a) { s.Engine().RejectDC(a.name); }},
    {"dmsg", "NAME TEXT", "send a message over the direct IM connection", NameAndText,
     [](S& s, const A& a) { s.Engine().SendDCMessage(a.name, a.text); }},
    {"dtyping", "NAME STATUS", "send a typing state over the direct IM connection (0 to 3)",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       return !a.name.empty() && ToInteger(w.Word(), 0, 3, a.number) && w.AtEnd();
     },
     [](S& s, const A& a) { s.Engine().SetDCTyping(a.name, Int16(a.number)); }},
    {"dfile", "NAME PATH", "send a file embedded in a direct IM", NameAndText,
     [](S& s, const A& a) { s.Engine().SendDCFile(a.name, a.text); }},
    {"dclose", "NAME", "close the direct IM connection", NameOnly,
     [](S& s, const A& a) { s.Engine().CloseDCConnection(a.name); }},
    {"cancel", "NAME [COOKIEHEX]", "cancel a proposal (default: the cookie of the last proposal sent)",
     [](ArgWords& w, A& a, std::string& error) {
       a.name = std::string(w.Word());
       const auto hex = w.Word();
       // Tells the action whether text holds a cookie. Without one, the last proposal's cookie is
       // looked up when the command runs, so a proposal sent by an earlier line of the script
       // counts.
       a.flag = !hex.empty();
       if (a.flag && !HexBytes(hex, a.text)) {
         error = "the cookie is written as hex digits, two per byte";
         return false;
       }
       return !a.name.empty() && w.AtEnd();
     },
     [](S& s, const A& a) { s.Engine().CancelReq(a.flag ? a.text : s.Engine().LastMessageCookie(), a.name); }},
    {"invitechat", "NAME EXCHANGE ROOM... [-- TEXT]", "invite a user to a chat room (joining it too)",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       if (a.name.empty() || !ToInteger(w.Word(), 0, kInt16Max, a.number)) return false;
       std::string rest(w.Rest());
       // The first "--" with a blank on each side divides the two parts. From "My Room -- come in"
       // the room is "My Room" and the text "come in", with cut + 4 stepping over the divider. A
       // name such as "a--b" stays whole.
       const std::size_t cut = rest.find(" -- ");
       a.text = cut == std::string::npos ? std::string() : rest.substr(cut + 4);
       // name and text are taken by the user and the invitation, so the room travels in
       // fields.first, where the action looks for it.
       a.fields.first = cut == std::string::npos ? rest : rest.substr(0, cut);  // the room
       return !a.fields.first.empty();
     },
     [](S& s, const A& a) { s.Engine().SendChatInvite(a.name, a.text, a.fields.first, Int16(a.number), true); }},
    {"sendbuddies", "NAME GROUP BUDDY...", "send a user a group of buddies",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       a.text = std::string(w.Word());
       // Kept as one string; the action splits it into names.
       a.fields.first = std::string(w.Rest());
       return !a.name.empty() && !a.text.empty() && !a.fields.first.empty();
     },
     [](S& s, const A& a) {
       std::vector<std::string> buddies{""};  // element 0 stays empty: the count is the highest index
       ArgWords names(a.fields.first);
       // Word skips blanks first, so it returns an empty word only at the end of the text, and
       // that ends the loop. "ann bob" gives the elements "", "ann" and "bob".
       for (auto n = names.Word(); !n.empty(); n = names.Word()) buddies.emplace_back(n);
       s.Engine().SendBuddyList(a.name, a.text, buddies);
     }},
    {"game", "NAME GAME URL [TEXT]", "propose a game",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       // The two directory fields only carry the game and its URL here. Both are single words,
       // which leaves the rest of the line for the optional text.
       a.fields.first = std::string(w.Word());  // the game
       a.fields.last = std::string(w.Word());   // its URL
       a.text = std::string(w.Rest());
       return !a.name.empty() && !a.fields.first.empty() && !a.fields.last.empty();
     },
     [](S& s, const A& a) { s.Engine().SendGameRequest(a.name, a.fields.first, a.fields.last, a.text); }},
    {"talk", "NAME", "propose a talk (voice) session", NameOnly,
     [](S& s, const A& a) { s.Engine().SendTalkRequest(a.name); }},
    {"video", "NAME", "propose a live video session", NameOnly,
     [](S& s, const A& a) { s.Engine().SendVideoRequest(a.name); }},
    {"getfile", "NAME", "ask to browse a user's shared files", NameOnly,
     [](S& s, const A& a) { s.Engine().GetFileRequest(a.name); }},
    // file transfer
    {"sendfile", "NAME PATH [TEXT]", "propose a file to a user (name and size from the file)",
     [](ArgWords& w, A& a, std::string&) {
       a.name = std::string(w.Word());
       // One word, because an optional text follows, so a path with blanks cannot be given here.
       a.path = std::string(w.Word());
       a.text = std::string(w.Rest());
       return !a.name.empty() && !a.path.empty();
     },
     [](S& s, const A& a) { s.SendFile(a.name, a.path, a.text); }},
    {"acceptfile", "PATH", "accept the file proposed last, writing it to PATH",
     [](ArgWords& w, A& a, std::string&) {
       // Nothing follows the path in this command, so it is the whole rest and may contain blanks.
       a.path = std::string(w.Rest());
       return !a.path.empty();
     },
     [](S& s, const A& a) { s.AcceptFile(a.path); }},
    {"rejectfile", "", "refuse the file proposed last", NoArgs, [](S& s, const A&) { s.Engine().RejectFile(); }},
};

std::string Usage(const ChatCommand& def) {
  std::string out = "/" + std::string(def.name);
  // A command without arguments gives just its name, as "/back", with no blank after it.
  if (!def.usage.empty()) out += " " + std::string(def.usage);
  return out;
}

}  // namespace

const std::vector<ChatCommand>& ChatCommands() { return kCommands; }

// Compares exactly, so the caller passes the name in lower case, as the table has it. The result
// points into kCommands, which is never changed, and stays valid until the program ends; it is
// nullptr for an unknown name.
const ChatCommand* FindChatCommand(std::string_view name) {
  for (const auto& def : kCommands)
    if (def.name == name) return &def;
  return nullptr;
}

// Has three outcomes: ignored for a blank line or a comment, an error message, or a Command that
// is ready to run. Nothing is executed here.
LineParse ParseCommandLine(std::string_view line) {
  ArgWords words(line);
  // Must come before the word is read: past this point the line holds at least one word, so
  // word.front() below has a character to look at.
  if (words.AtEnd()) return {true, {}};
  const auto word = words.Word();
  // Only a '#' that begins the line's first word makes a comment. Further on it is part of an
  // argument, as in "/say #1".
  if (word.front() == '#') return {true, {}};
  if (word.front() != '/' || word.size() == 1)
    return {false, Result::Fail("commands start with '/' (try /help)")};
  // Commands are matched in any case: "/MSG" finds the row "msg".
  const auto name = Lower(word.substr(1));
  const ChatCommand* def = FindChatCommand(name);
  if (!def) return {false, Result::Fail("unknown command /" + name + " (try /help)")};
  Command command;
  command.def = def;
  command.verb = "/" + std::string(def->name);
  std::string error;
  // words already stands behind the command's name, so the rule sees nothing but the arguments.
  if (!def->rule(words, command, error)) {
    // The message names the usage, never the arguments themselves (they
    // may hold a password).
    return {false, Result::Fail(error.empty() ? "usage: " + Usage(*def) : error + " (usage: " + Usage(*def) + ")")};
  }
  return {false, Result::Ok(std::move(command))};
}

// Pairs each heading with the name of the command it stands above. The entries must follow the
// order of kCommands, and each name must be the first row of its group, because GroupedCommandHelp
// goes through both lists in step.
const std::vector<CommandTopic>& CommandTopics() {
  static const std::vector<CommandTopic> topics = {
      {"Messaging and presence", "msg"}, {"Buddy icons", "icon"},         {"Script control", "wait"},
      {"Buddy list and privacy", "buddies"}, {"Account and directory", "passwd"}, {"Chat rooms", "join"},
      {"Rendezvous and direct IM", "dim"},   {"File transfer", "sendfile"},
  };
  return topics;
}

std::string GroupedCommandHelp() {
  std::string out;
  std::size_t topic = 0;
  const auto& topics = CommandTopics();
  for (const auto& def : kCommands) {
    // Only the next heading due is compared. If its command were renamed or moved ahead of an
    // earlier heading's, topic would stop there, and that heading and those after it would be
    // missing from the help.
    if (topic < topics.size() && def.name == topics[topic].first) {
      out += std::string(topics[topic].title) + ":\n";
      ++topic;
    }
    std::string usage = Usage(def);
    // Pads the usage to 31 columns so that the descriptions line up: "/msg NAME TEXT" has 14
    // characters and gets 17 blanks. A longer usage is kept whole, and its description starts
    // further right.
    if (usage.size() < 31) usage.resize(31, ' ');
    out += "  " + usage + " " + std::string(def.help) + "\n";
  }
  return out;
}

// The same lines as GroupedCommandHelp but without headings; ShowHelp prints this one when there
// is no terminal.
std::string CommandHelp() {
  std::string out;
  for (const auto& def : kCommands) {
    std::string usage = Usage(def);
    if (usage.size() < 31) usage.resize(31, ' ');
    out += "  " + usage + " " + std::string(def.help) + "\n";
  }
  return out;
}

}  // namespace tolvane::app
