/* The C interface, compiled as C: two engines on the loopback server sign
 * on, exchange instant messages (bytes 0x00 and 0xFF included, in the Bytes
 * text mode; UTF-8 texts beyond ASCII in the UTF-8 mode, with their
 * incoming_message) and a chat message; the text helpers; a frame is
 * rewritten from inside incoming_packet; the
 * diagnostics hook reports a frame it broke; failed calls return their
 * status and message; work posted from another thread runs on the loop;
 * the event table's layout and the codes keep the numbers hosts rely on. */
#define _POSIX_C_SOURCE 200809L

#include <tolvane/loopback_server.h>
#include <tolvane/tolvane.h>

#include "checks.h"

#include <pthread.h>
#include <stddef.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>


/* What one engine's callbacks have seen. make_engine registers its address as the user pointer, so
   it must outlive the engine. Flags and counters are plain ints because run_until waits for an int
   to reach a value, and counters are never reset, so each step waits for the next total. */
typedef struct {
  /* The screen name this engine signs on with; on_chat_update uses it to leave out the engine's
     own entry. */
  char name[16];
  int logged_in;
  int login_error;
  char im_from[64];
  /* Raw bytes without a terminator; im_len says how many count. */
  char im[512];
  size_t im_len;
  int ims;
  /* Doubles as the joined flag: main waits for it to reach 1, so a room id has to be positive. */
  int room_id;
  int others_entered;
  int chat_messages;
  char chat_from[64];
  char chat[256];
  size_t chat_len;
  int diagnostics;
  char diagnostic_source[32];
  int rewritten;
  int messages; /* incoming_message */
  char message_text[128];
  size_t message_text_len;
  char message_html[128];
  size_t message_html_len;
  int message_charset;
} State;

/* Longer input is cut to cap. With out_len the result is counted and not terminated; without it a
   NUL is added only if there is room. Callers that want a string therefore clear the buffer and
   pass one byte less: a 70-byte name into im_from copies 63 bytes and the cleared 64th ends it. */
static void copy_bytes(char* dst, size_t cap, size_t* out_len, const char* src, size_t len) {
  if (len > cap) len = cap;
  memcpy(dst, src, len);
  if (out_len != NULL) *out_len = len;
  else if (len < cap) dst[len] = '\0';
}

static void on_logged_in(void* user, const char* name, size_t len) {
  State* s = (State*)user;
  (void)name, (void)len;
  s->logged_in = 1;
}

/* Code 0 is stored as -1 so that it differs from "no error yet"; run_until waiting for 1 still
   doesn't accept it. */
static void on_login_error(void* user, int code) { ((State*)user)->login_error = code == 0 ? -1 : code; }

/* The sender's buffer is cleared first so a shorter name leaves no tail of the last one. The
   counter goes up last, once the rest is filled in. */
static void on_im(void* user, const char* from, size_t from_len, const char* text, size_t text_len) {
  State* s = (State*)user;
  memset(s->im_from, 0, sizeof s->im_from);
  copy_bytes(s->im_from, sizeof s->im_from - 1, NULL, from, from_len);
  copy_bytes(s->im, sizeof s->im, &s->im_len, text, text_len);
  ++s->ims;
}

/* Keeps the plain text and the HTML form of one message apart, so main can check that only the
   first loses its tags. */
static void on_message(void* user, const char* from, size_t from_len, const char* text, size_t text_len,
                       const char* html, size_t html_len, int charset, int auto_response, int typing_wanted,
                       int32_t timestamp) {
  State* s = (State*)user;
  (void)from, (void)from_len, (void)auto_response, (void)typing_wanted, (void)timestamp;
  copy_bytes(s->message_text, sizeof s->message_text, &s->message_text_len, text, text_len);
  copy_bytes(s->message_html, sizeof s->message_html, &s->message_html_len, html, html_len);
  s->message_charset = charset;
  ++s->messages;
}

static void on_chat_joined(void* user, const char* room, size_t room_len, int exchange, int id) {
  (void)room, (void)room_len, (void)exchange;
  ((State*)user)->room_id = id;
}

/* Counts entries of others only, never departures. The name comes with a length, so lengths are
   compared before bytes; a prefix such as "al" does not pass for "alice". */
static void on_chat_update(void* user, int room, const char* name, size_t name_len, int in_room) {
  State* s = (State*)user;
  (void)room;
  if (in_room && !(name_len == strlen(s->name) && memcmp(name, s->name, name_len) == 0)) ++s->others_entered;
}

static void on_chat_message(void* user, int room, const char* from, size_t from_len, const char* text,
                            size_t text_len) {
  State* s = (State*)user;
  (void)room;
  memset(s->chat_from, 0, sizeof s->chat_from);
  copy_bytes(s->chat_from, sizeof s->chat_from - 1, NULL, from, from_len);
  copy_bytes(s->chat, sizeof s->chat, &s->chat_len, text, text_len);
  ++s->chat_messages;
}

/* Finds needle in the frame. */
static const char* find(const char* hay, size_t hay_len, const char* needle) {
  /* Works on bytes, since frames hold NULs that would end a string search. Writing the bound as i
     + n <= hay_len avoids the unsigned wrap that hay_len - n would give on a frame shorter than
     the needle. */
  size_t n = strlen(needle), i;
  for (i = 0; i + n <= hay_len; ++i)
    if (memcmp(hay + i, needle, n) == 0) return hay + i;
  return NULL;
}

/* "REWRITE-ME" becomes "rewritten!" before the engine reads the frame;
 * a frame with "BREAK-ME" is cut after its SNAC header, which the engine
 * cannot take apart. */
static void on_packet(void* user, tolvane_packet* packet, int index, const char* data, size_t len) {
  State* s = (State*)user;
  const char* at = find(data, len, "REWRITE-ME");
  /* The index passed to the callback and the one read from the packet must agree. */
  CHECK(index == tolvane_packet_index(packet));
  if (at != NULL) {
    /* The frame is read-only here, so the change is made in a copy and handed back through the
       packet. */
    char* copy = (char*)malloc(len);
    size_t got_len = 0;
    const char* got;
    REQUIRE(copy != NULL);
    memcpy(copy, data, len);
    /* Both texts are ten bytes long, so every length recorded inside the frame stays correct. */
    memcpy(copy + (at - data), "rewritten!", 10);
    CHECK(tolvane_packet_set_data(packet, copy, len) == TOLVANE_OK);
    /* Reads the frame back from the packet rather than from data, to show that the replacement
       took. */
    got = tolvane_packet_data(packet, &got_len);
    CHECK(got_len == len && memcmp(got, copy, len) == 0);
    free(copy);
    ++s->rewritten;
  } else if (find(data, len, "BREAK-ME") != NULL) {
    /* Leaves 20 bytes, the SNAC header included, so the engine finds a header whose body ends too
       early. */
    CHECK(tolvane_packet_set_data(packet, data, 6 + 10 + 4) == TOLVANE_OK);
  }
}

/* source names the stage that failed; main expects "frame" there for the frame that on_packet cut. */
static void on_diagnostic(void* user, int index, const char* source, size_t source_len, const char* reason,
                          size_t reason_len) {
  State* s = (State*)user;
  (void)index, (void)reason, (void)reason_len;
  memset(s->diagnostic_source, 0, sizeof s->diagnostic_source);
  copy_bytes(s->diagnostic_source, sizeof s->diagnostic_source - 1, NULL, source, source_len);
  ++s->diagnostics;
}

static tolvane_engine* make_engine(tolvane_loop* loop, State* state) {
  tolvane_engine* e = NULL;
  tolvane_events table;
  /* Events without a handler must be null, not stack garbage; the table's size is passed along
     with it below. */
  memset(&table, 0, sizeof table);
  table.logged_in = on_logged_in;
  table.login_error = on_login_error;
  table.incoming_im = on_im;
  table.chat_joined = on_chat_joined;
  table.chat_update = on_chat_update;
  table.incoming_chat_message = on_chat_message;
  table.incoming_packet = on_packet;
  table.incoming_message = on_message;
  REQUIRE(tolvane_engine_new(loop, &e) == TOLVANE_OK && e != NULL);
  REQUIRE(tolvane_set_events(e, &table, sizeof table, state) == TOLVANE_OK);
  REQUIRE(tolvane_set_diagnostics(e, on_diagnostic, state) == TOLVANE_OK);
  return e;
}

/* Runs the loop until *flag reaches want, for at most ten seconds. */
static int run_until(tolvane_loop* loop, const int* flag, int want) {
  int i;
  /* The flag is looked at before each slice, so a value reached during an earlier wait returns at
     once without running the loop. The test is "at least", so an overshooting counter also passes. */
  for (i = 0; i < 200 && *flag < want; ++i) REQUIRE(tolvane_loop_run_for(loop, 50) == TOLVANE_OK);
  return *flag >= want;
}

/* The status is computed while the arguments are evaluated, so the failing call is the last one
   before the error is read; another library call in between could replace the message. It also
   demands that the reported length equals strlen, and it frees the message itself. */
static int expect_failure(int status, int want, const char* message_part) {
  size_t len = 0;
  char* message = tolvane_last_error(&len);
  int ok = status == want && message != NULL && strlen(message) == len && strstr(message, message_part) != NULL;
  if (!ok) fprintf(stderr, "status %s, message \"%s\"\n", tolvane_status_name(status), message ? message : "(null)");
  tolvane_free(message);
  return ok;
}

static void error_paths(tolvane_engine* e) {
  char long_name[300];
  char* text = NULL;
  /* A starting value no call should produce: finding 0 later proves that len was written. */
  size_t len = 99;
  int value = 0;
  memset(long_name, 'x', sizeof long_name);
  /* 300 bytes of name against a limit of 255. The engine is not signed on yet, so this also shows
     that the argument is checked without a connection. */
  CHECK(expect_failure(tolvane_send_icbm_message(e, long_name, sizeof long_name, "hi", 2),
                       TOLVANE_E_OUT_OF_RANGE, "255"));
  CHECK(expect_failure(tolvane_send_icbm_message(NULL, "bob", 3, "hi", 2), TOLVANE_E_INVALID_ARGUMENT, "null"));
  CHECK(expect_failure(tolvane_set_profile(e, NULL, 5), TOLVANE_E_INVALID_ARGUMENT, "null"));
  CHECK(expect_failure(tolvane_get_ghost(e, NULL), TOLVANE_E_INVALID_ARGUMENT, "null"));
  CHECK(expect_failure(tolvane_get_setting(e, 42, &text, &len), TOLVANE_E_INVALID_ARGUMENT,
                       "unknown setting"));
  /* A failed getter must leave the output pointer alone. */
  CHECK(text == NULL);
  /* After a call that worked the message is empty. */
  CHECK(tolvane_get_width(e, &value) == TOLVANE_OK && value == 32);
  /* Success still yields an allocated empty string, not null, so it has to be freed as well. */
  text = tolvane_last_error(&len);
  CHECK(text != NULL && len == 0 && text[0] == '\0');
  tolvane_free(text);
  {
    /* Each status has its name; 3 is reserved and named like any unknown one. */
    static const struct {
      int status;
      const char* name;
    } names[] = {{TOLVANE_OK, "TOLVANE_OK"},
                 {TOLVANE_E_INVALID_ARGUMENT, "TOLVANE_E_INVALID_ARGUMENT"},
                 {TOLVANE_E_OUT_OF_RANGE, "TOLVANE_E_OUT_OF_RANGE"},
                 {3, "unknown status"},
                 {TOLVANE_E_LOGIC, "TOLVANE_E_LOGIC"},
                 {TOLVANE_E_RUNTIME, "TOLVANE_E_RUNTIME"},
                 {TOLVANE_E_NO_MEMORY, "TOLVANE_E_NO_MEMORY"},
                 {TOLVANE_E_UNKNOWN, "TOLVANE_E_UNKNOWN"},
                 {8, "unknown status"}};
    size_t i;
    for (i = 0; i < sizeof names / sizeof names[0]; ++i) {
      /* Rows stand in code order, so the index check fixes the numbers while the next line fixes
         the names. */
      CHECK(names[i].status == (int)i);
      CHECK(strcmp(tolvane_status_name(names[i].status), names[i].name) == 0);
    }
  }
}

/* What hosts built against an earlier tolvane.h rely on: the numbers of the
 * statuses and of the setting and limit codes, and the place of every entry
 * of tolvane_events (new events only ever come after these). */
#define CHECK_SLOT(field, position) \
  CHECK(offsetof(tolvane_events, field) == (position) * sizeof(void (*)(void)))
static void abi_unchanged(void) {
  /* A slot is a byte offset counted in function pointers: with 8-byte pointers, position 42 means
     offset 336. Moving or inserting an entry shifts all those after it and fails here. */
  CHECK_SLOT(logged_in, 0);
  CHECK_SLOT(logged_off, 1);
  CHECK_SLOT(incoming_im, 2);
  CHECK_SLOT(error, 3);
  CHECK_SLOT(login_error, 4);
  CHECK_SLOT(chat_joined, 5);
  CHECK_SLOT(chat_update, 6);
  CHECK_SLOT(chat_left, 7);
  CHECK_SLOT(connection_established, 8);
  CHECK_SLOT(connection_closed, 9);
  CHECK_SLOT(admin_result, 10);
  CHECK_SLOT(incoming_packet, 11);
  CHECK_SLOT(incoming_user_names_on_email, 12);
  CHECK_SLOT(incoming_warning, 13);
  CHECK_SLOT(incoming_profile, 14);
  CHECK_SLOT(incoming_capabilities, 15);
  CHECK_SLOT(incoming_buddy_list, 16);
  CHECK_SLOT(buddy_update, 17);
  CHECK_SLOT(rate_limit_change, 18);
  CHECK_SLOT(incoming_chat_message, 19);
  CHECK_SLOT(incoming_buddy_icon, 20);
  CHECK_SLOT(incoming_directory_info, 21);
  CHECK_SLOT(incoming_rendevous_request, 22);
  CHECK_SLOT(incoming_no_icon, 23);
  CHECK_SLOT(incoming_account_info, 24);
  CHECK_SLOT(incoming_users_found, 25);
  CHECK_SLOT(incoming_no_users_found, 26);
  CHECK_SLOT(incoming_dc_request, 27);
  CHECK_SLOT(dc_established, 28);
  CHECK_SLOT(dc_rejected, 29);
  CHECK_SLOT(incoming_dc_file, 30);
  CHECK_SLOT(incoming_dc_message, 31);
  CHECK_SLOT(incoming_file_transfer, 32);
  CHECK_SLOT(incoming_transfer_complete, 33);
  CHECK_SLOT(incoming_file_directory_blocked, 34);
  CHECK_SLOT(incoming_file_transfer_progress, 35);
  CHECK_SLOT(file_transfer_complete, 36);
  CHECK_SLOT(file_transfer_rejected, 37);
  CHECK_SLOT(file_transfer_progress, 38);
  CHECK_SLOT(file_transfer_connection_established, 39);
  CHECK_SLOT(data_dropped, 40);
  CHECK_SLOT(list_change_result, 41);
  CHECK_SLOT(incoming_message, 42);
  /* 43 entries, 0 to 42, are the minimum; "at least" leaves room for events appended at the end. */
  CHECK(sizeof(tolvane_events) >= 43 * sizeof(void (*)(void)));
  CHECK(TOLVANE_OK == 0 && TOLVANE_E_INVALID_ARGUMENT == 1 && TOLVANE_E_OUT_OF_RANGE == 2);
  /* The jump from 2 to 4 is deliberate: 3 stays reserved. */
  CHECK(TOLVANE_E_LOGIC == 4 && TOLVANE_E_RUNTIME == 5 && TOLVANE_E_NO_MEMORY == 6 && TOLVANE_E_UNKNOWN == 7);
  CHECK(TOLVANE_SETTING_SERVICE_WEB_HOST == 0 && TOLVANE_SETTING_ICON_WEB_HOST == 1);
  CHECK(TOLVANE_SETTING_TALK_ADDRESS == 2 && TOLVANE_SETTING_ROASTING_TABLE == 3);
  CHECK(TOLVANE_SETTING_DEFAULT_PROFILE == 4);
  CHECK(TOLVANE_LIMIT_ICON_REPLY == 0 && TOLVANE_LIMIT_DIRECT_IM_PAYLOAD == 1);
  CHECK(TOLVANE_LIMIT_TEXT_ENCODING == 20);
  CHECK(TOLVANE_TEXT_ENCODING_UTF8 == 0 && TOLVANE_TEXT_ENCODING_BYTES == 1);
  CHECK(TOLVANE_SETTING_TLS_CA_FILE == 10 && TOLVANE_SETTING_TLS_SERVER_NAME == 11 && TOLVANE_SETTING_PROXY == 12);
  CHECK(TOLVANE_LIMIT_TLS == 30);
}
#undef CHECK_SLOT

/* The text helpers: byte strings in and out, no engine needed. */
static void text_helpers(void) {
  /* Lengths are written out because inputs and outputs may hold NULs. In the first row the named
     &eacute; stays as text while &amp; and the numeric references are decoded, and the break
     becomes a newline; in the third, CR LF turns into a single <br>. */
  static const struct {
    int plain; /* 1: tolvane_plain_text, 0: tolvane_html_from_text */
    const char* in;
    size_t in_len;
    const char* out;
    size_t out_len;
  } cases[] = {
      {1, "<b>caf&eacute;</b> &amp; <i>t&#233;</i><br>&#x1F600;", 52, "caf&eacute; & t\xC3\xA9\n\xF0\x9F\x98\x80", 22},
      {1, "a\0b</p>", 7, "a\0b\n", 4},
      {0, "<a href=\"x\">'\xC3\xA9'\r\nb", 19, "&lt;a href=&quot;x&quot;&gt;&#39;\xC3\xA9&#39;<br>b", 45},
      {0, "", 0, "", 0},
  };
  size_t i;
  for (i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char* out = NULL;
    size_t len = 99;
    const int status = cases[i].plain ? tolvane_plain_text(cases[i].in, cases[i].in_len, &out, &len)
                                      : tolvane_html_from_text(cases[i].in, cases[i].in_len, &out, &len);
    /* Null and length are tested before memcmp, so a failed helper is reported instead of crashing
       the test. */
    const int same = out != NULL && len == cases[i].out_len && memcmp(out, cases[i].out, len) == 0;
    CHECK(status == TOLVANE_OK);
    /* Results carry a NUL after the counted bytes, which len leaves out. */
    CHECK(same && out[len] == '\0');
    if (!same) fprintf(stderr, "text helper case %u gave \"%s\"\n", (unsigned)i, out ? out : "(null)");
    tolvane_free(out);
  }
  {
    char* out = NULL;
    /* The length output is optional; the text output is not, as the last check shows. */
    CHECK(tolvane_plain_text("x", 1, &out, NULL) == TOLVANE_OK && out != NULL && strcmp(out, "x") == 0);
    tolvane_free(out);
  }
  CHECK(expect_failure(tolvane_plain_text(NULL, 3, NULL, NULL), TOLVANE_E_INVALID_ARGUMENT, "null"));
  CHECK(expect_failure(tolvane_html_from_text("x", 1, NULL, NULL), TOLVANE_E_INVALID_ARGUMENT, "null"));
}

/* The secure transport's settings reach the engine: a proxy that is no URL
 * fails the login with a message that keeps its password to itself, and
 * with tls on the plain loopback server is refused (a plain server on a
 * TLS port) with LoginError 1003. */
static void secure_settings(tolvane_loop* loop, tolvane_server* server) {
  State s;
  tolvane_engine* e;
  char* out = NULL;
  size_t len = 0;
  /* Neither 0 nor 1, so reading 0 proves the getter wrote the default. */
  uint64_t tls = 7;
  memset(&s, 0, sizeof s);
  e = make_engine(loop, &s);
  CHECK(tolvane_get_limit(e, TOLVANE_LIMIT_TLS, &tls) == TOLVANE_OK && tls == 0);
  /* The switch is stored as a limit but takes only 0 or 1. */
  CHECK(expect_failure(tolvane_set_limit(e, TOLVANE_LIMIT_TLS, 2), TOLVANE_E_OUT_OF_RANGE, "tls"));
  CHECK(tolvane_set_limit(e, TOLVANE_LIMIT_TLS, 1) == TOLVANE_OK);
  CHECK(tolvane_get_limit(e, TOLVANE_LIMIT_TLS, &tls) == TOLVANE_OK && tls == 1);
  /* A path that does not exist is accepted when set; it is replaced further down before the login
     that gets as far as connecting. */
  CHECK(tolvane_set_setting(e, TOLVANE_SETTING_TLS_CA_FILE, "/nonexistent/ca.pem", 19) == TOLVANE_OK);
  CHECK(tolvane_set_setting(e, TOLVANE_SETTING_TLS_SERVER_NAME, "localhost", 9) == TOLVANE_OK);
  CHECK(tolvane_get_setting(e, TOLVANE_SETTING_TLS_SERVER_NAME, &out, &len) == TOLVANE_OK);
  CHECK(len == 9 && memcmp(out, "localhost", 9) == 0);
  tolvane_free(out);
  /* Has a user and a password but no host. Setting it succeeds; only the login looks at the URL
     and refuses it. */
  CHECK(tolvane_set_setting(e, TOLVANE_SETTING_PROXY, "socks5://eve:s3cretpw@", 22) == TOLVANE_OK);
  CHECK(expect_failure(tolvane_login(e, "alice", 5, "secret1", 7, "127.0.0.1", 9, tolvane_server_port(server)),
                       TOLVANE_E_INVALID_ARGUMENT, "proxy URL"));
  {
    /* Nothing of the URL's password in that message. */
    CHECK(tolvane_login(e, "alice", 5, "secret1", 7, "127.0.0.1", 9, tolvane_server_port(server)) != TOLVANE_OK);
    /* The login was repeated just above because expect_failure had already read and freed the
       first message. Searching for a part of the password also catches a shortened leak. */
    out = tolvane_last_error(&len);
    CHECK(out != NULL && strstr(out, "s3cret") == NULL);
    tolvane_free(out);
  }
  CHECK(tolvane_set_setting(e, TOLVANE_SETTING_PROXY, "", 0) == TOLVANE_OK);
  CHECK(tolvane_set_setting(e, TOLVANE_SETTING_TLS_CA_FILE, "", 0) == TOLVANE_OK); /* the system's store */
  /* OK only means the login has started; the refusal arrives later through login_error while the
     loop runs. */
  CHECK(tolvane_login(e, "alice", 5, "secret1", 7, "127.0.0.1", 9, tolvane_server_port(server)) == TOLVANE_OK);
  CHECK(run_until(loop, &s.login_error, 1) && s.login_error == 1003 && s.logged_in == 0);
  /* The engine still points at s, so it has to go before this function returns. */
  tolvane_engine_free(e);
}

/* Runs on the engine whose login is meant to fail, so the settings changed here don't touch the
   engines that exchange messages. */
static void settings_and_properties(tolvane_engine* e) {
  /* NUL and high bytes show that the cookie is carried by length and not treated as text. */
  static const char table[4] = {'\0', '\xFF', '\x01', '\x80'};
  char* out = NULL;
  size_t len = 0;
  int value = -1;
  /* The value is four bytes with a NUL in second place; a getter built on strlen would report 1. */
  CHECK(tolvane_set_setting(e, TOLVANE_SETTING_DEFAULT_PROFILE, "p\0\xFFq", 4) == TOLVANE_OK);
  CHECK(tolvane_get_setting(e, TOLVANE_SETTING_DEFAULT_PROFILE, &out, &len) == TOLVANE_OK);
  CHECK(len == 4 && memcmp(out, "p\0\xFFq", 4) == 0 && out[4] == '\0');
  tolvane_free(out);
  {
    uint64_t limit = 0;
    /* The default is 8 MiB, 8388608 bytes. */
    CHECK(tolvane_get_limit(e, TOLVANE_LIMIT_DIRECT_IM_PAYLOAD, &limit) == TOLVANE_OK && limit == 8u * 1024 * 1024);
    CHECK(tolvane_set_limit(e, TOLVANE_LIMIT_ICON_REPLY, 4096) == TOLVANE_OK);
    CHECK(tolvane_get_limit(e, TOLVANE_LIMIT_ICON_REPLY, &limit) == TOLVANE_OK && limit == 4096);
    CHECK(expect_failure(tolvane_get_limit(e, 9, &limit), TOLVANE_E_INVALID_ARGUMENT, "unknown limit"));
    /* The text mode: UTF-8 by default; 2 is no mode. */
    CHECK(tolvane_get_limit(e, TOLVANE_LIMIT_TEXT_ENCODING, &limit) == TOLVANE_OK &&
          limit == TOLVANE_TEXT_ENCODING_UTF8);
    CHECK(expect_failure(tolvane_set_limit(e, TOLVANE_LIMIT_TEXT_ENCODING, 2), TOLVANE_E_OUT_OF_RANGE,
                         "textEncoding"));
    CHECK(tolvane_set_limit(e, TOLVANE_LIMIT_TEXT_ENCODING, TOLVANE_TEXT_ENCODING_BYTES) == TOLVANE_OK);
    CHECK(tolvane_get_limit(e, TOLVANE_LIMIT_TEXT_ENCODING, &limit) == TOLVANE_OK &&
          limit == TOLVANE_TEXT_ENCODING_BYTES);
  }
  CHECK(tolvane_main_local_address(e, &out, &len) == TOLVANE_OK && len == 0); /* not signed on */
  tolvane_free(out);
  CHECK(tolvane_set_last_message_cookie(e, table, sizeof table) == TOLVANE_OK);
  CHECK(tolvane_get_last_message_cookie(e, &out, &len) == TOLVANE_OK);
  CHECK(len == 4 && memcmp(out, table, 4) == 0);
  tolvane_free(out);
  /* Set and then put back, reading the value each time, so both directions are covered. */
  CHECK(tolvane_set_ghost(e, 1) == TOLVANE_OK && tolvane_get_ghost(e, &value) == TOLVANE_OK && value == 1);
  CHECK(tolvane_set_ghost(e, 0) == TOLVANE_OK && tolvane_get_ghost(e, &value) == TOLVANE_OK && value == 0);
  CHECK(tolvane_get_logged_in(e, &value) == TOLVANE_OK && value == 0);
}

/* Carries the work from main through the posting thread to the loop. It needs no lock: main fills
   it before creating the thread, joins that thread before running the loop, and reads the results
   after the task's message has arrived. */
typedef struct {
  tolvane_loop* loop;
  tolvane_engine* engine;
  int ran_on_loop;
  int status;
} Handoff;

/* Records whether the library agrees that this is the loop's thread, then sends from there. */
static void send_from_loop(void* user) {
  Handoff* h = (Handoff*)user;
  h->ran_on_loop = tolvane_loop_in_thread(h->loop);
  h->status = tolvane_send_icbm_message(h->engine, "bob", 3, "posted", 6);
}

/* Touches only the loop, never the engine: the send itself is left to the posted task. */
static void* post_from_thread(void* user) {
  Handoff* h = (Handoff*)user;
  CHECK(tolvane_loop_in_thread(h->loop) == 0);
  CHECK(tolvane_loop_post(h->loop, send_from_loop, h) == TOLVANE_OK);
  return NULL;
}

static void stop_loop(void* user) { CHECK(tolvane_loop_stop((tolvane_loop*)user) == TOLVANE_OK); }

int main(void) {
  /* Puts NUL and 0xFF among the first bytes, followed by every byte value in order: 8 + 256 = 264
     bytes, well inside the 512 of State.im. */
  static const char all_bytes_head[] = {'a', '\0', 'b', '\xFF', '\0', '\x01', '\x7F', '\x80'};
  tolvane_server* server = NULL;
  tolvane_loop* loop;
  tolvane_engine *alice, *bob, *mallory;
  State a, b, m;
  char text[256 + sizeof all_bytes_head];
  pthread_t thread;
  Handoff handoff;
  int i;
  memset(&a, 0, sizeof a);
  memset(&b, 0, sizeof b);
  memset(&m, 0, sizeof m);
  strcpy(a.name, "alice");
  strcpy(b.name, "bob");
  /* This engine signs on as alice with a wrong password, hence the same name as the first one. */
  strcpy(m.name, "alice");

  REQUIRE(tolvane_server_start(NULL, 0, &server) == TOLVANE_OK && server != NULL);
  /* Logins below take the port from the server instead of assuming a number. */
  REQUIRE(tolvane_server_port(server) != 0);
  REQUIRE(tolvane_server_add_account(server, "alice", 5, "secret1", 7) == TOLVANE_OK);
  REQUIRE(tolvane_server_add_account(server, "bob", 3, "secret2", 7) == TOLVANE_OK);
  REQUIRE((loop = tolvane_loop_new()) != NULL);
  alice = make_engine(loop, &a);
  bob = make_engine(loop, &b);
  mallory = make_engine(loop, &m);
  /* The checks that need no connection come first, while the engines still have their defaults:
     error_paths expects the default width, for instance. */
  error_paths(alice);
  abi_unchanged();
  text_helpers();
  settings_and_properties(mallory);
  secure_settings(loop, server);
  /* A roasting table of length 0 is refused, while the proxy and CA file settings accept that
     length. */
  CHECK(tolvane_set_setting(bob, TOLVANE_SETTING_ROASTING_TABLE, "", 0) == TOLVANE_E_INVALID_ARGUMENT);

  /* Only bob has MD5 login switched on explicitly; alice keeps the engine's default. */
  CHECK(tolvane_set_md5_login(bob, 1) == TOLVANE_OK);
  /* All three logins share one loop, so waiting for alice also moves the others forward and their
     flags may be up already when their turn comes. */
  REQUIRE(tolvane_login(alice, "alice", 5, "secret1", 7, "127.0.0.1", 9, tolvane_server_port(server)) == TOLVANE_OK);
  REQUIRE(tolvane_login(bob, "bob", 3, "secret2", 7, "127.0.0.1", 9, tolvane_server_port(server)) == TOLVANE_OK);
  REQUIRE(tolvane_login(mallory, "alice", 5, "wrong", 5, "127.0.0.1", 9, tolvane_server_port(server)) == TOLVANE_OK);
  REQUIRE(run_until(loop, &a.logged_in, 1));
  REQUIRE(run_until(loop, &b.logged_in, 1));
  CHECK(run_until(loop, &m.login_error, 1) && m.logged_in == 0);
  /* The server counts bob online once it has read his last set-up frame. */
  for (i = 0; i < 200 && !tolvane_server_is_online(server, "bob", 3); ++i) tolvane_loop_run_for(loop, 10);
  CHECK(tolvane_server_is_online(server, "bob", 3) == 1);
  CHECK(tolvane_server_is_online(server, "nobody", 6) == 0);

  /* Every byte value, 0x00 and 0xFF included, both ways: the Bytes mode. */
  CHECK(tolvane_set_limit(alice, TOLVANE_LIMIT_TEXT_ENCODING, TOLVANE_TEXT_ENCODING_BYTES) == TOLVANE_OK);
  /* The mode belongs to each engine, so the receiver needs it as well as the sender. */
  CHECK(tolvane_set_limit(bob, TOLVANE_LIMIT_TEXT_ENCODING, TOLVANE_TEXT_ENCODING_BYTES) == TOLVANE_OK);
  memcpy(text, all_bytes_head, sizeof all_bytes_head);
  for (i = 0; i < 256; ++i) text[sizeof all_bytes_head + i] = (char)i;
  CHECK(tolvane_send_icbm_message(alice, "bob", 3, text, sizeof text) == TOLVANE_OK);
  CHECK(run_until(loop, &b.ims, 1));
  CHECK(strcmp(b.im_from, "alice") == 0);
  CHECK(b.im_len == sizeof text && memcmp(b.im, text, sizeof text) == 0);
  CHECK(tolvane_send_icbm_message(bob, "alice", 5, "\xFF\0back\0\xFF", 8) == TOLVANE_OK);
  CHECK(run_until(loop, &a.ims, 1));
  /* Eight bytes that begin and end with 0xFF and hold two NULs: nothing may be trimmed or cut at a
     NUL. */
  CHECK(a.im_len == 8 && memcmp(a.im, "\xFF\0back\0\xFF", 8) == 0);

  /* The frame as incoming_packet leaves it is the one the engine reads. */
  CHECK(tolvane_send_icbm_message(alice, "bob", 3, "REWRITE-ME", 10) == TOLVANE_OK);
  /* Totals keep running: this is bob's second message since the start. */
  CHECK(run_until(loop, &b.ims, 2));
  CHECK(b.rewritten == 1 && b.im_len == 10 && memcmp(b.im, "rewritten!", 10) == 0);

  /* A frame the engine cannot take apart reaches the diagnostics hook. */
  CHECK(tolvane_send_icbm_message(alice, "bob", 3, "BREAK-ME", 8) == TOLVANE_OK);
  CHECK(run_until(loop, &b.diagnostics, 1));
  CHECK(strcmp(b.diagnostic_source, "frame") == 0);
  /* The broken message is reported but not delivered, so the count stays at 2. The connection
     survives, as the next message shows. */
  CHECK(b.ims == 2);

  /* Work handed over from another thread runs on the loop's thread. */
  memset(&handoff, 0, sizeof handoff);
  handoff.loop = loop;
  handoff.engine = alice;
  /* -1 is no library status, so TOLVANE_OK later proves the task ran. */
  handoff.status = -1;
  REQUIRE(pthread_create(&thread, NULL, post_from_thread, &handoff) == 0);
  /* Joined before the loop runs again, so the task is already queued and the handoff has a single
     user at a time. */
  pthread_join(thread, NULL);
  CHECK(run_until(loop, &b.ims, 3));
  CHECK(handoff.ran_on_loop == 1 && handoff.status == TOLVANE_OK);
  CHECK(b.im_len == 6 && memcmp(b.im, "posted", 6) == 0);

  /* The UTF-8 mode: a text beyond Latin-1 arrives as it was written (it
   * went as UCS-2BE), incoming_message after incoming_im; a text that is
   * not UTF-8 is refused and nothing goes out. */
  CHECK(tolvane_set_limit(alice, TOLVANE_LIMIT_TEXT_ENCODING, TOLVANE_TEXT_ENCODING_UTF8) == TOLVANE_OK);
  CHECK(tolvane_set_limit(bob, TOLVANE_LIMIT_TEXT_ENCODING, TOLVANE_TEXT_ENCODING_UTF8) == TOLVANE_OK);
  /* A lone E9 is the Latin-1 form of the letter; in UTF-8 it opens a longer sequence that never
     comes. The send fails at once, so there is nothing to wait for. */
  CHECK(expect_failure(tolvane_send_icbm_message(alice, "bob", 3, "caf\xE9", 4), TOLVANE_E_INVALID_ARGUMENT,
                       "invalid UTF-8"));
  {
    static const char utf8[] = "<b>h\xC3\xA9llo</b> \xE2\x9C\x93 \xF0\x9F\x98\x80";
    static const char plain[] = "h\xC3\xA9llo \xE2\x9C\x93 \xF0\x9F\x98\x80";
    /* Earlier messages raised this counter too, so the wait is for one more than now. */
    const int before = b.messages;
    CHECK(tolvane_send_icbm_message(alice, "bob", 3, utf8, sizeof utf8 - 1) == TOLVANE_OK);
    CHECK(run_until(loop, &b.ims, 4));
    /* incoming_im hands over the markup as sent, while incoming_message gives a text without the
       tags beside the same HTML. */
    CHECK(b.im_len == sizeof utf8 - 1 && memcmp(b.im, utf8, sizeof utf8 - 1) == 0);
    CHECK(run_until(loop, &b.messages, before + 1));
    CHECK(b.message_charset == 2);
    CHECK(b.message_text_len == sizeof plain - 1 && memcmp(b.message_text, plain, sizeof plain - 1) == 0);
    CHECK(b.message_html_len == sizeof utf8 - 1 && memcmp(b.message_html, utf8, sizeof utf8 - 1) == 0);
  }
  /* Back to raw bytes, because the chat line below holds an 0xFF that is not valid UTF-8. */
  CHECK(tolvane_set_limit(alice, TOLVANE_LIMIT_TEXT_ENCODING, TOLVANE_TEXT_ENCODING_BYTES) == TOLVANE_OK);
  CHECK(tolvane_set_limit(bob, TOLVANE_LIMIT_TEXT_ENCODING, TOLVANE_TEXT_ENCODING_BYTES) == TOLVANE_OK);

  /* A chat room: both join, alice speaks, bob hears. */
  CHECK(tolvane_join_chat(alice, "c room", 6, 4) == TOLVANE_OK);
  CHECK(tolvane_join_chat(bob, "c room", 6, 4) == TOLVANE_OK);
  REQUIRE(run_until(loop, &a.room_id, 1));
  REQUIRE(run_until(loop, &b.room_id, 1));
  /* The server has bob in the room once alice is told he entered. */
  REQUIRE(run_until(loop, &a.others_entered, 1));
  {
    int id = -1;
    /* Looking the room up by name must give the same id that chat_joined reported. */
    CHECK(tolvane_get_chat_id(alice, "c room", 6, &id) == TOLVANE_OK && id == a.room_id);
  }
  /* The length of 11 counts ten characters and the literal's closing NUL, so that last NUL has to
     arrive too. */
  CHECK(tolvane_send_chat_message(alice, a.room_id, "hi \0\xFF room", 11) == TOLVANE_OK);
  CHECK(run_until(loop, &b.chat_messages, 1));
  CHECK(strcmp(b.chat_from, "alice") == 0);
  CHECK(b.chat_len == 11 && memcmp(b.chat, "hi \0\xFF room", 11) == 0);

  /* tolvane_loop_run returns once stopped, also from a posted task. */
  CHECK(tolvane_loop_post(loop, stop_loop, loop) == TOLVANE_OK);
  /* This call has no time limit, so only the posted stop_loop brings it back. The later run_for
     shows that a stopped loop can be run again. */
  CHECK(tolvane_loop_run(loop) == TOLVANE_OK);

  CHECK(tolvane_log_off(alice) == TOLVANE_OK);
  /* Engines go first, then the loop gets a short run for work they left queued, and only then is
     it freed. The server is stopped last. */
  tolvane_engine_free(alice);
  tolvane_engine_free(bob);
  tolvane_engine_free(mallory);
  CHECK(tolvane_loop_run_for(loop, 10) == TOLVANE_OK);
  tolvane_loop_free(loop);
  tolvane_server_stop(server);
  if (failures == 0) printf("capi_test: all checks passed\n");
  /* The exit status is what tells the test runner about failed checks, since most of them let the
     program carry on. */
  return failures == 0 ? 0 : 1;
}
