/*
 * Asks the login service over D-Bus whether the caller's session is marked as locked.
 * session_locked_hint() opens a private connection, sends one property request and blocks for the
 * reply up to the given timeout, and locked_hint_of() decodes it. Failures on the way give false,
 * so false can also mean unknown.
 */
#include "platform/session_lock.h"

#include <dbus/dbus.h>

namespace vl {

namespace {

// A connection of our own (never the shared one another library may hold), closed when done.
DBusConnection* connect(const std::string& address, DBusError* error) {
    if (address.empty()) return dbus_bus_get_private(DBUS_BUS_SYSTEM, error);
    DBusConnection* c = dbus_connection_open_private(address.c_str(), error);
    // Opening by address does not register with the bus, unlike dbus_bus_get_private(). A private
    // connection must be closed before its last reference is dropped.
    if (c && !dbus_bus_register(c, error)) {
        dbus_connection_close(c);
        dbus_connection_unref(c);
        return nullptr;
    }
    return c;
}

}  // namespace

bool locked_hint_of(DBusMessage* reply) {
    if (!reply || dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_METHOD_RETURN) return false;
    DBusMessageIter args;
    if (!dbus_message_iter_init(reply, &args) || dbus_message_iter_get_arg_type(&args) != DBUS_TYPE_VARIANT)
        return false;
    DBusMessageIter value;
    dbus_message_iter_recurse(&args, &value);
    // The property arrives wrapped in a variant; its inner type is checked because get_basic
    // writes as many bytes as that type has.
    if (dbus_message_iter_get_arg_type(&value) != DBUS_TYPE_BOOLEAN) return false;
    dbus_bool_t locked = FALSE;
    dbus_message_iter_get_basic(&value, &locked);
    return locked != FALSE;
}

bool session_locked_hint(const std::string& address, int timeout_ms) {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection* c = connect(address, &error);
    if (!c) {
        dbus_error_free(&error);
        return false;
    }
    // Registering makes libdbus end the process on a disconnect by default.
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    bool locked = false;
    if (DBusMessage* call = dbus_message_new_method_call("org.freedesktop.login1", "/org/freedesktop/login1/session/auto",
                                                         "org.freedesktop.DBus.Properties", "Get")) {
        const char* iface = "org.freedesktop.login1.Session";
        const char* name = "LockedHint";
        if (dbus_message_append_args(call, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID)) {
            DBusMessage* reply = dbus_connection_send_with_reply_and_block(c, call, timeout_ms, &error);
            // The reply is null after an error or timeout, which reads as not locked.
            locked = locked_hint_of(reply);
            if (reply) dbus_message_unref(reply);
        }
        dbus_message_unref(call);
    }
    dbus_error_free(&error);
    dbus_connection_close(c);
    dbus_connection_unref(c);
    return locked;
}

}  // namespace vl
