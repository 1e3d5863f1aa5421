// The methods of the engine, one C function each (see tolvane.h).
#include "capi/capi_internal.hpp"

#include <boost/asio/post.hpp>

using tolvane::capi::ByteList;
using tolvane::capi::Bytes;
using tolvane::capi::Call;
using tolvane::capi::Required;
using tolvane::capi::Store;

extern "C" {

// Call checks the handle before the lambda runs and turns a throw into a status. All arguments are
// built before SendPacket is entered, so a refused byte string means nothing is sent. TOLVANE_OK
// says only that the engine method returned without throwing.
int tolvane_send_packet(tolvane_engine* engine, int index, int channel, const char* data, size_t data_len) {
  return Call(engine, [&](auto& e) { e.SendPacket(index, channel, Bytes(data, data_len)); });
}
// No range check happens here. A bad con_index becomes an error status only if KillConnection
// throws.
int tolvane_kill_connection(tolvane_engine* engine, int con_index) {
  return Call(engine, [&](auto& e) { e.KillConnection(con_index); });
}
// port stays an int the whole way, so 70000 is not cut down to 16 bits here but reaches Login as
// it is. The strings are temporaries owned by this call, so the caller's buffers need not outlive
// it.
int tolvane_login(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* password, size_t password_len, const char* server, size_t server_len, int port) {
  return Call(engine, [&](auto& e) { e.Login(Bytes(user_name, user_name_len), Bytes(password, password_len), Bytes(server, server_len), port); });
}
// Destroys neither the handle nor the engine object behind it; freeing them is a separate step.
int tolvane_log_off(tolvane_engine* engine) {
  return Call(engine, [&](auto& e) { e.LogOff(); });
}
int tolvane_set_profile(tolvane_engine* engine, const char* new_profile, size_t new_profile_len) {
  return Call(engine, [&](auto& e) { e.SetProfile(Bytes(new_profile, new_profile_len)); });
}
// C++ leaves open which argument is built first, so when both strings are refused, either error
// may end up as the last one.
int tolvane_send_icbm_message(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* message, size_t message_len) {
  return Call(engine, [&](auto& e) { e.SendICBMMessage(Bytes(user_name, user_name_len), Bytes(message, message_len)); });
}
// Zero and negative minutes are passed on unchanged.
int tolvane_set_idle(tolvane_engine* engine, int32_t minutes) {
  return Call(engine, [&](auto& e) { e.SetIdle(minutes); });
}
// The C side uses an int for the flag: every nonzero value, -1 as well as 1, becomes true.
int tolvane_warn_user(tolvane_engine* engine, const char* user_name, size_t user_name_len, int anonymous) {
  return Call(engine, [&](auto& e) { e.WarnUser(Bytes(user_name, user_name_len), anonymous != 0); });
}
// An empty message is not turned into a return from away here; that is left to
// tolvane_return_from_away.
int tolvane_set_away(tolvane_engine* engine, const char* message, size_t message_len) {
  return Call(engine, [&](auto& e) { e.SetAway(Bytes(message, message_len)); });
}
int tolvane_return_from_away(tolvane_engine* engine) {
  return Call(engine, [&](auto& e) { e.ReturnFromAway(); });
}
// status is a number and not a flag: 2 arrives as 2, whereas tolvane_set_ghost_status would reduce
// it to true.
int tolvane_set_typing(tolvane_engine* engine, const char* user_name, size_t user_name_len, int status) {
  return Call(engine, [&](auto& e) { e.SetTyping(Bytes(user_name, user_name_len), status); });
}
// The expression comes before the message. Both are byte strings, so swapping them would compile
// without a warning.
int tolvane_send_aim_expression(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* expression, size_t expression_len, const char* message, size_t message_len) {
  return Call(engine, [&](auto& e) { e.SendAIMExpression(Bytes(user_name, user_name_len), Bytes(expression, expression_len), Bytes(message, message_len)); });
}
int tolvane_send_icon_request(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* message, size_t message_len) {
  return Call(engine, [&](auto& e) { e.SendIconRequest(Bytes(user_name, user_name_len), Bytes(message, message_len)); });
}
// There is no out parameter, so the status covers only the making of the request and the profile
// itself is not returned here.
int tolvane_get_profile(tolvane_engine* engine, const char* user_name, size_t user_name_len, int request_type) {
  return Call(engine, [&](auto& e) { e.GetProfile(Bytes(user_name, user_name_len), request_type); });
}
int tolvane_get_full_info(tolvane_engine* engine, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.GetFullInfo(Bytes(user_name, user_name_len)); });
}
int tolvane_set_ghost_status(tolvane_engine* engine, int ghost) {
  return Call(engine, [&](auto& e) { e.SetGhostStatus(ghost != 0); });
}
// group_id and buddy_flag are byte strings here but 32-bit integers in tolvane_remove_buddy, so a
// caller has to convert them between the two calls. Nothing here checks that the strings hold
// numbers.
int tolvane_add_buddy(tolvane_engine* engine, const char* buddy, size_t buddy_len, const char* group_id, size_t group_id_len, const char* buddy_flag, size_t buddy_flag_len) {
  return Call(engine, [&](auto& e) { e.AddBuddy(Bytes(buddy, buddy_len), Bytes(group_id, group_id_len), Bytes(buddy_flag, buddy_flag_len)); });
}
// Takes both ids as integers and hands them over unconverted, unlike tolvane_add_buddy.
int tolvane_remove_buddy(tolvane_engine* engine, const char* buddy, size_t buddy_len, int32_t group_id, int32_t buddy_flag) {
  return Call(engine, [&](auto& e) { e.RemoveBuddy(Bytes(buddy, buddy_len), group_id, buddy_flag); });
}
int tolvane_block_user(tolvane_engine* engine, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.BlockUser(Bytes(user_name, user_name_len)); });
}
int tolvane_unblock_user(tolvane_engine* engine, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.UnblockUser(Bytes(user_name, user_name_len)); });
}
// privacy_type is not checked against a list of known values here; that is up to SetPrivacy.
int tolvane_set_privacy(tolvane_engine* engine, int privacy_type) {
  return Call(engine, [&](auto& e) { e.SetPrivacy(privacy_type); });
}
// The const on the handle does not reach the engine: dereferencing a const unique_ptr still gives
// a plain Tolvane&, so the compiler will not stop a getter from calling a method that changes
// state.
int tolvane_get_group_flag(const tolvane_engine* engine, const char* name, size_t name_len, char** out, size_t* out_len) {
  // The lookup runs before Store, so if GetGroupFlag throws, out and out_len have not been
  // touched. On success the caller owns the copy and must free it.
  return Call(engine, [&](auto& e) { Store(e.GetGroupFlag(Bytes(name, name_len)), out, out_len); });
}
int tolvane_get_main_group_flag(const tolvane_engine* engine, char** out, size_t* out_len) {
  return Call(engine, [&](auto& e) { Store(e.GetMainGroupFlag(), out, out_len); });
}

// Returns the address as text through the same copy that the flag getters use, so it too must be
// freed by the caller.
int tolvane_main_local_address(const tolvane_engine* engine, char** out, size_t* out_len) {
  return Call(engine, [&](auto& e) { Store(e.MainLocalAddress(), out, out_len); });
}
// The old password goes first. The two parameters have the same type, so only their order keeps
// them apart.
int tolvane_update_password(tolvane_engine* engine, const char* old_password, size_t old_password_len, const char* new_password, size_t new_password_len) {
  return Call(engine, [&](auto& e) { e.UpdatePassword(Bytes(old_password, old_password_len), Bytes(new_password, new_password_len)); });
}
int tolvane_update_email(tolvane_engine* engine, const char* new_email, size_t new_email_len) {
  return Call(engine, [&](auto& e) { e.UpdateEmail(Bytes(new_email, new_email_len)); });
}
int tolvane_update_user_name_format(tolvane_engine* engine, const char* new_formatted_user_name, size_t new_formatted_user_name_len) {
  return Call(engine, [&](auto& e) { e.UpdateUserNameFormat(Bytes(new_formatted_user_name, new_formatted_user_name_len)); });
}
// new_stat is handed on as given, with no check of its range.
int tolvane_update_reg_status(tolvane_engine* engine, int32_t new_stat) {
  return Call(engine, [&](auto& e) { e.UpdateRegStatus(new_stat); });
}
int tolvane_confirm_account(tolvane_engine* engine) {
  return Call(engine, [&](auto& e) { e.ConfirmAccount(); });
}
// The status does not carry the requested information; this call only starts the request with
// req_type unchanged.
int tolvane_get_account_info(tolvane_engine* engine, int req_type) {
  return Call(engine, [&](auto& e) { e.GetAccountInfo(req_type); });
}
// Ten byte strings in a fixed order: first, last, middle and maiden name, country, state, city,
// nickname, zip, street. They all have the same type, so the compiler cannot catch a swapped pair.
// The order must match SetDirectoryInfo, and tolvane_find_by_information uses the same one.
int tolvane_set_directory_info(tolvane_engine* engine, const char* first_name, size_t first_name_len, const char* last_name, size_t last_name_len, const char* middle_name, size_t middle_name_len, const char* maiden_name, size_t maiden_name_len, const char* country_abrev, size_t country_abrev_len, const char* state, size_t state_len, const char* city, size_t city_len, const char* nick_name, size_t nick_name_len, const char* zip, size_t zip_len, const char* street_address, size_t street_address_len) {
  return Call(engine, [&](auto& e) { e.SetDirectoryInfo(Bytes(first_name, first_name_len), Bytes(last_name, last_name_len), Bytes(middle_name, middle_name_len), Bytes(maiden_name, maiden_name_len), Bytes(country_abrev, country_abrev_len), Bytes(state, state_len), Bytes(city, city_len), Bytes(nick_name, nick_name_len), Bytes(zip, zip_len), Bytes(street_address, street_address_len)); });
}
int tolvane_send_directory_info_request(tolvane_engine* engine, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.SendDirectoryInfoRequest(Bytes(user_name, user_name_len)); });
}
int tolvane_find_by_email(tolvane_engine* engine, const char* email_address, size_t email_address_len) {
  return Call(engine, [&](auto& e) { e.FindByEmail(Bytes(email_address, email_address_len)); });
}
int tolvane_find_by_interest(tolvane_engine* engine, const char* interest, size_t interest_len) {
  return Call(engine, [&](auto& e) { e.FindByInterest(Bytes(interest, interest_len)); });
}
// Keeps the parameter order of tolvane_set_directory_info, so a change to the field list has to be
// made in both functions. Fields left empty are still passed on, and their meaning for the search
// is decided by FindByInformation.
int tolvane_find_by_information(tolvane_engine* engine, const char* first_name, size_t first_name_len, const char* last_name, size_t last_name_len, const char* middle_name, size_t middle_name_len, const char* maiden_name, size_t maiden_name_len, const char* country_abrev, size_t country_abrev_len, const char* state, size_t state_len, const char* city, size_t city_len, const char* nick_name, size_t nick_name_len, const char* zip, size_t zip_len, const char* street_address, size_t street_address_len) {
  return Call(engine, [&](auto& e) { e.FindByInformation(Bytes(first_name, first_name_len), Bytes(last_name, last_name_len), Bytes(middle_name, middle_name_len), Bytes(maiden_name, maiden_name_len), Bytes(country_abrev, country_abrev_len), Bytes(state, state_len), Bytes(city, city_len), Bytes(nick_name, nick_name_len), Bytes(zip, zip_len), Bytes(street_address, street_address_len)); });
}
int tolvane_send_friend_invite(tolvane_engine* engine, const char* friend_name, size_t friend_name_len, const char* message, size_t message_len) {
  return Call(engine, [&](auto& e) { e.SendFriendInvite(Bytes(friend_name, friend_name_len), Bytes(message, message_len)); });
}
// Takes a room name but gives back no room id. Leaving and sending need the id, which
// tolvane_get_chat_id and tolvane_last_chat_id look up.
int tolvane_join_chat(tolvane_engine* engine, const char* room_name, size_t room_name_len, int exchange) {
  return Call(engine, [&](auto& e) { e.JoinChat(Bytes(room_name, room_name_len), exchange); });
}
// Works on the numeric room id and not on the name used for joining.
int tolvane_leave_chat(tolvane_engine* engine, int room_id) {
  return Call(engine, [&](auto& e) { e.LeaveChat(room_id); });
}
int tolvane_send_chat_message(tolvane_engine* engine, int room_id, const char* message, size_t message_len) {
  return Call(engine, [&](auto& e) { e.SendChatMessage(room_id, Bytes(message, message_len)); });
}
int tolvane_get_chat_id(const tolvane_engine* engine, const char* room_name, size_t room_name_len, int* out) {
  // Since C++17 the right side of an assignment is evaluated first, so GetChatID runs before out
  // is checked. A null out still ends in an error status, and *out is written only when the lookup
  // has returned.
  return Call(engine, [&](auto& e) { *Required(out) = e.GetChatID(Bytes(room_name, room_name_len)); });
}
// Depends on engine state and takes no room name, so the answer can change when another room is
// joined in between; tolvane_get_chat_id asks for one room by name.
int tolvane_last_chat_id(const tolvane_engine* engine, int* out) {
  return Call(engine, [&](auto& e) { *Required(out) = e.LastChatID(); });
}
int tolvane_send_direct_im_request(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* ip, size_t ip_len) {
  return Call(engine, [&](auto& e) { e.SendDirectIMRequest(Bytes(user_name, user_name_len), Bytes(ip, ip_len)); });
}
// Passes four byte strings in the order user, game name, game URL, message; the URL is not parsed
// or checked here.
int tolvane_send_game_request(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* game_name, size_t game_name_len, const char* game_url, size_t game_url_len, const char* message, size_t message_len) {
  return Call(engine, [&](auto& e) { e.SendGameRequest(Bytes(user_name, user_name_len), Bytes(game_name, game_name_len), Bytes(game_url, game_url_len), Bytes(message, message_len)); });
}
int tolvane_send_video_request(tolvane_engine* engine, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.SendVideoRequest(Bytes(user_name, user_name_len)); });
}
int tolvane_send_talk_request(tolvane_engine* engine, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.SendTalkRequest(Bytes(user_name, user_name_len)); });
}
// The message comes before the room name, and join_too is reduced to a bool while room_exchange
// keeps its value.
int tolvane_send_chat_invite(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* message, size_t message_len, const char* room_name, size_t room_name_len, int room_exchange, int join_too) {
  return Call(engine, [&](auto& e) { e.SendChatInvite(Bytes(user_name, user_name_len), Bytes(message, message_len), Bytes(room_name, room_name_len), room_exchange, join_too != 0); });
}
// buddy_array and buddy_array_lens run in parallel: entry i is described by its pointer and by the
// length at the same index. Both arrays must therefore have buddy_array_count entries; for three
// buddies that means three pointers and three lengths.
int tolvane_send_buddy_list(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* group, size_t group_len, const char* const* buddy_array, const size_t* buddy_array_lens, size_t buddy_array_count) {
  return Call(engine, [&](auto& e) { e.SendBuddyList(Bytes(user_name, user_name_len), Bytes(group, group_len), ByteList(buddy_array, buddy_array_lens, buddy_array_count)); });
}
int tolvane_get_file_request(tolvane_engine* engine, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.GetFileRequest(Bytes(user_name, user_name_len)); });
}
// The size comes from the caller and is not read from the file here. As an int32_t, file_bytes can
// state at most 2147483647 bytes. Path and name are separate arguments, so this layer does not
// derive the one from the other.
int tolvane_send_file(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* file_path, size_t file_path_len, const char* file_name, size_t file_name_len, const char* message, size_t message_len, int32_t file_bytes, const char* ip, size_t ip_len) {
  return Call(engine, [&](auto& e) { e.SendFile(Bytes(user_name, user_name_len), Bytes(file_path, file_path_len), Bytes(file_name, file_name_len), Bytes(message, message_len), file_bytes, Bytes(ip, ip_len)); });
}
// The request id comes before the user name, the reverse of what callers of the neighbouring
// functions may expect.
int tolvane_cancel_req(tolvane_engine* engine, const char* req_id, size_t req_id_len, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.CancelReq(Bytes(req_id, req_id_len), Bytes(user_name, user_name_len)); });
}
// The connection is picked by user name alone; no request id is passed.
int tolvane_accept_dc(tolvane_engine* engine, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.AcceptDC(Bytes(user_name, user_name_len)); });
}
int tolvane_reject_dc(tolvane_engine* engine, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.RejectDC(Bytes(user_name, user_name_len)); });
}
// data is measured by data_len, so a packet may contain zero bytes without being cut short at the
// first one.
int tolvane_send_odc2_packet(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* data, size_t data_len) {
  return Call(engine, [&](auto& e) { e.SendODC2Packet(Bytes(user_name, user_name_len), Bytes(data, data_len)); });
}
int tolvane_send_dc_message(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* message, size_t message_len) {
  return Call(engine, [&](auto& e) { e.SendDCMessage(Bytes(user_name, user_name_len), Bytes(message, message_len)); });
}
int tolvane_set_dc_typing(tolvane_engine* engine, const char* user_name, size_t user_name_len, int status) {
  return Call(engine, [&](auto& e) { e.SetDCTyping(Bytes(user_name, user_name_len), status); });
}
// Takes only a path, with no name, size or message as in tolvane_send_file.
int tolvane_send_dc_file(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* file_path, size_t file_path_len) {
  return Call(engine, [&](auto& e) { e.SendDCFile(Bytes(user_name, user_name_len), Bytes(file_path, file_path_len)); });
}
int tolvane_close_dc_connection(tolvane_engine* engine, const char* user_name, size_t user_name_len) {
  return Call(engine, [&](auto& e) { e.CloseDCConnection(Bytes(user_name, user_name_len)); });
}
// Names no user, unlike tolvane_send_odc2_packet, so the engine has to know from its own state
// where the data goes.
int tolvane_send_oft2_data(tolvane_engine* engine, const char* data, size_t data_len) {
  return Call(engine, [&](auto& e) { e.SendOFT2Data(Bytes(data, data_len)); });
}
// Has no argument that says which transfer is meant; like tolvane_reject_file it relies on the
// engine's current state.
int tolvane_accept_file(tolvane_engine* engine, const char* path, size_t path_len) {
  return Call(engine, [&](auto& e) { e.AcceptFile(Bytes(path, path_len)); });
}
int tolvane_reject_file(tolvane_engine* engine) {
  return Call(engine, [&](auto& e) { e.RejectFile(); });
}
// Writes exactly 1 or 0 to *out. The answer is separate from the returned status, so the caller
// must check the status before reading it.
int tolvane_in_file_transfer(const tolvane_engine* engine, int* out) {
  return Call(engine, [&](auto& e) { *Required(out) = e.InFileTransfer() ? 1 : 0; });
}
// Here path is a flag and not a file path: nonzero passes true to UpdateBuddyIcon along with the
// bytes of icon.
int tolvane_update_buddy_icon(tolvane_engine* engine, const char* icon, size_t icon_len, int path) {
  return Call(engine, [&](auto& e) { e.UpdateBuddyIcon(Bytes(icon, icon_len), path != 0); });
}
// type is passed on as a full 32-bit value, without being narrowed or checked.
int tolvane_bart_send(tolvane_engine* engine, int32_t type, const char* value, size_t value_len) {
  return Call(engine, [&](auto& e) { e.BARTSend(type, Bytes(value, value_len)); });
}
int tolvane_get_buddy_icon(tolvane_engine* engine, const char* user_name, size_t user_name_len, const char* host, size_t host_len, int port) {
  return Call(engine, [&](auto& e) { e.GetBuddyIcon(Bytes(user_name, user_name_len), Bytes(host, host_len), port); });
}
// Resuming delivers buffered frames, which must not happen inside the
// delivery of another one: it is posted to the loop.
int tolvane_pause_reading(tolvane_engine* engine, int paused) {
  return Call(engine, [&](auto& e) {
    // Pausing delivers nothing, so it can run at once and is in force when the call returns. The
    // return leaves only the lambda; Call still reports TOLVANE_OK.
    if (paused != 0) {
      e.PauseReading(true);
      return;
    }
    // The handler runs after this function has returned, so it captures by value. The token is
    // held weakly because a shared_ptr copy would keep it from ever expiring while the handler
    // waits. TOLVANE_OK therefore means that the resume is queued, not that it has happened.
    boost::asio::post(engine->loop->io, [engine, alive = std::weak_ptr<char>(engine->alive)] {
      // Must come before any use of the raw engine pointer, which dangles once the handle is
      // deleted.
      if (alive.expired()) return;
      // Call's own handler is long gone when this runs; an exception let through here would leave
      // the loop's run call.
      try {
        engine->engine->PauseReading(false);
      } catch (...) {
        // Each delivery is guarded inside the engine; nothing else can throw.
      }
    });
  });
}
// Can still report 1 after a resume was requested, until the loop has run the posted handler.
int tolvane_reading_paused(const tolvane_engine* engine, int* out) {
  return Call(engine, [&](auto& e) { *Required(out) = e.ReadingPaused() ? 1 : 0; });
}

}  // extern "C"
