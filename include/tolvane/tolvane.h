/* The lists between BEGIN GENERATED and END GENERATED lines are written by
 * surface/generate.py from surface/surface.toml. */
/* Tolvane's C interface: the engine from C (C99 and later) and from any
 * language that can call C (the Python package `tolvane` is built on it).
 *
 * Handles.  A tolvane_loop is an event loop; it runs one or more engines.  A
 * tolvane_engine is one signed-on user (the C face of tolvane::Tolvane).
 * Everything an engine does happens on the thread that runs its loop: call
 * the engine's functions from that thread (from inside its callbacks, or from
 * a function handed over with tolvane_loop_post), or while no thread runs the
 * loop.  tolvane_loop_post, tolvane_loop_stop and tolvane_loop_in_thread may
 * be called from any thread.
 *
 * Byte strings.  Text goes in and out as pointer + length; every byte from
 * 0x00 to 0xFF passes unchanged in both directions.  A null pointer with
 * length 0 is the empty string.  The texts of messages, chat messages, away
 * messages, profiles and direct IMs are UTF-8 in the default text mode
 * (setting TOLVANE_LIMIT_TEXT_ENCODING = TOLVANE_TEXT_ENCODING_UTF8; a text
 * that is not UTF-8 is refused with TOLVANE_E_INVALID_ARGUMENT) and bytes as
 * they are on the wire in TOLVANE_TEXT_ENCODING_BYTES.  Strings the engine hands to a callback are
 * valid until the callback returns.  Strings a function returns through
 * `char** out, size_t* out_len` (and tolvane_last_error) are allocated for
 * the caller, carry a terminating 0x00 after their last byte, and are freed
 * with tolvane_free.
 *
 * Errors.  Every function that can fail returns a status (TOLVANE_OK, or one
 * of the codes below); no C++ exception ever crosses this interface.  After a
 * failure, tolvane_last_error gives the failure's message on the same thread.
 *
 * Booleans are int: 0 is false, anything else true.
 */
#ifndef TOLVANE_TOLVANE_H
#define TOLVANE_TOLVANE_H

#include <stddef.h>
#include <stdint.h>

#if defined(_WIN32)
#define TOLVANE_API __declspec(dllexport)
#else
#define TOLVANE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- status codes -------------------------------------------------------- */
enum {
  TOLVANE_OK = 0,
  TOLVANE_E_INVALID_ARGUMENT = 1, /* a null handle or pointer, an unknown setting, a bad value */
  TOLVANE_E_OUT_OF_RANGE = 2,     /* a value or length beyond what the packet can carry */
  /* 3: reserved (no call returns it) */
  TOLVANE_E_LOGIC = 4,            /* the call does not fit the engine's state */
  TOLVANE_E_RUNTIME = 5,          /* a failure while carrying out the call */
  TOLVANE_E_NO_MEMORY = 6,        /* memory ran out */
  TOLVANE_E_UNKNOWN = 7           /* any other failure */
};

/* A constant name for a status ("TOLVANE_OK", ...); never freed. */
TOLVANE_API const char* tolvane_status_name(int status);
/* The message of the last failed call on this thread (empty after a call
 * that succeeded); free it with tolvane_free.  len may be NULL. */
TOLVANE_API char* tolvane_last_error(size_t* len);
/* Frees a string this interface returned; NULL is ignored. */
TOLVANE_API void tolvane_free(void* p);

/* ---- the loop ------------------------------------------------------------ */
typedef struct tolvane_loop tolvane_loop;
typedef void (*tolvane_task_fn)(void* user);

/* NULL when out of memory. */
TOLVANE_API tolvane_loop* tolvane_loop_new(void);
/* Free the loop's engines first; the loop must not be running. */
TOLVANE_API void tolvane_loop_free(tolvane_loop* loop);
/* Runs the loop on the calling thread until tolvane_loop_stop (also one
 * called before the run began). */
TOLVANE_API int tolvane_loop_run(tolvane_loop* loop);
/* Runs the loop for at most milliseconds (less when stopped). */
TOLVANE_API int tolvane_loop_run_for(tolvane_loop* loop, uint32_t milliseconds);
/* Any thread: makes the running (or the next) run return. */
TOLVANE_API int tolvane_loop_stop(tolvane_loop* loop);
/* Any thread: fn(user) runs once on the loop's thread, in the order posted. */
TOLVANE_API int tolvane_loop_post(tolvane_loop* loop, tolvane_task_fn fn, void* user);
/* Any thread: 1 when the calling thread is running this loop. */
TOLVANE_API int tolvane_loop_in_thread(const tolvane_loop* loop);

/* ---- engines ------------------------------------------------------------- */
typedef struct tolvane_engine tolvane_engine;
typedef struct tolvane_packet tolvane_packet;

/* An engine on real TCP sockets, run by loop. */
TOLVANE_API int tolvane_engine_new(tolvane_loop* loop, tolvane_engine** out);
/* Closes every connection without events; not from inside its own callbacks. */
TOLVANE_API void tolvane_engine_free(tolvane_engine* engine);

/* ---- events -------------------------------------------------------------- */
/* The callbacks, in the order of the engine's events; a NULL entry ignores
 * its event.  user is the pointer given to tolvane_set_events.  Callbacks run
 * on the loop's thread and may call the same engine's functions (not
 * tolvane_engine_free). */
typedef struct tolvane_events {
  /* BEGIN GENERATED events (from surface/surface.toml) */
  void (*logged_in)(void* user, const char* user_name, size_t user_name_len);
  void (*logged_off)(void* user, const char* user_name, size_t user_name_len);
  void (*incoming_im)(void* user, const char* user_name, size_t user_name_len, const char* message, size_t message_len);
  void (*error)(void* user, const char* description, size_t description_len);
  void (*login_error)(void* user, int error_code);
  void (*chat_joined)(void* user, const char* room_name, size_t room_name_len, int room_exchange, int room_id);
  void (*chat_update)(void* user, int room_id, const char* user_name, size_t user_name_len, int in_room);
  void (*chat_left)(void* user, int room_id, const char* user_name, size_t user_name_len);
  void (*connection_established)(void* user, int index);
  void (*connection_closed)(void* user, int index);
  void (*admin_result)(void* user, int type, int success);
  /* IncomingPacket: the frame, changeable through tolvane_packet_set_index/_set_data. */
  void (*incoming_packet)(void* user, tolvane_packet* packet, int index, const char* data, size_t data_len);
  void (*incoming_user_names_on_email)(void* user, const char* email_address, size_t email_address_len, const char* user_names, size_t user_names_len, int32_t user_count);
  void (*incoming_warning)(void* user, int32_t new_warning_level);
  void (*incoming_profile)(void* user, const char* user_name, size_t user_name_len, const char* profile, size_t profile_len, const char* away_message, size_t away_message_len, int32_t online_time);
  void (*incoming_capabilities)(void* user, const char* user_name, size_t user_name_len, const char* capabilities, size_t capabilities_len);
  void (*incoming_buddy_list)(void* user, const char* buddy_list, size_t buddy_list_len, const char* blocked_users, size_t blocked_users_len);
  void (*buddy_update)(void* user, const char* user_name, size_t user_name_len, int update_type);
  void (*rate_limit_change)(void* user, int rate_type, int is_rated);
  void (*incoming_chat_message)(void* user, int room_id, const char* user_name, size_t user_name_len, const char* message, size_t message_len);
  void (*incoming_buddy_icon)(void* user, const char* user_name, size_t user_name_len, const char* icon_data, size_t icon_data_len);
  void (*incoming_directory_info)(void* user, const char* user_name, size_t user_name_len, const char* first_name, size_t first_name_len, const char* last_name, size_t last_name_len, const char* middle_name, size_t middle_name_len, const char* maiden_name, size_t maiden_name_len, const char* country_abrev, size_t country_abrev_len, const char* state, size_t state_len, const char* city, size_t city_len, const char* nick_name, size_t nick_name_len, const char* zip, size_t zip_len, const char* address, size_t address_len);
  void (*incoming_rendevous_request)(void* user, const char* request_id, size_t request_id_len, const char* user_name, size_t user_name_len, const char* user_class, size_t user_class_len, const char* user_status, size_t user_status_len, const char* ip, size_t ip_len, int port, const char* extension_data, size_t extension_data_len);
  void (*incoming_no_icon)(void* user, const char* user_name, size_t user_name_len);
  void (*incoming_account_info)(void* user, const char* info, size_t info_len, int type);
  void (*incoming_users_found)(void* user, const char* users, size_t users_len);
  void (*incoming_no_users_found)(void* user);
  void (*incoming_dc_request)(void* user, const char* user_name, size_t user_name_len);
  void (*dc_established)(void* user, const char* user_name, size_t user_name_len);
  void (*dc_rejected)(void* user, const char* user_name, size_t user_name_len);
  void (*incoming_dc_file)(void* user, const char* user_name, size_t user_name_len, const char* file_name, size_t file_name_len, const char* file, size_t file_len);
  void (*incoming_dc_message)(void* user, const char* user_name, size_t user_name_len, const char* message, size_t message_len);
  void (*incoming_file_transfer)(void* user, const char* user_name, size_t user_name_len, const char* file_name, size_t file_name_len, int32_t bytes);
  void (*incoming_transfer_complete)(void* user, const char* file_data, size_t file_data_len);
  void (*incoming_file_directory_blocked)(void* user, const char* user_name, size_t user_name_len);
  void (*incoming_file_transfer_progress)(void* user, int32_t percent, int32_t bytes_in);
  void (*file_transfer_complete)(void* user);
  void (*file_transfer_rejected)(void* user, const char* user_name, size_t user_name_len);
  void (*file_transfer_progress)(void* user, int32_t percent, int32_t bytes_out);
  void (*file_transfer_connection_established)(void* user);
  void (*data_dropped)(void* user, int index, const char* data, size_t data_len);
  void (*list_change_result)(void* user, const char* item_name, size_t item_name_len, int item_type, int change, int code);
  void (*incoming_message)(void* user, const char* sender, size_t sender_len, const char* text, size_t text_len, const char* html, size_t html_len, int charset, int auto_response, int typing_wanted, int32_t timestamp);
  void (*buddy_presence)(void* user, const char* user_name, size_t user_name_len, int update_type, int32_t idle_minutes, const char* icon_hash, size_t icon_hash_len);
  void (*session_ended)(void* user, int code, const char* reason, size_t reason_len);
  void (*reconnecting)(void* user, int attempt, int delay_ms, const char* reason, size_t reason_len);
  void (*reconnected)(void* user, int attempt);
  void (*admin_error)(void* user, int type, int code);
  void (*request_error)(void* user, int index, int family, int32_t request_id, int code, const char* description, size_t description_len);
  /* END GENERATED events */
} tolvane_events;

/* Installs a copy of the table (size: sizeof(tolvane_events) as the host
 * knows it, so hosts built against fewer callbacks keep working); NULL
 * removes every callback. */
TOLVANE_API int tolvane_set_events(tolvane_engine* engine, const tolvane_events* events, size_t size,
                                   void* user);

/* Inside incoming_packet only: change the index or the frame the engine goes
 * on with.  After tolvane_packet_set_data the data pointer the callback got
 * is no longer valid; tolvane_packet_data gives the current frame. */
TOLVANE_API int tolvane_packet_set_index(tolvane_packet* packet, int index);
TOLVANE_API int tolvane_packet_set_data(tolvane_packet* packet, const char* data, size_t data_len);
TOLVANE_API int tolvane_packet_index(const tolvane_packet* packet);
TOLVANE_API const char* tolvane_packet_data(const tolvane_packet* packet, size_t* data_len);

/* ---- diagnostics --------------------------------------------------------- */
/* One thing the engine dropped instead of handling: the connection index
 * (-1: the icon socket), what was dropped ("frame", "peer", "transfer",
 * "icon", "socket", "close", "logoff") and why. */
typedef void (*tolvane_diagnostic_fn)(void* user, int index, const char* source, size_t source_len,
                                      const char* reason, size_t reason_len);
/* NULL switches the hook off (the default). */
TOLVANE_API int tolvane_set_diagnostics(tolvane_engine* engine, tolvane_diagnostic_fn fn, void* user);

/* ---- settings ------------------------------------------------------------ */
typedef enum tolvane_setting {
  /* BEGIN GENERATED setting-codes (from surface/surface.toml) */
  TOLVANE_SETTING_SERVICE_WEB_HOST = 0,
  TOLVANE_SETTING_ICON_WEB_HOST = 1,
  TOLVANE_SETTING_TALK_ADDRESS = 2,
  TOLVANE_SETTING_ROASTING_TABLE = 3,
  TOLVANE_SETTING_DEFAULT_PROFILE = 4,
  TOLVANE_SETTING_TLS_CA_FILE = 10,
  TOLVANE_SETTING_TLS_SERVER_NAME = 11,
  TOLVANE_SETTING_PROXY = 12
  /* END GENERATED setting-codes */
} tolvane_setting;
/* setting: one of tolvane_setting (an int, so any value a caller passes is
 * answered with TOLVANE_E_INVALID_ARGUMENT rather than misread). */
TOLVANE_API int tolvane_get_setting(const tolvane_engine* engine, int setting, char** out, size_t* out_len);
TOLVANE_API int tolvane_set_setting(tolvane_engine* engine, int setting, const char* value, size_t value_len);

/* The settings that are sizes in bytes. */
typedef enum tolvane_limit {
  /* BEGIN GENERATED limit-codes (from surface/surface.toml) */
  TOLVANE_LIMIT_ICON_REPLY = 0,                /* the largest icon body a web reply may carry (1 MiB) */
  TOLVANE_LIMIT_DIRECT_IM_PAYLOAD = 1,         /* the largest direct-IM frame payload taken or sent (8 MiB) */
  TOLVANE_LIMIT_KEEP_ALIVE_SECONDS = 2,        /* seconds of silence before a keep-alive (60; 0: off) */
  TOLVANE_LIMIT_CONNECT_TIMEOUT_SECONDS = 3,   /* seconds a server connection may take to connect (15) */
  TOLVANE_LIMIT_PEER_HANDSHAKE_SECONDS = 4,    /* seconds a peer connection has for its first frame (10) */
  TOLVANE_LIMIT_TRANSFER_IDLE_SECONDS = 5,     /* seconds a file transfer may go without a byte (60) */
  TOLVANE_LIMIT_PROPOSAL_LIFETIME_SECONDS = 6, /* seconds a proposal waits for its answer (120) */
  TOLVANE_LIMIT_ICON_FETCH_SECONDS = 7,        /* seconds a web icon fetch may take in all (15) */
  TOLVANE_LIMIT_MAX_QUEUED_SNACS = 10,         /* the most SNACs waiting per server connection (1000), taken at login */
  TOLVANE_LIMIT_MULTI_CONNECTION = 11,         /* TLV 0x004A of the sign-on request (3; 0: left out) */
  TOLVANE_LIMIT_RECONNECT = 12,                /* sign on again after a lost main connection (0: off, the default) */
  TOLVANE_LIMIT_PACING = 13,                   /* pace SNACs by the server's rate classes (1, the default; 0: off), taken at login */
  TOLVANE_LIMIT_TEXT_ENCODING = 20,            /* TOLVANE_TEXT_ENCODING_UTF8 (0, the default) or TOLVANE_TEXT_ENCODING_BYTES (1) */
  TOLVANE_LIMIT_TLS = 30                       /* 1: every server connection is TLS, verified (0: plain, the default) */
  /* END GENERATED limit-codes */
} tolvane_limit;
/* The values of the number settings that choose one of a few. */
/* BEGIN GENERATED setting-values (from surface/surface.toml) */
enum {
  TOLVANE_TEXT_ENCODING_UTF8 = 0,
  TOLVANE_TEXT_ENCODING_BYTES = 1
};
/* END GENERATED setting-values */
/* limit: one of tolvane_limit; an unknown one gives TOLVANE_E_INVALID_ARGUMENT. */
TOLVANE_API int tolvane_get_limit(const tolvane_engine* engine, int limit, uint64_t* out);
TOLVANE_API int tolvane_set_limit(tolvane_engine* engine, int limit, uint64_t value);

/* ---- text helpers -------------------------------------------------------- */
/* The readable text of an HTML body (tags removed; <br>, </p> and </div> as
 * line breaks; entities decoded to UTF-8), and a text made safe to send as
 * HTML (< > & " ' escaped, line breaks as <br>): tolvane::PlainText and
 * tolvane::HtmlFromText.  No engine is needed; *out is freed with
 * tolvane_free, out_len may be NULL. */
TOLVANE_API int tolvane_plain_text(const char* html, size_t html_len, char** out, size_t* out_len);
TOLVANE_API int tolvane_html_from_text(const char* text, size_t text_len, char** out, size_t* out_len);

/* ---- properties ---------------------------------------------------------- */
/* BEGIN GENERATED properties (from surface/surface.toml) */
TOLVANE_API int tolvane_get_ghost(const tolvane_engine* engine, int* out);
TOLVANE_API int tolvane_set_ghost(tolvane_engine* engine, int value);
TOLVANE_API int tolvane_get_hashed_pass(const tolvane_engine* engine, int* out);
TOLVANE_API int tolvane_set_hashed_pass(tolvane_engine* engine, int value);
TOLVANE_API int tolvane_get_secure_id(const tolvane_engine* engine, int* out);
TOLVANE_API int tolvane_set_secure_id(tolvane_engine* engine, int value);
TOLVANE_API int tolvane_get_md5_login(const tolvane_engine* engine, int* out);
TOLVANE_API int tolvane_set_md5_login(tolvane_engine* engine, int value);
TOLVANE_API int tolvane_get_last_message_cookie(const tolvane_engine* engine, char** out, size_t* out_len);
TOLVANE_API int tolvane_set_last_message_cookie(tolvane_engine* engine, const char* value, size_t value_len);
TOLVANE_API int tolvane_get_logged_in(const tolvane_engine* engine, int* out);
TOLVANE_API int tolvane_set_logged_in(tolvane_engine* engine, int value);
TOLVANE_API int tolvane_get_width(const tolvane_engine* engine, int* out);
TOLVANE_API int tolvane_get_height(const tolvane_engine* engine, int* out);
/* END GENERATED properties */

/* ---- methods ------------------------------------------------------------- */
/* One function per method of tolvane::Tolvane (include/tolvane/tolvane.hpp
 * documents each), named after it in lower case with underscores.  Methods
 * that return a value write it through out. */
/* BEGIN GENERATED methods (from surface/surface.toml) */
/* Resize */
TOLVANE_API int tolvane_resize(tolvane_engine* engine, int width, int height);
/* SendPacket */
TOLVANE_API int tolvane_send_packet(tolvane_engine* engine, int index, int channel, const char* data, size_t data_len);
/* KillConnection */
TOLVANE_API int tolvane_kill_connection(tolvane_engine* engine, int con_index);
/* MainLocalAddress: the local address of the main connection while it is up
 * (empty otherwise), the address to propose in SendDirectIMRequest. */
TOLVANE_API int tolvane_main_local_address(const tolvane_engine* engine, char** out, size_t* out_len);
/* QueuedSnacs */
TOLVANE_API int tolvane_queued_snacs(const tolvane_engine* engine, int index, int* out);
/* SentSnacs */
TOLVANE_API int tolvane_sent_snacs(const tolvane_engine* engine, int index, int* out);
/* Login */
TOLVANE_API int tolvane_login(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* password, size_t password_len, const char* server, size_t server_len, int port);
/* LogOff */
TOLVANE_API int tolvane_log_off(tolvane_engine* engine);
/* SetProfile */
TOLVANE_API int tolvane_set_profile(tolvane_engine* engine, const char* new_profile, size_t new_profile_len);
/* SendICBMMessage */
TOLVANE_API int tolvane_send_icbm_message(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* message, size_t message_len);
/* SetIdle */
TOLVANE_API int tolvane_set_idle(tolvane_engine* engine, int32_t minutes);
/* WarnUser */
TOLVANE_API int tolvane_warn_user(tolvane_engine* engine, const char* user_name, size_t user_name_len, int anonymous);
/* SetAway */
TOLVANE_API int tolvane_set_away(tolvane_engine* engine, const char* message, size_t message_len);
/* ReturnFromAway */
TOLVANE_API int tolvane_return_from_away(tolvane_engine* engine);
/* SetTyping */
TOLVANE_API int tolvane_set_typing(tolvane_engine* engine, const char* user_name, size_t user_name_len, int status);
/* SendAIMExpression */
TOLVANE_API int tolvane_send_aim_expression(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* expression, size_t expression_len, const char* message, size_t message_len);
/* SendIconRequest */
TOLVANE_API int tolvane_send_icon_request(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* message, size_t message_len);
/* GetProfile */
TOLVANE_API int tolvane_get_profile(tolvane_engine* engine, const char* user_name, size_t user_name_len, int request_type);
/* GetFullInfo */
TOLVANE_API int tolvane_get_full_info(tolvane_engine* engine, const char* user_name, size_t user_name_len);
/* SetGhostStatus */
TOLVANE_API int tolvane_set_ghost_status(tolvane_engine* engine, int ghost);
/* AddBuddy */
TOLVANE_API int tolvane_add_buddy(tolvane_engine* engine, const char* buddy, size_t buddy_len, const char* group_id, size_t group_id_len, const char* buddy_flag, size_t buddy_flag_len);
/* RemoveBuddy */
TOLVANE_API int tolvane_remove_buddy(tolvane_engine* engine, const char* buddy, size_t buddy_len, int32_t group_id, int32_t buddy_flag);
/* BlockUser */
TOLVANE_API int tolvane_block_user(tolvane_engine* engine, const char* user_name, size_t user_name_len);
/* UnblockUser */
TOLVANE_API int tolvane_unblock_user(tolvane_engine* engine, const char* user_name, size_t user_name_len);
/* SetPrivacy */
TOLVANE_API int tolvane_set_privacy(tolvane_engine* engine, int privacy_type);
/* GetGroupFlag */
TOLVANE_API int tolvane_get_group_flag(const tolvane_engine* engine, const char* name, size_t name_len, char** out, size_t* out_len);
/* AddGroup */
TOLVANE_API int tolvane_add_group(tolvane_engine* engine, const char* group_name, size_t group_name_len);
/* GetBuddyFlag */
TOLVANE_API int tolvane_get_buddy_flag(const tolvane_engine* engine, const char* name, size_t name_len, char** out, size_t* out_len);
/* GetMainGroupFlag */
TOLVANE_API int tolvane_get_main_group_flag(const tolvane_engine* engine, char** out, size_t* out_len);
/* UpdatePassword */
TOLVANE_API int tolvane_update_password(tolvane_engine* engine, const char* old_password, size_t old_password_len, const char* new_password, size_t new_password_len);
/* UpdateEmail */
TOLVANE_API int tolvane_update_email(tolvane_engine* engine, const char* new_email, size_t new_email_len);
/* UpdateUserNameFormat */
TOLVANE_API int tolvane_update_user_name_format(tolvane_engine* engine, const char* new_formatted_user_name, size_t new_formatted_user_name_len);
/* UpdateRegStatus */
TOLVANE_API int tolvane_update_reg_status(tolvane_engine* engine, int32_t new_stat);
/* ConfirmAccount */
TOLVANE_API int tolvane_confirm_account(tolvane_engine* engine);
/* GetAccountInfo */
TOLVANE_API int tolvane_get_account_info(tolvane_engine* engine, int req_type);
/* SetDirectoryInfo */
TOLVANE_API int tolvane_set_directory_info(tolvane_engine* engine, const char* first_name, size_t first_name_len, const char* last_name, size_t last_name_len, const char* middle_name, size_t middle_name_len, const char* maiden_name, size_t maiden_name_len, const char* country_abrev, size_t country_abrev_len, const char* state, size_t state_len, const char* city, size_t city_len, const char* nick_name, size_t nick_name_len, const char* zip, size_t zip_len, const char* street_address, size_t street_address_len);
/* SendDirectoryInfoRequest */
TOLVANE_API int tolvane_send_directory_info_request(tolvane_engine* engine, const char* user_name, size_t user_name_len);
/* FindByEmail */
TOLVANE_API int tolvane_find_by_email(tolvane_engine* engine, const char* email_address, size_t email_address_len);
/* FindByInterest */
TOLVANE_API int tolvane_find_by_interest(tolvane_engine* engine, const char* interest, size_t interest_len);
/* FindByInformation */
TOLVANE_API int tolvane_find_by_information(tolvane_engine* engine, const char* first_name, size_t first_name_len, const char* last_name, size_t last_name_len, const char* middle_name, size_t middle_name_len, const char* maiden_name, size_t maiden_name_len, const char* country_abrev, size_t country_abrev_len, const char* state, size_t state_len, const char* city, size_t city_len, const char* nick_name, size_t nick_name_len, const char* zip, size_t zip_len, const char* street_address, size_t street_address_len);
/* SendFriendInvite */
TOLVANE_API int tolvane_send_friend_invite(tolvane_engine* engine, const char* friend_name, size_t friend_name_len, const char* message, size_t message_len);
/* JoinChat */
TOLVANE_API int tolvane_join_chat(tolvane_engine* engine, const char* room_name, size_t room_name_len, int exchange);
/* LeaveChat */
TOLVANE_API int tolvane_leave_chat(tolvane_engine* engine, int room_id);
/* SendChatMessage */
TOLVANE_API int tolvane_send_chat_message(tolvane_engine* engine, int room_id, const char* message, size_t message_len);
/* GetChatID */
TOLVANE_API int tolvane_get_chat_id(const tolvane_engine* engine, const char* room_name, size_t room_name_len, int* out);
/* LastChatID */
TOLVANE_API int tolvane_last_chat_id(const tolvane_engine* engine, int* out);
/* SendDirectIMRequest */
TOLVANE_API int tolvane_send_direct_im_request(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* ip, size_t ip_len);
/* SendGameRequest */
TOLVANE_API int tolvane_send_game_request(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* game_name, size_t game_name_len, const char* game_url, size_t game_url_len, const char* message, size_t message_len);
/* SendVideoRequest */
TOLVANE_API int tolvane_send_video_request(tolvane_engine* engine, const char* user_name, size_t user_name_len);
/* SendTalkRequest */
TOLVANE_API int tolvane_send_talk_request(tolvane_engine* engine, const char* user_name, size_t user_name_len);
/* SendChatInvite */
TOLVANE_API int tolvane_send_chat_invite(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* message, size_t message_len, const char* room_name, size_t room_name_len, int room_exchange, int join_too);
/* SendBuddyList */
TOLVANE_API int tolvane_send_buddy_list(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* group, size_t group_len, const char* const* buddy_array, const size_t* buddy_array_lens, size_t buddy_array_count);
/* GetFileRequest */
TOLVANE_API int tolvane_get_file_request(tolvane_engine* engine, const char* user_name, size_t user_name_len);
/* SendFile */
TOLVANE_API int tolvane_send_file(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* file_path, size_t file_path_len, const char* file_name, size_t file_name_len, const char* message, size_t message_len, int32_t file_bytes, const char* ip, size_t ip_len);
/* CancelReq */
TOLVANE_API int tolvane_cancel_req(tolvane_engine* engine, const char* req_id, size_t req_id_len, const char* user_name, size_t user_name_len);
/* AcceptDC */
TOLVANE_API int tolvane_accept_dc(tolvane_engine* engine, const char* user_name, size_t user_name_len);
/* RejectDC */
TOLVANE_API int tolvane_reject_dc(tolvane_engine* engine, const char* user_name, size_t user_name_len);
/* SendODC2Packet */
TOLVANE_API int tolvane_send_odc2_packet(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* data, size_t data_len);
/* SendDCMessage */
TOLVANE_API int tolvane_send_dc_message(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* message, size_t message_len);
/* SetDCTyping */
TOLVANE_API int tolvane_set_dc_typing(tolvane_engine* engine, const char* user_name, size_t user_name_len, int status);
/* SendDCFile */
TOLVANE_API int tolvane_send_dc_file(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* file_path, size_t file_path_len);
/* CloseDCConnection */
TOLVANE_API int tolvane_close_dc_connection(tolvane_engine* engine, const char* user_name, size_t user_name_len);
/* SendOFT2Data */
TOLVANE_API int tolvane_send_oft2_data(tolvane_engine* engine, const char* data, size_t data_len);
/* AcceptFile */
TOLVANE_API int tolvane_accept_file(tolvane_engine* engine, const char* path, size_t path_len);
/* RejectFile */
TOLVANE_API int tolvane_reject_file(tolvane_engine* engine);
/* InFileTransfer */
TOLVANE_API int tolvane_in_file_transfer(const tolvane_engine* engine, int* out);
/* UpdateBuddyIcon */
TOLVANE_API int tolvane_update_buddy_icon(tolvane_engine* engine, const char* icon, size_t icon_len, int path);
/* BARTSend */
TOLVANE_API int tolvane_bart_send(tolvane_engine* engine, int32_t type, const char* value, size_t value_len);
/* GetBuddyIcon */
TOLVANE_API int tolvane_get_buddy_icon(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* host, size_t host_len, int port);
/* PauseReading: stops the engine taking data off its sockets (no events for
 * incoming data) until it is called with 0; resuming is carried out from the
 * loop shortly after the call returns, so it may be called from inside a
 * callback. */
TOLVANE_API int tolvane_pause_reading(tolvane_engine* engine, int paused);
/* ReadingPaused */
TOLVANE_API int tolvane_reading_paused(const tolvane_engine* engine, int* out);
/* END GENERATED methods */

#ifdef __cplusplus
}
#endif

#endif /* TOLVANE_TOLVANE_H */
