# The tables between BEGIN GENERATED and END GENERATED lines are written by
# surface/generate.py from surface/surface.toml.
"""The ctypes binding of Tolvane's C interface (``tolvane/tolvane.h``).

Everything here is private to the package; ``tolvane.Client`` and
``tolvane.Server`` are the public face.  The libraries are looked up in
``TOLVANE_LIBRARY_DIR`` when it is set, otherwise where the build or the
installation put them (``_paths.py``, written by CMake).
"""
from __future__ import annotations

import ctypes
import os
from ctypes import CFUNCTYPE, POINTER, Structure, c_char, c_char_p, c_int, c_int32, c_size_t, c_uint16, c_uint32, c_uint64, c_void_p
from typing import Any, Dict, Optional

try:
    from . import _paths
except ImportError:  # pragma: no cover - only when the package is used from its sources
    _paths = None  # type: ignore[assignment]


_DEFAULT_NAMES = {"ENGINE": "libtolvane.so.0", "LOOPBACK": "libtolvane-loopback.so"}


def _library_path(which: str) -> str:
    directory = os.environ.get("TOLVANE_LIBRARY_DIR") or getattr(_paths, which + "_DIR", "")
    name = getattr(_paths, which + "_LIBRARY", _DEFAULT_NAMES[which])
    return os.path.join(directory, name) if directory else name


_E = c_void_p  # tolvane_engine*
TASK_FN = CFUNCTYPE(None, c_void_p)
DIAGNOSTIC_FN = CFUNCTYPE(None, c_void_p, c_int, c_void_p, c_size_t, c_void_p, c_size_t)


class Events(Structure):
    """struct tolvane_events."""

    _fields_ = [
    # BEGIN GENERATED event-fields (from surface/surface.toml)
    ("logged_in", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("logged_off", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("incoming_im", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t)),
    ("error", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("login_error", CFUNCTYPE(None, c_void_p, c_int)),
    ("chat_joined", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_int, c_int)),
    ("chat_update", CFUNCTYPE(None, c_void_p, c_int, c_void_p, c_size_t, c_int)),
    ("chat_left", CFUNCTYPE(None, c_void_p, c_int, c_void_p, c_size_t)),
    ("connection_established", CFUNCTYPE(None, c_void_p, c_int)),
    ("connection_closed", CFUNCTYPE(None, c_void_p, c_int)),
    ("admin_result", CFUNCTYPE(None, c_void_p, c_int, c_int)),
    ("incoming_packet", CFUNCTYPE(None, c_void_p, c_void_p, c_int, c_void_p, c_size_t)),
    ("incoming_user_names_on_email", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t, c_int32)),
    ("incoming_warning", CFUNCTYPE(None, c_void_p, c_int32)),
    ("incoming_profile", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_int32)),
    ("incoming_capabilities", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t)),
    ("incoming_buddy_list", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t)),
    ("buddy_update", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_int)),
    ("rate_limit_change", CFUNCTYPE(None, c_void_p, c_int, c_int)),
    ("incoming_chat_message", CFUNCTYPE(None, c_void_p, c_int, c_void_p, c_size_t, c_void_p, c_size_t)),
    ("incoming_buddy_icon", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t)),
    ("incoming_directory_info", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t)),
    ("incoming_rendevous_request", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_int, c_void_p, c_size_t)),
    ("incoming_no_icon", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("incoming_account_info", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_int)),
    ("incoming_users_found", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("incoming_no_users_found", CFUNCTYPE(None, c_void_p)),
    ("incoming_dc_request", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("dc_established", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("dc_rejected", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("incoming_dc_file", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t)),
    ("incoming_dc_message", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t)),
    ("incoming_file_transfer", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t, c_int32)),
    ("incoming_transfer_complete", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("incoming_file_directory_blocked", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("incoming_file_transfer_progress", CFUNCTYPE(None, c_void_p, c_int32, c_int32)),
    ("file_transfer_complete", CFUNCTYPE(None, c_void_p)),
    ("file_transfer_rejected", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t)),
    ("file_transfer_progress", CFUNCTYPE(None, c_void_p, c_int32, c_int32)),
    ("file_transfer_connection_established", CFUNCTYPE(None, c_void_p)),
    ("data_dropped", CFUNCTYPE(None, c_void_p, c_int, c_void_p, c_size_t)),
    ("list_change_result", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_int, c_int, c_int)),
    ("incoming_message", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_void_p, c_size_t, c_void_p, c_size_t, c_int, c_int, c_int, c_int32)),
    ("buddy_presence", CFUNCTYPE(None, c_void_p, c_void_p, c_size_t, c_int, c_int32, c_void_p, c_size_t)),
    ("session_ended", CFUNCTYPE(None, c_void_p, c_int, c_void_p, c_size_t)),
    ("reconnecting", CFUNCTYPE(None, c_void_p, c_int, c_int, c_void_p, c_size_t)),
    ("reconnected", CFUNCTYPE(None, c_void_p, c_int)),
    ("admin_error", CFUNCTYPE(None, c_void_p, c_int, c_int)),
    ("request_error", CFUNCTYPE(None, c_void_p, c_int, c_int, c_int32, c_int, c_void_p, c_size_t)),
    # END GENERATED event-fields
    ]


# The events in the engine's order: (name, C field).  The arguments follow the
# fields of the event's class (tolvane.events.argument_kinds); IncomingPacket
# is handled on its own.
EVENT_ORDER = [
    # BEGIN GENERATED event-order (from surface/surface.toml)
    ("LoggedIn", "logged_in"),
    ("LoggedOff", "logged_off"),
    ("IncomingIM", "incoming_im"),
    ("Error", "error"),
    ("LoginError", "login_error"),
    ("ChatJoined", "chat_joined"),
    ("ChatUpdate", "chat_update"),
    ("ChatLeft", "chat_left"),
    ("ConnectionEstablished", "connection_established"),
    ("ConnectionClosed", "connection_closed"),
    ("AdminResult", "admin_result"),
    ("IncomingPacket", "incoming_packet"),
    ("IncomingUserNamesOnEmail", "incoming_user_names_on_email"),
    ("IncomingWarning", "incoming_warning"),
    ("IncomingProfile", "incoming_profile"),
    ("IncomingCapabilities", "incoming_capabilities"),
    ("IncomingBuddyList", "incoming_buddy_list"),
    ("BuddyUpdate", "buddy_update"),
    ("RateLimitChange", "rate_limit_change"),
    ("IncomingChatMessage", "incoming_chat_message"),
    ("IncomingBuddyIcon", "incoming_buddy_icon"),
    ("IncomingDirectoryInfo", "incoming_directory_info"),
    ("IncomingRendevousRequest", "incoming_rendevous_request"),
    ("IncomingNoIcon", "incoming_no_icon"),
    ("IncomingAccountInfo", "incoming_account_info"),
    ("IncomingUsersFound", "incoming_users_found"),
    ("IncomingNoUsersFound", "incoming_no_users_found"),
    ("IncomingDCRequest", "incoming_dc_request"),
    ("DCEstablished", "dc_established"),
    ("DCRejected", "dc_rejected"),
    ("IncomingDCFile", "incoming_dc_file"),
    ("IncomingDCMessage", "incoming_dc_message"),
    ("IncomingFileTransfer", "incoming_file_transfer"),
    ("IncomingTransferComplete", "incoming_transfer_complete"),
    ("IncomingFileDirectoryBlocked", "incoming_file_directory_blocked"),
    ("IncomingFileTransferProgress", "incoming_file_transfer_progress"),
    ("FileTransferComplete", "file_transfer_complete"),
    ("FileTransferRejected", "file_transfer_rejected"),
    ("FileTransferProgress", "file_transfer_progress"),
    ("FileTransferConnectionEstablished", "file_transfer_connection_established"),
    ("DataDropped", "data_dropped"),
    ("ListChangeResult", "list_change_result"),
    ("IncomingMessage", "incoming_message"),
    ("BuddyPresence", "buddy_presence"),
    ("SessionEnded", "session_ended"),
    ("Reconnecting", "reconnecting"),
    ("Reconnected", "reconnected"),
    ("AdminError", "admin_error"),
    ("RequestError", "request_error"),
    # END GENERATED event-order
]

_PROTOTYPES = {
    # errors and memory
    "tolvane_status_name": ([c_int], c_char_p),
    "tolvane_last_error": ([POINTER(c_size_t)], POINTER(c_char)),
    "tolvane_free": ([c_void_p], None),
    # the loop
    "tolvane_loop_new": ([], c_void_p),
    "tolvane_loop_free": ([c_void_p], None),
    "tolvane_loop_run": ([c_void_p], c_int),
    "tolvane_loop_run_for": ([c_void_p, c_uint32], c_int),
    "tolvane_loop_stop": ([c_void_p], c_int),
    "tolvane_loop_post": ([c_void_p, TASK_FN, c_void_p], c_int),
    "tolvane_loop_in_thread": ([c_void_p], c_int),
    # engines, events, diagnostics, settings
    "tolvane_engine_new": ([c_void_p, POINTER(c_void_p)], c_int),
    "tolvane_engine_free": ([_E], None),
    "tolvane_set_events": ([_E, POINTER(Events), c_size_t, c_void_p], c_int),
    "tolvane_packet_set_index": ([c_void_p, c_int], c_int),
    "tolvane_packet_set_data": ([c_void_p, c_char_p, c_size_t], c_int),
    "tolvane_set_diagnostics": ([_E, DIAGNOSTIC_FN, c_void_p], c_int),
    "tolvane_get_setting": ([_E, c_int, POINTER(POINTER(c_char)), POINTER(c_size_t)], c_int),
    "tolvane_set_setting": ([_E, c_int, c_char_p, c_size_t], c_int),
    "tolvane_get_limit": ([_E, c_int, POINTER(c_uint64)], c_int),
    "tolvane_set_limit": ([_E, c_int, c_uint64], c_int),
}

# The properties' functions; every one returns a status.
_PROPERTIES = {
    # BEGIN GENERATED properties (from surface/surface.toml)
    "tolvane_get_ghost": [_E, POINTER(c_int)],
    "tolvane_set_ghost": [_E, c_int],
    "tolvane_get_hashed_pass": [_E, POINTER(c_int)],
    "tolvane_set_hashed_pass": [_E, c_int],
    "tolvane_get_secure_id": [_E, POINTER(c_int)],
    "tolvane_set_secure_id": [_E, c_int],
    "tolvane_get_md5_login": [_E, POINTER(c_int)],
    "tolvane_set_md5_login": [_E, c_int],
    "tolvane_get_last_message_cookie": [_E, POINTER(POINTER(c_char)), POINTER(c_size_t)],
    "tolvane_set_last_message_cookie": [_E, c_char_p, c_size_t],
    "tolvane_get_logged_in": [_E, POINTER(c_int)],
    "tolvane_set_logged_in": [_E, c_int],
    "tolvane_get_width": [_E, POINTER(c_int)],
    "tolvane_get_height": [_E, POINTER(c_int)],
    # END GENERATED properties
}

# The methods; every one returns a status.
_METHODS = {
    # BEGIN GENERATED methods (from surface/surface.toml)
    "tolvane_resize": [_E, c_int, c_int],
    "tolvane_send_packet": [_E, c_int, c_int, c_char_p, c_size_t],
    "tolvane_kill_connection": [_E, c_int],
    "tolvane_main_local_address": [_E, POINTER(POINTER(c_char)), POINTER(c_size_t)],
    "tolvane_queued_snacs": [_E, c_int, POINTER(c_int)],
    "tolvane_sent_snacs": [_E, c_int, POINTER(c_int)],
    "tolvane_login": [_E, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_int],
    "tolvane_log_off": [_E],
    "tolvane_set_profile": [_E, c_char_p, c_size_t],
    "tolvane_send_icbm_message": [_E, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_set_idle": [_E, c_int32],
    "tolvane_warn_user": [_E, c_char_p, c_size_t, c_int],
    "tolvane_set_away": [_E, c_char_p, c_size_t],
    "tolvane_return_from_away": [_E],
    "tolvane_set_typing": [_E, c_char_p, c_size_t, c_int],
    "tolvane_send_aim_expression": [_E, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_send_icon_request": [_E, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_get_profile": [_E, c_char_p, c_size_t, c_int],
    "tolvane_get_full_info": [_E, c_char_p, c_size_t],
    "tolvane_set_ghost_status": [_E, c_int],
    "tolvane_add_buddy": [_E, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_remove_buddy": [_E, c_char_p, c_size_t, c_int32, c_int32],
    "tolvane_block_user": [_E, c_char_p, c_size_t],
    "tolvane_unblock_user": [_E, c_char_p, c_size_t],
    "tolvane_set_privacy": [_E, c_int],
    "tolvane_get_group_flag": [_E, c_char_p, c_size_t, POINTER(POINTER(c_char)), POINTER(c_size_t)],
    "tolvane_add_group": [_E, c_char_p, c_size_t],
    "tolvane_get_buddy_flag": [_E, c_char_p, c_size_t, POINTER(POINTER(c_char)), POINTER(c_size_t)],
    "tolvane_get_main_group_flag": [_E, POINTER(POINTER(c_char)), POINTER(c_size_t)],
    "tolvane_update_password": [_E, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_update_email": [_E, c_char_p, c_size_t],
    "tolvane_update_user_name_format": [_E, c_char_p, c_size_t],
    "tolvane_update_reg_status": [_E, c_int32],
    "tolvane_confirm_account": [_E],
    "tolvane_get_account_info": [_E, c_int],
    "tolvane_set_directory_info": [_E, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_send_directory_info_request": [_E, c_char_p, c_size_t],
    "tolvane_find_by_email": [_E, c_char_p, c_size_t],
    "tolvane_find_by_interest": [_E, c_char_p, c_size_t],
    "tolvane_find_by_information": [_E, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_send_friend_invite": [_E, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_join_chat": [_E, c_char_p, c_size_t, c_int],
    "tolvane_leave_chat": [_E, c_int],
    "tolvane_send_chat_message": [_E, c_int, c_char_p, c_size_t],
    "tolvane_get_chat_id": [_E, c_char_p, c_size_t, POINTER(c_int)],
    "tolvane_last_chat_id": [_E, POINTER(c_int)],
    "tolvane_send_direct_im_request": [_E, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_send_game_request": [_E, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_send_video_request": [_E, c_char_p, c_size_t],
    "tolvane_send_talk_request": [_E, c_char_p, c_size_t],
    "tolvane_send_chat_invite": [_E, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_int, c_int],
    "tolvane_send_buddy_list": [_E, c_char_p, c_size_t, c_char_p, c_size_t, POINTER(c_char_p), POINTER(c_size_t), c_size_t],
    "tolvane_get_file_request": [_E, c_char_p, c_size_t],
    "tolvane_send_file": [_E, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t, c_int32, c_char_p, c_size_t],
    "tolvane_cancel_req": [_E, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_accept_dc": [_E, c_char_p, c_size_t],
    "tolvane_reject_dc": [_E, c_char_p, c_size_t],
    "tolvane_send_odc2_packet": [_E, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_send_dc_message": [_E, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_set_dc_typing": [_E, c_char_p, c_size_t, c_int],
    "tolvane_send_dc_file": [_E, c_char_p, c_size_t, c_char_p, c_size_t],
    "tolvane_close_dc_connection": [_E, c_char_p, c_size_t],
    "tolvane_send_oft2_data": [_E, c_char_p, c_size_t],
    "tolvane_accept_file": [_E, c_char_p, c_size_t],
    "tolvane_reject_file": [_E],
    "tolvane_in_file_transfer": [_E, POINTER(c_int)],
    "tolvane_update_buddy_icon": [_E, c_char_p, c_size_t, c_int],
    "tolvane_bart_send": [_E, c_int32, c_char_p, c_size_t],
    "tolvane_get_buddy_icon": [_E, c_char_p, c_size_t, c_char_p, c_size_t, c_int],
    "tolvane_pause_reading": [_E, c_int],
    "tolvane_reading_paused": [_E, POINTER(c_int)],
    # END GENERATED methods
}

_LOOPBACK_PROTOTYPES = {
    "tolvane_server_start": ([c_char_p, c_uint16, POINTER(c_void_p)], c_int),
    "tolvane_server_add_account": ([c_void_p, c_char_p, c_size_t, c_char_p, c_size_t], c_int),
    "tolvane_server_add_stored_buddy": ([c_void_p, c_char_p, c_size_t, c_char_p, c_size_t, c_char_p, c_size_t],
                                        c_int),
    "tolvane_server_port": ([c_void_p], c_uint16),
    "tolvane_server_is_online": ([c_void_p, c_char_p, c_size_t], c_int),
    "tolvane_server_stop": ([c_void_p], None),
    "tolvane_last_error": ([POINTER(c_size_t)], POINTER(c_char)),
    "tolvane_free": ([c_void_p], None),
}


def _declare(lib: ctypes.CDLL, prototypes: Dict[str, Any]) -> None:
    for name, spec in prototypes.items():
        fn = getattr(lib, name)
        if isinstance(spec, tuple):
            fn.argtypes, fn.restype = spec
        else:
            fn.argtypes, fn.restype = spec, c_int


lib = ctypes.CDLL(_library_path("ENGINE"))
_declare(lib, _PROTOTYPES)
_declare(lib, _PROPERTIES)
_declare(lib, _METHODS)

_loopback: Optional[ctypes.CDLL] = None


def loopback() -> ctypes.CDLL:
    """The loopback server's library, loaded when first asked for."""
    global _loopback
    if _loopback is None:
        handle = ctypes.CDLL(_library_path("LOOPBACK"))
        _declare(handle, _LOOPBACK_PROTOTYPES)
        _loopback = handle
    return _loopback


def take_error(library: ctypes.CDLL = lib) -> str:
    """The calling thread's last error message (Latin-1 decoded)."""
    size = c_size_t(0)
    p = library.tolvane_last_error(ctypes.byref(size))
    if not p:
        return "out of memory"
    try:
        return ctypes.string_at(p, size.value).decode("latin-1")
    finally:
        library.tolvane_free(p)


def take_bytes(p: "ctypes._Pointer[c_char]", size: int) -> bytes:
    """A string the library allocated, copied and freed."""
    try:
        return ctypes.string_at(p, size) if size else b""
    finally:
        lib.tolvane_free(p)


def view(address: Optional[int], size: int) -> bytes:
    """Bytes a callback received as pointer + length."""
    return ctypes.string_at(address, size) if size and address else b""
