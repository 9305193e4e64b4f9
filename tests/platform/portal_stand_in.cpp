// Test helper: a stand-in for the XDG desktop portal's file chooser on the session bus.
//   portal_stand_in VERSION ANSWER
// offers the chooser interface at VERSION and answers every OpenFile with ANSWER: a URI to pick,
// or "cancel". Prints "ready" once it owns the portal's name, and for every request a line
// "title=TITLE directory=0|1"; ends when standard input closes.
#include <dbus/dbus.h>
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";

// Builds the Response's results dictionary a{sv} with a single "uris" entry whose variant holds an
// array of exactly one string. For a cancel the caller passes an empty string, so the client still
// finds one URI, and it is empty. Containers are closed innermost first, the reverse of the order
// they were opened in, as libdbus requires before the parent container takes further values.
void AppendUris(DBusMessageIter* args, const std::string& uri) {
  DBusMessageIter dict;
  DBusMessageIter entry;
  DBusMessageIter variant;
  DBusMessageIter list;
  const char* key = "uris";
  const char* value = uri.c_str();
  dbus_message_iter_open_container(args, DBUS_TYPE_ARRAY, "{sv}", &dict);
  dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, "as", &variant);
  dbus_message_iter_open_container(&variant, DBUS_TYPE_ARRAY, "s", &list);
  dbus_message_iter_append_basic(&list, DBUS_TYPE_STRING, &value);
  dbus_message_iter_close_container(&variant, &list);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(&dict, &entry);
  dbus_message_iter_close_container(args, &dict);
}

// OpenFile(parent, title, options): the title, the "directory" option and the handle token.
void ReadRequest(DBusMessage* call, std::string& title, bool& directory, std::string& token) {
  DBusMessageIter args;
  DBusMessageIter options;
  if (!dbus_message_iter_init(call, &args)) return;
  // The first argument, the parent window, is skipped; the title follows it as a string.
  dbus_message_iter_next(&args);
  const char* text = "";
  dbus_message_iter_get_basic(&args, &text);
  title = text;
  dbus_message_iter_next(&args);
  // The third argument is the options a{sv}. For each entry its key is read and its variant
  // opened; only "directory" (a boolean) and "handle_token" (a string) are taken, and other keys
  // are ignored. A call with no arguments returns early, leaving every output as the caller set
  // it.
  dbus_message_iter_recurse(&args, &options);
  for (; dbus_message_iter_get_arg_type(&options) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&options)) {
    DBusMessageIter entry;
    DBusMessageIter variant;
    dbus_message_iter_recurse(&options, &entry);
    const char* key = "";
    dbus_message_iter_get_basic(&entry, &key);
    dbus_message_iter_next(&entry);
    dbus_message_iter_recurse(&entry, &variant);
    if (std::string(key) == "directory") {
      dbus_bool_t value = FALSE;
      dbus_message_iter_get_basic(&variant, &value);
      directory = value;
    } else if (std::string(key) == "handle_token") {
      const char* value = "";
      dbus_message_iter_get_basic(&variant, &value);
      token = value;
    }
  }
}

void Answer(DBusConnection* bus, DBusMessage* call, const std::string& answer) {
  std::string title;
  bool directory = false;
  // "t" is the token used when the request carries no handle_token.
  std::string token = "t";
  ReadRequest(call, title, directory, token);
  std::printf("title=%s directory=%d\n", title.c_str(), directory ? 1 : 0);
  std::fflush(stdout);

  // The request path follows the portal's rule: the caller's unique name without its leading ':'
  // and with '.' turned to '_', then the token. A sender ":1.42" with token "t" gives
  // "/org/freedesktop/portal/desktop/request/1_42/t".
  std::string sender = dbus_message_get_sender(call);
  sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  std::string handle = std::string(kPath) + "/request/" + sender + "/" + token;
  // The method reply carries that handle path and is sent before the Response signal on the same
  // connection, so the client receives the path first.
  DBusMessage* reply = dbus_message_new_method_return(call);
  const char* path = handle.c_str();
  dbus_message_append_args(reply, DBUS_TYPE_OBJECT_PATH, &path, DBUS_TYPE_INVALID);
  dbus_connection_send(bus, reply, nullptr);
  dbus_message_unref(reply);

  DBusMessage* response =
      dbus_message_new_signal(handle.c_str(), "org.freedesktop.portal.Request", "Response");
  // Response code 0 reports a chosen file and 1 a cancel. Any ANSWER other than "cancel" is sent
  // unchanged as the URI.
  dbus_uint32_t code = answer == "cancel" ? 1 : 0;
  DBusMessageIter args;
  dbus_message_iter_init_append(response, &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_UINT32, &code);
  AppendUris(&args, answer == "cancel" ? std::string() : answer);
  // The signal goes only to the caller, not to every listener. The flush pushes both the reply and
  // the signal out before the loop waits again.
  dbus_message_set_destination(response, dbus_message_get_sender(call));
  dbus_connection_send(bus, response, nullptr);
  dbus_message_unref(response);
  dbus_connection_flush(bus);
}

// Any Properties.Get is answered with VERSION in a uint32 variant, whatever interface and property
// it names.
void AnswerVersion(DBusConnection* bus, DBusMessage* call, dbus_uint32_t version) {
  DBusMessage* reply = dbus_message_new_method_return(call);
  DBusMessageIter args;
  DBusMessageIter variant;
  dbus_message_iter_init_append(reply, &args);
  dbus_message_iter_open_container(&args, DBUS_TYPE_VARIANT, "u", &variant);
  dbus_message_iter_append_basic(&variant, DBUS_TYPE_UINT32, &version);
  dbus_message_iter_close_container(&args, &variant);
  dbus_connection_send(bus, reply, nullptr);
  dbus_message_unref(reply);
  dbus_connection_flush(bus);
}

}  // namespace

int main(int argc, char** argv) {
  // Exit codes are 2 for a wrong argument count, 3 without a session bus, and 4 when the portal
  // name cannot be owned. A VERSION that is not a number parses as 0.
  if (argc != 3) return 2;
  const auto version = static_cast<dbus_uint32_t>(std::strtoul(argv[1], nullptr, 10));
  const std::string answer = argv[2];
  DBusError error;
  dbus_error_init(&error);
  DBusConnection* bus = dbus_bus_get(DBUS_BUS_SESSION, &error);
  if (!bus) return 3;
  // DO_NOT_QUEUE makes the request fail at once when another process owns the name, instead of
  // waiting in line for it.
  if (dbus_bus_request_name(bus, "org.freedesktop.portal.Desktop", DBUS_NAME_FLAG_DO_NOT_QUEUE,
                            &error) != DBUS_REQUEST_NAME_REPLY_PRIMARY_OWNER) {
    return 4;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  for (;;) {
    // The zero timeout only peeks at standard input. Bytes that are read are discarded; only end
    // of file or a read error stops the loop.
    pollfd input{0, POLLIN, 0};
    if (poll(&input, 1, 0) > 0) {
      char c;
      if (read(0, &c, 1) <= 0) break;
    }
    // Waits up to 20 ms for bus traffic. It returns false once the connection is gone, which also
    // ends the program.
    if (!dbus_connection_read_write(bus, 20)) break;
    // Every queued message is handled before the next poll. Method calls other than the two below
    // get no reply and are only released.
    while (DBusMessage* call = dbus_connection_pop_message(bus)) {
      if (dbus_message_is_method_call(call, "org.freedesktop.DBus.Properties", "Get")) {
        AnswerVersion(bus, call, version);
      } else if (dbus_message_is_method_call(call, "org.freedesktop.portal.FileChooser",
                                             "OpenFile")) {
        Answer(bus, call, answer);
      }
      dbus_message_unref(call);
    }
  }
  dbus_connection_unref(bus);
  return 0;
}
