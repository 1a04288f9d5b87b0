// The session's lock as logind tells it: a private message bus with a stand-in for logind that answers the
// LockedHint property, and the answers without a bus or without logind.
#include <gtest/gtest.h>

#include <dbus/dbus.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>

#include "fixtures/temp_dir.h"
#include "platform/session_lock.h"

extern char** environ;

namespace vl {
namespace {

// A bus daemon of the test's own on a socket in a fresh folder; stopped by its process id.
class PrivateBus {
public:
    PrivateBus() {
        socket_ = dir_.file("bus");
        address_ = "unix:path=" + socket_;
        const std::string listen = "--address=" + address_;
        const char* argv[] = {"dbus-daemon", "--session", "--nofork", "--nopidfile", listen.c_str(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawnp(&pid_, "dbus-daemon", &actions, nullptr, const_cast<char* const*>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        // The daemon is up once it answers a connection (its socket is made a moment before it listens); one
        // that ended could not start. The minute only bounds a daemon that hangs.
        for (int i = 0; i < 6000 && pid_ > 0 && !answers(); ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
            else usleep(10000);
        }
    }
    ~PrivateBus() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    bool up() const { return pid_ > 0; }
    const std::string& address() const { return address_; }

private:
    bool answers() const {
        if (!std::filesystem::exists(socket_)) return false;
        DBusError error;
        dbus_error_init(&error);
        DBusConnection* c = dbus_connection_open_private(address_.c_str(), &error);
        const bool ok = c && dbus_bus_register(c, &error);
        dbus_error_free(&error);
        if (c) {
            dbus_connection_close(c);
            dbus_connection_unref(c);
        }
        return ok;
    }

    test::TempDir dir_;
    std::string socket_, address_;
    pid_t pid_ = -1;
};

// Takes logind's name on the bus and answers every Get of the session's LockedHint with `locked`.
class FakeLogind {
public:
    FakeLogind(const std::string& address, bool locked) : locked_(locked) {
        DBusError error;
        dbus_error_init(&error);
        c_ = dbus_connection_open_private(address.c_str(), &error);
        if (c_ && dbus_bus_register(c_, &error)) {
            // The name's last owner may have closed its connection before the bus has let the name go: wait
            // in the name's queue until the bus hands it over.
            const int reply = dbus_bus_request_name(c_, kName, 0, &error);
            ready_ = reply == DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER ||
                     (reply == DBUS_REQUEST_NAME_REPLY_IN_QUEUE && name_acquired());
        }
        dbus_error_free(&error);
        if (ready_) thread_ = std::thread([this] { serve(); });
    }
    ~FakeLogind() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
        if (c_) {
            dbus_connection_close(c_);
            dbus_connection_unref(c_);
        }
    }
    bool ready() const { return ready_; }

private:
    static constexpr const char* kName = "org.freedesktop.login1";

    // Reads the bus until it says the name is ours; the minute only bounds a bus that hangs.
    bool name_acquired() {
        for (int i = 0; i < 600 && dbus_connection_read_write(c_, 100); ++i)
            while (DBusMessage* m = dbus_connection_pop_message(c_)) {
                const char* name = nullptr;
                const bool ours = dbus_message_is_signal(m, "org.freedesktop.DBus", "NameAcquired") &&
                                  dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) &&
                                  std::strcmp(name, kName) == 0;
                dbus_message_unref(m);
                if (ours) return true;
            }
        return false;
    }

    void serve() {
        while (!stop_ && dbus_connection_read_write(c_, 20)) {
            while (DBusMessage* m = dbus_connection_pop_message(c_)) {
                if (dbus_message_is_method_call(m, "org.freedesktop.DBus.Properties", "Get") &&
                    std::strcmp(dbus_message_get_path(m), "/org/freedesktop/login1/session/auto") == 0)
                    answer(m);
                dbus_message_unref(m);
            }
        }
    }
    void answer(DBusMessage* call) {
        const char *iface = nullptr, *name = nullptr;
        if (!dbus_message_get_args(call, nullptr, DBUS_TYPE_STRING, &iface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID) ||
            std::strcmp(iface, "org.freedesktop.login1.Session") != 0 || std::strcmp(name, "LockedHint") != 0)
            return;
        DBusMessage* reply = dbus_message_new_method_return(call);
        DBusMessageIter args, value;
        dbus_message_iter_init_append(reply, &args);
        dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, DBUS_TYPE_BOOLEAN_AS_STRING, &value);
        const dbus_bool_t v = locked_ ? TRUE : FALSE;
        dbus_message_iter_append_basic(&value, DBUS_TYPE_BOOLEAN, &v);
        dbus_message_iter_close_container(&args, &value);
        dbus_connection_send(c_, reply, nullptr);
        dbus_message_unref(reply);
    }

    DBusConnection* c_ = nullptr;
    bool locked_ = false, ready_ = false;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

TEST(SessionLock, TakesLogindsLockedHintFromTheBus) {
    PrivateBus bus;
    if (!bus.up()) GTEST_SKIP() << "dbus-daemon could not be started";
    // No logind on the bus: the bus answers that nobody has the name.
    EXPECT_FALSE(session_locked_hint(bus.address(), 2000));
    for (const bool locked : {true, false}) {
        FakeLogind logind(bus.address(), locked);
        ASSERT_TRUE(logind.ready());
        // The limit is far beyond a loaded machine's round trip over the bus: only the answer ends the call.
        EXPECT_EQ(session_locked_hint(bus.address(), 60000), locked);
    }
}

TEST(SessionLock, NoBusIsNotLocked) {
    test::TempDir dir;
    EXPECT_FALSE(session_locked_hint("unix:path=" + dir.file("no_bus"), 2000));
}

// Replies logind could give: only a variant holding a true boolean reads as locked.
TEST(SessionLock, ReadsOnlyAVariantBooleanAsTheHint) {
    struct Case {
        const char* name;
        int type;          // of the value inside the variant; DBUS_TYPE_INVALID: no argument at all
        bool wrapped;      // in a variant
        bool locked;       // the expected reading
    };
    const Case cases[] = {
        {"variant true", DBUS_TYPE_BOOLEAN, true, true},
        {"variant false", DBUS_TYPE_BOOLEAN, true, false},
        {"bare true", DBUS_TYPE_BOOLEAN, false, false},
        {"variant text", DBUS_TYPE_STRING, true, false},
        {"no argument", DBUS_TYPE_INVALID, false, false},
    };
    for (const Case& c : cases) {
        DBusMessage* reply = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
        DBusMessageIter args, value;
        dbus_message_iter_init_append(reply, &args);
        const dbus_bool_t yes = !std::strcmp(c.name, "variant false") ? FALSE : TRUE;
        const char* text = "true";
        if (c.type != DBUS_TYPE_INVALID) {
            DBusMessageIter* into = &args;
            if (c.wrapped) {
                const char* sig = c.type == DBUS_TYPE_BOOLEAN ? DBUS_TYPE_BOOLEAN_AS_STRING : DBUS_TYPE_STRING_AS_STRING;
                dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, sig, &value);
                into = &value;
            }
            if (c.type == DBUS_TYPE_BOOLEAN) dbus_message_iter_append_basic(into, DBUS_TYPE_BOOLEAN, &yes);
            else dbus_message_iter_append_basic(into, DBUS_TYPE_STRING, &text);
            if (c.wrapped) dbus_message_iter_close_container(&args, &value);
        }
        EXPECT_EQ(locked_hint_of(reply), c.locked) << c.name;
        dbus_message_unref(reply);
    }
    // An error reply is no answer.
    DBusMessage* error = dbus_message_new(DBUS_MESSAGE_TYPE_ERROR);
    EXPECT_FALSE(locked_hint_of(error));
    dbus_message_unref(error);
}

}  // namespace
}  // namespace vl
