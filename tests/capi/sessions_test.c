/* Sessions through the C interface, compiled as C, with real sockets: a
 * sign-on to a closed port and to a name that does not resolve each raise
 * login_error with its connect-failure number and an error naming
 * host:port; with the reconnect setting on, the loopback server stopped and
 * started again on the same port brings reconnecting, logged_in and
 * reconnected; the session settings keep their codes. */
#define _POSIX_C_SOURCE 200809L

#include <tolvane/loopback_server.h>
#include <tolvane/tolvane.h>

#include "checks.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>


typedef struct {
  int logged_in;
  int login_error;
  int errors;
  char error[512];
  int reconnecting;
  int last_attempt;
  int last_delay;
  int reconnected;
  int logged_off;
} State;

static void on_logged_in(void* user, const char* name, size_t len) {
  (void)name;
  (void)len;
  ++((State*)user)->logged_in;
}
static void on_logged_off(void* user, const char* name, size_t len) {
  (void)name;
  (void)len;
  ++((State*)user)->logged_off;
}
static void on_login_error(void* user, int code) { ((State*)user)->login_error = code; }
static void on_error(void* user, const char* text, size_t len) {
  State* s = (State*)user;
  if (len >= sizeof s->error) len = sizeof s->error - 1;
  memcpy(s->error, text, len);
  s->error[len] = '\0';
  ++s->errors;
}
static void on_reconnecting(void* user, int attempt, int delay_ms, const char* reason, size_t len) {
  State* s = (State*)user;
  (void)reason;
  (void)len;
  ++s->reconnecting;
  s->last_attempt = attempt;
  s->last_delay = delay_ms;
}
static void on_reconnected(void* user, int attempt) {
  State* s = (State*)user;
  s->reconnected = attempt;
}

static tolvane_engine* make_engine(tolvane_loop* loop, State* state) {
  tolvane_engine* e = NULL;
  tolvane_events table;
  memset(&table, 0, sizeof table);
  memset(state, 0, sizeof *state);
  table.logged_in = on_logged_in;
  table.logged_off = on_logged_off;
  table.login_error = on_login_error;
  table.error = on_error;
  table.reconnecting = on_reconnecting;
  table.reconnected = on_reconnected;
  REQUIRE(tolvane_engine_new(loop, &e) == TOLVANE_OK && e != NULL);
  REQUIRE(tolvane_set_events(e, &table, sizeof table, state) == TOLVANE_OK);
  return e;
}

/* Runs the loop until *flag reaches want, for at most ten seconds. */
static int run_until(tolvane_loop* loop, const int* flag, int want) {
  int i;
  for (i = 0; i < 200 && *flag < want; ++i) REQUIRE(tolvane_loop_run_for(loop, 50) == TOLVANE_OK);
  return *flag >= want;
}

/* A port on 127.0.0.1 that nothing listens on: bound, then let go. */
static unsigned short closed_port(void) {
  struct sockaddr_in a;
  socklen_t len = sizeof a;
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  REQUIRE(fd >= 0);
  memset(&a, 0, sizeof a);
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  REQUIRE(bind(fd, (struct sockaddr*)&a, sizeof a) == 0);
  REQUIRE(getsockname(fd, (struct sockaddr*)&a, &len) == 0);
  close(fd);
  return ntohs(a.sin_port);
}

static void connect_failures(tolvane_loop* loop) {
  struct {
    const char* host;
    unsigned short port;
    int code;
  } cases[2];
  char where[128];
  size_t i;
  cases[0].host = "127.0.0.1";
  cases[0].port = closed_port();
  cases[0].code = 1000;
  cases[1].host = "no-such-host.invalid";
  cases[1].port = 5190;
  cases[1].code = 1001;
  for (i = 0; i < 2; ++i) {
    State s;
    tolvane_engine* e = make_engine(loop, &s);
    int logged_in = -1;
    REQUIRE(tolvane_login(e, "alice", 5, "secret1", 7, cases[i].host, strlen(cases[i].host), cases[i].port) ==
            TOLVANE_OK);
    CHECK(run_until(loop, &s.errors, 1));
    CHECK(s.login_error == cases[i].code);
    snprintf(where, sizeof where, "%s:%u", cases[i].host, (unsigned)cases[i].port);
    CHECK(strstr(s.error, where) != NULL);
    if (strstr(s.error, where) == NULL) fprintf(stderr, "error text: %s\n", s.error);
    CHECK(tolvane_get_logged_in(e, &logged_in) == TOLVANE_OK && logged_in == 0);
    CHECK(s.reconnecting == 0); /* never signed on: nothing to reconnect */
    tolvane_engine_free(e);
  }
}

static void settings_codes(tolvane_loop* loop) {
  State s;
  tolvane_engine* e = make_engine(loop, &s);
  uint64_t value = 99;
  int queued = -1;
  CHECK(TOLVANE_LIMIT_MAX_QUEUED_SNACS == 10 && TOLVANE_LIMIT_MULTI_CONNECTION == 11);
  CHECK(TOLVANE_LIMIT_RECONNECT == 12 && TOLVANE_LIMIT_PACING == 13);
  CHECK(tolvane_get_limit(e, TOLVANE_LIMIT_MAX_QUEUED_SNACS, &value) == TOLVANE_OK && value == 1000);
  CHECK(tolvane_get_limit(e, TOLVANE_LIMIT_MULTI_CONNECTION, &value) == TOLVANE_OK && value == 3);
  CHECK(tolvane_get_limit(e, TOLVANE_LIMIT_RECONNECT, &value) == TOLVANE_OK && value == 0);
  CHECK(tolvane_get_limit(e, TOLVANE_LIMIT_PACING, &value) == TOLVANE_OK && value == 1);
  CHECK(tolvane_set_limit(e, TOLVANE_LIMIT_MULTI_CONNECTION, 256) == TOLVANE_E_OUT_OF_RANGE);
  CHECK(tolvane_set_limit(e, TOLVANE_LIMIT_RECONNECT, 2) == TOLVANE_E_OUT_OF_RANGE);
  CHECK(tolvane_queued_snacs(e, 1, &queued) == TOLVANE_OK && queued == 0);
  tolvane_engine_free(e);
}

static void reconnection(tolvane_loop* loop) {
  tolvane_server* server = NULL;
  State s;
  tolvane_engine* e = make_engine(loop, &s);
  unsigned short port;
  REQUIRE(tolvane_server_start(NULL, 0, &server) == TOLVANE_OK);
  REQUIRE(tolvane_server_add_account(server, "alice", 5, "secret1", 7) == TOLVANE_OK);
  port = tolvane_server_port(server);
  REQUIRE(tolvane_set_limit(e, TOLVANE_LIMIT_RECONNECT, 1) == TOLVANE_OK);
  REQUIRE(tolvane_login(e, "alice", 5, "secret1", 7, "127.0.0.1", 9, port) == TOLVANE_OK);
  REQUIRE(run_until(loop, &s.logged_in, 1));

  tolvane_server_stop(server);
  CHECK(run_until(loop, &s.reconnecting, 1));
  CHECK(s.logged_off == 1 && s.last_attempt == 1 && s.last_delay >= 800 && s.last_delay <= 1200);
  REQUIRE(tolvane_server_start(NULL, port, &server) == TOLVANE_OK);
  REQUIRE(tolvane_server_port(server) == port);
  REQUIRE(tolvane_server_add_account(server, "alice", 5, "secret1", 7) == TOLVANE_OK);
  CHECK(run_until(loop, &s.logged_in, 2));
  CHECK(run_until(loop, &s.reconnected, 1));
  CHECK(s.reconnected == s.last_attempt);
  CHECK(tolvane_log_off(e) == TOLVANE_OK);
  tolvane_engine_free(e);
  tolvane_server_stop(server);
}

int main(void) {
  tolvane_loop* loop = tolvane_loop_new();
  REQUIRE(loop != NULL);
  settings_codes(loop);
  connect_failures(loop);
  reconnection(loop);
  CHECK(tolvane_loop_run_for(loop, 10) == TOLVANE_OK);
  tolvane_loop_free(loop);
  if (failures == 0) printf("sessions_test: all checks passed\n");
  return failures == 0 ? 0 : 1;
}
