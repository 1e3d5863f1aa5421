/* A host written in C on Tolvane's C interface.
 *
 *   c_host                      prints what the engine reports about itself
 *   c_host HOST PORT NAME       signs NAME on (password from TOLVANE_PASSWORD),
 *                               prints its events and answers every instant
 *                               message with the same text, until Ctrl-C
 */
#define _POSIX_C_SOURCE 200809L

#include <tolvane/tolvane.h>

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

/* The engine reports through a table of callbacks, and the user pointer registered with that table
   leads them back to the Host in main. There they find the engine to answer on and the done flag
   that ends the session. Everything happens while main runs the loop in short slices, between
   which it looks at done and at the flag set by the signal handler. With other than three
   arguments the program skips the session and only prints the engine's settings. */
typedef struct {
  tolvane_engine* engine;
  int done;
} Host;

/* volatile sig_atomic_t is a type that C lets a signal handler write, so the handler does nothing
   but set it and leaves the log-off to main. */
static volatile sig_atomic_t interrupted = 0;

static void on_signal(int sig) {
  (void)sig;
  interrupted = 1;
}

static void on_logged_in(void* user, const char* name, size_t len) {
  (void)user;
  printf("LoggedIn\t%.*s\n", (int)len, name);
}

/* Ends the wait loop in main; without an interrupt, the exit status is then 1. */
static void on_logged_off(void* user, const char* name, size_t len) {
  printf("LoggedOff\t%.*s\n", (int)len, name);
  ((Host*)user)->done = 1;
}

static void on_login_error(void* user, int code) {
  printf("LoginError\t%d\n", code);
  ((Host*)user)->done = 1;
}

/* Text may hold any byte; it is printed as it is and sent back unchanged. */
static void on_im(void* user, const char* from, size_t from_len, const char* text, size_t text_len) {
  Host* host = (Host*)user;
  printf("IncomingIM\t%.*s\t%.*s\n", (int)from_len, from, (int)text_len, text);
  /* The text goes back with its length, so a zero byte inside it does not cut the answer short. */
  if (tolvane_send_icbm_message(host->engine, from, from_len, text, text_len) != TOLVANE_OK) {
    char* message = tolvane_last_error(NULL);
    fprintf(stderr, "c_host: cannot answer: %s\n", message ? message : "?");
    /* The message came from the library, so it is released with the library's own function; the
       print above allows for a null one. */
    tolvane_free(message);
  }
}

static void on_diagnostic(void* user, int index, const char* source, size_t source_len, const char* reason,
                          size_t reason_len) {
  (void)user;
  fprintf(stderr, "c_host: dropped a %.*s on connection %d: %.*s\n", (int)source_len, source, index,
          (int)reason_len, reason);
}

int main(int argc, char** argv) {
  tolvane_loop* loop = tolvane_loop_new();
  /* Zeroing leaves each callback that is not assigned below as a null pointer. */
  tolvane_events table = {0};
  Host host = {NULL, 0};
  int width = 0, height = 0, status = 0;
  char* icon_host = NULL;
  size_t icon_host_len = 0;

  if (loop == NULL || tolvane_engine_new(loop, &host.engine) != TOLVANE_OK) {
    fprintf(stderr, "c_host: cannot create the engine\n");
    return 1;
  }
  table.logged_in = on_logged_in;
  table.logged_off = on_logged_off;
  table.login_error = on_login_error;
  table.incoming_im = on_im;
  /* host must outlive the engine's use of this pointer; it does, being a local of main, which
     frees the engine before returning. */
  tolvane_set_events(host.engine, &table, sizeof table, &host);
  /* The user pointer is NULL here, so on_diagnostic must not treat it as a Host. */
  tolvane_set_diagnostics(host.engine, on_diagnostic, NULL);

  tolvane_resize(host.engine, 640, 480);
  tolvane_get_width(host.engine, &width);
  tolvane_get_height(host.engine, &height);
  tolvane_get_setting(host.engine, TOLVANE_SETTING_ICON_WEB_HOST, &icon_host, &icon_host_len);
  printf("size\t%dx%d\nicon web host\t%.*s\n", width, height, (int)icon_host_len, icon_host);
  tolvane_free(icon_host);

  if (argc == 4) {
    const char* password = getenv("TOLVANE_PASSWORD");
    /* The login call takes counted strings, so the lengths are found by walking to each
       terminator. */
    size_t password_len = 0, host_len = 0, name_len = 0;
    if (password == NULL) {
      fprintf(stderr, "c_host: set TOLVANE_PASSWORD\n");
      return 2;
    }
    while (password[password_len]) ++password_len;
    while (argv[1][host_len]) ++host_len;
    while (argv[3][name_len]) ++name_len;
    if (tolvane_login(host.engine, argv[3], name_len, password, password_len, argv[1], host_len, atoi(argv[2])) !=
        TOLVANE_OK) {
      char* message = tolvane_last_error(NULL);
      fprintf(stderr, "c_host: %s\n", message ? message : "?");
      tolvane_free(message);
      status = 1;
    } else {
      signal(SIGINT, on_signal);
      signal(SIGTERM, on_signal);
      while (!interrupted && !host.done) tolvane_loop_run_for(loop, 100);
      /* Only an interrupt logs off here; when done ended the loop, the sign-on had failed or the
         session was already over. */
      if (interrupted) tolvane_log_off(host.engine);
      /* Ctrl-C gives 0, even if done was set as well; a login error or a log-off without an
         interrupt gives 1. */
      status = host.done && !interrupted ? 1 : 0;
    }
  }
  /* The engine was created on the loop, so it is freed first. */
  tolvane_engine_free(host.engine);
  tolvane_loop_free(loop);
  return status;
}
