/* The loopback OSCAR server from C, for tests and demos: an authorization
 * service, the main service and the chat services on 127.0.0.1 (or another
 * address), run on a thread of its own.  It lives in its own library,
 * libtolvane-loopback, installed next to libtolvane.  Status codes, tolvane_last_error and tolvane_free are those
 * of tolvane.h. */
#ifndef TOLVANE_LOOPBACK_SERVER_H
#define TOLVANE_LOOPBACK_SERVER_H

#include <tolvane/tolvane.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct tolvane_server tolvane_server;

/* Starts a server on address (NULL: "127.0.0.1") and port (0: a free one)
 * with no accounts.  The ports are bound when it returns. */
TOLVANE_API int tolvane_server_start(const char* address, uint16_t port, tolvane_server** out);
/* Registers an account (name and password as byte strings). */
TOLVANE_API int tolvane_server_add_account(tolvane_server* server, const char* name, size_t name_len,
                                           const char* password, size_t password_len);
/* Puts buddy into owner's server-stored list, in group (created when
 * missing), as a client would have; owner's next sign-on watches buddy. */
TOLVANE_API int tolvane_server_add_stored_buddy(tolvane_server* server, const char* owner, size_t owner_len,
                                                const char* group, size_t group_len, const char* buddy,
                                                size_t buddy_len);
/* The authorization port, which engines give to tolvane_login. */
TOLVANE_API uint16_t tolvane_server_port(const tolvane_server* server);
/* 1 when the user is signed on to the main service. */
TOLVANE_API int tolvane_server_is_online(tolvane_server* server, const char* name, size_t name_len);
/* Closes every connection and frees the server; NULL is ignored. */
TOLVANE_API void tolvane_server_stop(tolvane_server* server);

#ifdef __cplusplus
}
#endif

#endif /* TOLVANE_LOOPBACK_SERVER_H */
