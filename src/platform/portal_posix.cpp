// The XDG desktop portal's file chooser, spoken to on the session bus with libdbus.
#include <dbus/dbus.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>

#include "platform/desktop.h"
#include "platform/files.h"
#include "platform/process.h"

namespace port {
namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kChooserInterface = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequestInterface = "org.freedesktop.portal.Request";
// Choosing folders came with version 3 of the chooser interface.
constexpr uint32_t kFirstVersionWithFolders = 3;
// Each blocking call to the portal waits up to this long; a timeout yields an empty reply, which
// callers treat as the portal being unavailable.
constexpr int kCallTimeoutMs = 10000;
// The wait for the chooser's answer wakes this often but has no deadline of its own: it lasts
// until the Response arrives or the connection drops.
constexpr int kPollMs = 500;

// The connection is opened privately, so libdbus requires it to be closed before its last
// reference goes.
struct ConnectionDeleter {
  void operator()(DBusConnection* connection) const {
    dbus_connection_close(connection);
    dbus_connection_unref(connection);
  }
};
struct MessageDeleter {
  void operator()(DBusMessage* message) const { dbus_message_unref(message); }
};
using Connection = std::unique_ptr<DBusConnection, ConnectionDeleter>;
using Message = std::unique_ptr<DBusMessage, MessageDeleter>;

// Wraps a DBusError so it is initialised and freed exactly once; operator& is overloaded so that
// writing &error hands libdbus the DBusError* it expects. Copying is forbidden because two copies
// would free the same error.
class Error {
 public:
  Error() { dbus_error_init(&error_); }
  ~Error() { dbus_error_free(&error_); }
  Error(const Error&) = delete;
  Error& operator=(const Error&) = delete;
  DBusError* operator&() { return &error_; }

 private:
  DBusError error_;
};

// The session bus's address, read afresh on every call (libdbus would read it once per process).
// Without one libdbus would try to start a bus of its own through X11; only a bus that is
// already there may answer.
std::optional<std::string> SessionBusAddress() {
  if (auto address = GetEnvironment("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) {
    return address;
  }
  auto runtime = GetEnvironment("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty() || !StatPath(*runtime + "/bus").exists) return std::nullopt;
  return "unix:path=" + *runtime + "/bus";
}

// Sends a method call and blocks for its reply; any error detail is dropped, so failure and
// timeout both come back as a null Message.
Message Call(DBusConnection* bus, DBusMessage* request) {
  Error error;
  return Message(dbus_connection_send_with_reply_and_block(bus, request, kCallTimeoutMs, &error));
}

// Asks the portal's Properties interface for the chooser's "version". The reply must be a variant
// holding a uint32; any other shape gives nullopt.
std::optional<uint32_t> ChooserVersion(DBusConnection* bus) {
  Message request(dbus_message_new_method_call(kPortalName, kPortalPath,
                                               "org.freedesktop.DBus.Properties", "Get"));
  if (!request) return std::nullopt;
  const char* interface = kChooserInterface;
  const char* property = "version";
  dbus_message_append_args(request.get(), DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &property,
                           DBUS_TYPE_INVALID);
  Message reply = Call(bus, request.get());
  if (!reply) return std::nullopt;
  DBusMessageIter iter;
  DBusMessageIter variant;
  if (!dbus_message_iter_init(reply.get(), &iter) ||
      dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT) {
    return std::nullopt;
  }
  dbus_message_iter_recurse(&iter, &variant);
  if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_UINT32) return std::nullopt;
  dbus_uint32_t version = 0;
  dbus_message_iter_get_basic(&variant, &version);
  return version;
}

// Appends one {sv} entry to an open options dictionary. The variant's signature is the single type
// code, for example "b" for DBUS_TYPE_BOOLEAN; value points at the value itself, which for a
// string is a pointer to a const char*.
void AppendOption(DBusMessageIter* dict, const char* key, int type, const void* value) {
  const char signature[2] = {static_cast<char>(type), '\0'};
  DBusMessageIter entry;
  DBusMessageIter variant;
  dbus_message_iter_open_container(dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entry);
  dbus_message_iter_append_basic(&entry, DBUS_TYPE_STRING, &key);
  dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant);
  dbus_message_iter_append_basic(&variant, type, value);
  dbus_message_iter_close_container(&entry, &variant);
  dbus_message_iter_close_container(dict, &entry);
}

// The request object the portal will answer on, known before the call so that no answer can
// arrive before we listen for it.
std::string RequestPath(DBusConnection* bus, const std::string& token) {
  // The unique name loses its leading colon and has dots turned into underscores, so ":1.42" with
  // token "tottles900" gives /org/freedesktop/portal/desktop/request/1_42/tottles900. With no
  // unique name the sender part is empty.
  const char* unique = dbus_bus_get_unique_name(bus);
  std::string sender = unique ? unique : "";
  if (!sender.empty() && sender.front() == ':') sender.erase(0, 1);
  for (char& c : sender) {
    if (c == '.') c = '_';
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

// Subscribes to Response signals from the Request interface on one object path; it fails only when
// the bus reports an error for the rule.
bool ListenFor(DBusConnection* bus, const std::string& path) {
  std::string rule = "type='signal',interface='" + std::string(kRequestInterface) +
                     "',member='Response',path='" + path + "'";
  Error error;
  dbus_bus_add_match(bus, rule.c_str(), &error);
  return !dbus_error_is_set(&error);
}

// The first URI of a Response's results, or empty.
std::string FirstUri(DBusMessageIter* results) {
  // Walks the a{sv} results for the "uris" key. A "uris" value that is not an array of strings, or
  // an empty array, ends the search with an empty result instead of looking further.
  if (dbus_message_iter_get_arg_type(results) != DBUS_TYPE_ARRAY) return {};
  DBusMessageIter entries;
  dbus_message_iter_recurse(results, &entries);
  for (; dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY;
       dbus_message_iter_next(&entries)) {
    DBusMessageIter entry;
    dbus_message_iter_recurse(&entries, &entry);
    if (dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING) continue;
    const char* key = nullptr;
    dbus_message_iter_get_basic(&entry, &key);
    if (std::string_view(key) != "uris" || !dbus_message_iter_next(&entry) ||
        dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) {
      continue;
    }
    DBusMessageIter variant;
    DBusMessageIter uris;
    dbus_message_iter_recurse(&entry, &variant);
    if (dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) return {};
    dbus_message_iter_recurse(&variant, &uris);
    if (dbus_message_iter_get_arg_type(&uris) != DBUS_TYPE_STRING) return {};
    const char* uri = nullptr;
    dbus_message_iter_get_basic(&uris, &uri);
    return uri;
  }
  return {};
}

// Starts as Cancelled, so a malformed answer, a non-zero code or a URI that PathFromFileUri
// rejects all read as a cancelled choice; only a converted path becomes Chosen.
FolderChoice ReadResponse(DBusMessage* response) {
  FolderChoice choice;
  choice.via = "portal";
  choice.outcome = FolderChoice::Outcome::Cancelled;
  DBusMessageIter iter;
  if (!dbus_message_iter_init(response, &iter) ||
      dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_UINT32) {
    return choice;
  }
  dbus_uint32_t code = 1;
  dbus_message_iter_get_basic(&iter, &code);
  // 0 chosen, 1 cancelled by the player, 2 ended another way.
  if (code != 0 || !dbus_message_iter_next(&iter)) return choice;
  if (auto path = PathFromFileUri(FirstUri(&iter))) {
    choice.outcome = FolderChoice::Outcome::Chosen;
    choice.folder = *path;
  }
  return choice;
}

}  // namespace

FolderChoice ChooseFolderThroughPortal(std::string_view title) {
  FolderChoice unavailable;
  auto address = SessionBusAddress();
  if (!address) return unavailable;
  Error error;
  Connection bus(dbus_connection_open_private(address->c_str(), &error));
  if (!bus) return unavailable;
  // Without this, libdbus would end the whole process if the bus went away.
  dbus_connection_set_exit_on_disconnect(bus.get(), FALSE);
  // Registering gives the connection its unique name, which RequestPath needs.
  if (!dbus_bus_register(bus.get(), &error)) return unavailable;
  auto version = ChooserVersion(bus.get());
  // The "directory" option below is only understood from version 3, so older choosers are treated
  // as unavailable.
  if (!version || *version < kFirstVersionWithFolders) return unavailable;

  // The token depends only on the process id, so every call from one process expects the same
  // request path.
  std::string token = "tottles" + std::to_string(getpid());
  std::string expected = RequestPath(bus.get(), token);
  // The match is added before OpenFile is sent, so a Response that comes quickly is not lost.
  if (!ListenFor(bus.get(), expected)) return unavailable;

  Message request(
      dbus_message_new_method_call(kPortalName, kPortalPath, kChooserInterface, "OpenFile"));
  if (!request) return unavailable;
  std::string titleText(title);
  // An empty parent string names no parent window.
  const char* parent = "";
  const char* titleArg = titleText.c_str();
  const char* tokenArg = token.c_str();
  const char* acceptLabel = "Choose";
  dbus_bool_t yes = TRUE;
  DBusMessageIter args;
  DBusMessageIter options;
  dbus_message_iter_init_append(request.get(), &args);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &parent);
  dbus_message_iter_append_basic(&args, DBUS_TYPE_STRING, &titleArg);
  dbus_message_iter_open_container(&args, DBUS_TYPE_ARRAY, "{sv}", &options);
  // handle_token lets the portal put its request object at the path computed above.
  AppendOption(&options, "handle_token", DBUS_TYPE_STRING, &tokenArg);
  AppendOption(&options, "accept_label", DBUS_TYPE_STRING, &acceptLabel);
  AppendOption(&options, "modal", DBUS_TYPE_BOOLEAN, &yes);
  AppendOption(&options, "directory", DBUS_TYPE_BOOLEAN, &yes);
  dbus_message_iter_close_container(&args, &options);

  // The reply carries only the request handle; the chosen folder arrives later in a Response
  // signal.
  Message reply = Call(bus.get(), request.get());
  if (!reply) return unavailable;
  const char* handle = nullptr;
  if (!dbus_message_get_args(reply.get(), nullptr, DBUS_TYPE_OBJECT_PATH, &handle,
                             DBUS_TYPE_INVALID)) {
    return unavailable;
  }
  // Portals older than the handle token answer on a path of their own choosing.
  std::string path = handle;
  // When the handle differs from the expected path, that path is listened to as well; the first
  // match rule stays in place.
  if (path != expected && !ListenFor(bus.get(), path)) return unavailable;

  // read_write returns false once the connection is closed; each wake drains every queued message
  // and drops all but the Response on the request path.
  while (dbus_connection_read_write(bus.get(), kPollMs)) {
    while (Message message{dbus_connection_pop_message(bus.get())}) {
      if (dbus_message_is_signal(message.get(), kRequestInterface, "Response") &&
          dbus_message_has_path(message.get(), path.c_str())) {
        return ReadResponse(message.get());
      }
    }
  }
  // Reached only when the connection ends before any Response, which counts as the portal being
  // unavailable.
  return unavailable;
}

}  // namespace port
