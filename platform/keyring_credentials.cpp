// The desktop keyring's credentials through libsecret's asynchronous calls, each with a time limit.
#include "platform/keyring_credentials.h"

#include <libsecret/secret.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <functional>
#include <memory>
#include <sys/stat.h>

namespace {

template <auto release>
struct releaser_t
{
  template <class T>
  void operator()(T *p) const
  {
    release(p);
  }
};
template <class T>
using object_ptr = std::unique_ptr<T, releaser_t<g_object_unref>>;
using error_ptr = std::unique_ptr<GError, releaser_t<g_error_free>>;
using table_ptr = std::unique_ptr<GHashTable, releaser_t<g_hash_table_unref>>;
using value_ptr = std::unique_ptr<SecretValue, releaser_t<secret_value_unref>>;
using variant_ptr = std::unique_ptr<GVariant, releaser_t<g_variant_unref>>;
using text_ptr = std::unique_ptr<gchar, releaser_t<g_free>>;

// A list of objects with a reference on each.
struct object_list_t
{
  object_list_t() = default;
  ~object_list_t() { g_list_free_full(head, g_object_unref); }
  object_list_t(const object_list_t &) = delete;
  object_list_t &operator=(const object_list_t &) = delete;

  GList *head = nullptr;
};

// The process's wait hook (set_keyring_wait_hook).
std::atomic<keyring_wait_hook_t> wait_hook {nullptr};

constexpr const char service_name[] = "org.freedesktop.secrets";
constexpr const char service_path[] = "/org/freedesktop/secrets";
constexpr const char target_attribute[] = "target";
constexpr const char user_attribute[] = "user";

const SecretSchema *credential_schema()
{
  static const SecretSchema schema = [] {
    SecretSchema s {};
    s.name = keyring_schema_name;
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {target_attribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {user_attribute, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

// D-Bus carries only UTF-8 without zero bytes.
bool bus_text(std::string_view text)
{
  return g_utf8_validate(text.data(), gssize(text.size()), nullptr) != 0;
}

// The session bus's address: the one given, else the socket "bus" of the runtime folder; empty when there is
// none. (GIO's own look-up would launch a new bus as its last resort; a password store must not.)
std::string session_bus_address(const session_bus_env_t &bus)
{
  if ( !bus.bus_address.empty() )
    return bus.bus_address;
  if ( bus.runtime_dir.empty() )
    return {};
  const std::string path = bus.runtime_dir + "/bus";
  struct stat st;
  if ( stat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) )
    return {};
  const text_ptr escaped(g_dbus_address_escape_value(path.c_str()));
  return std::string("unix:path=") + escaped.get();
}

// The errno value of a failed call (null: a call that never came back), with the service's message in *why.
int failure(const GError *error, std::string *why)
{
  int rc = EIO;
  if ( error == nullptr || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED) // only time-outs cancel
       || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)
       || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMEOUT)
       || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_TIMED_OUT)
       || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) )
  {
    if ( why != nullptr )
      *why = "the keyring did not answer in time";
    return ETIMEDOUT;
  }
  if ( g_error_matches(error, SECRET_ERROR, SECRET_ERROR_IS_LOCKED) )
    rc = EACCES;
  else if ( g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN)
            || g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER) )
    rc = ENOTCONN;
  if ( why != nullptr )
    *why = error->message;
  return rc;
}

void keep_result(GObject *, GAsyncResult *result, gpointer slot)
{
  *static_cast<GAsyncResult **>(slot) = static_cast<GAsyncResult *>(g_object_ref(result));
}

using start_t = std::function<void(GCancellable *, GAsyncReadyCallback, gpointer)>;

// One operation on the keyring: a main context of its own, pushed as the thread's default while the operation
// lasts, so that the results of its calls come back here and are never dispatched by anyone else's loop; and a
// hold on the session bus's connection and the service's object for that time.
class keyring_session_t
{
public:
  keyring_session_t(const session_bus_env_t &bus, const keyring_credentials_t::timeouts_t &timeouts, std::string *why)
    : bus_(bus), timeouts_(timeouts), why_(why), context_(g_main_context_new())
  {
    g_main_context_push_thread_default(context_);
  }
  ~keyring_session_t()
  {
    service_.reset();
    connection_.reset();
    // What the objects leave to this context (the ends of their signal subscriptions, which hold the connection)
    // runs now: nobody runs the context later.
    while ( g_main_context_iteration(context_, FALSE) )
    {
    }
    g_main_context_pop_thread_default(context_);
    g_main_context_unref(context_);
  }
  keyring_session_t(const keyring_session_t &) = delete;
  keyring_session_t &operator=(const keyring_session_t &) = delete;

  // Connects to the session bus: 0, ENOTCONN or the error.
  int connect()
  {
    const std::string address = session_bus_address(bus_);
    if ( address.empty() )
    {
      if ( why_ != nullptr )
        *why_ = "no session bus";
      return ENOTCONN;
    }
    const int rc = call(
      timeouts_.answer,
      [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) { g_bus_get(G_BUS_TYPE_SESSION, c, cb, d); },
      [&](GAsyncResult *done, GError **error) { connection_.reset(g_bus_get_finish(done, error)); });
    // The process's shared connection, which libsecret's objects use too. It lasts while someone holds it, so
    // the next operation connects afresh to the bus the environment names then; and a bus that goes away must
    // not end the process.
    if ( connection_ != nullptr )
      g_dbus_connection_set_exit_on_close(connection_.get(), FALSE);
    return rc == 0 || rc == ETIMEDOUT ? rc : ENOTCONN;
  }

  // Whether the service answers a ping (the bus starts it when it can): 0 or the error.
  int ping()
  {
    return call(
      timeouts_.answer,
      [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        g_dbus_connection_call(connection_.get(), service_name, service_path, "org.freedesktop.DBus.Peer", "Ping",
                               nullptr, nullptr, G_DBUS_CALL_FLAGS_NONE, -1, c, cb, d);
      },
      [&](GAsyncResult *done, GError **error) {
        const variant_ptr reply(g_dbus_connection_call_finish(connection_.get(), done, error));
      });
  }

  // Connects and makes the service's object on that connection: 0 or the error.
  int open()
  {
    if ( const int rc = connect(); rc != 0 )
      return rc;
    return call(
      timeouts_.answer,
      [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        secret_service_open(SECRET_TYPE_SERVICE, nullptr, SECRET_SERVICE_NONE, c, cb, d);
      },
      [&](GAsyncResult *done, GError **error) { service_.reset(secret_service_open_finish(done, error)); });
  }

  // The items of the target (all of them, with their secrets when unlocked and `load` is set): 0 or the error.
  int search(std::string_view target, bool load, object_list_t *items)
  {
    const std::string target_text(target);
    const table_ptr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char *>(target_attribute),
                        const_cast<char *>(target_text.c_str()));
    const auto flags = SecretSearchFlags(SECRET_SEARCH_ALL | (load ? SECRET_SEARCH_LOAD_SECRETS : 0));
    return call(
      timeouts_.answer,
      [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        secret_service_search(service_.get(), credential_schema(), attributes.get(), flags, c, cb, d);
      },
      [&](GAsyncResult *done, GError **error) {
        items->head = secret_service_search_finish(service_.get(), done, error);
      });
  }

  // Opens the service and finds the target's items (see search): 0, ENOKEY when there is none, or the error.
  int find(std::string_view target, bool load, object_list_t *items)
  {
    if ( target.empty() )
      return ENOKEY; // no credential has an empty target
    if ( !bus_text(target) )
      return EINVAL;
    if ( const int rc = open(); rc != 0 )
      return rc;
    if ( const int rc = search(target, load, items); rc != 0 )
      return rc;
    return items->head == nullptr ? ENOKEY : 0;
  }

  // Asks the service to unlock the objects (it may ask the user): 0, EACCES when one stays locked, or the error.
  int unlock(GList *objects)
  {
    int count = 0;
    const int rc = call(
      timeouts_.unlock,
      [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        secret_service_unlock(service_.get(), objects, c, cb, d);
      },
      [&](GAsyncResult *done, GError **error) {
        count = secret_service_unlock_finish(service_.get(), done, nullptr, error);
      });
    if ( rc != 0 || guint(count) == g_list_length(objects) )
      return rc;
    if ( why_ != nullptr )
      *why_ = "the keyring stayed locked";
    return EACCES;
  }

  // Unlocks those of the items that are locked: 0 or the error.
  int unlock_items(GList *items)
  {
    object_list_t locked;
    for ( GList *at = items; at != nullptr; at = at->next )
      if ( secret_item_get_locked(SECRET_ITEM(at->data)) )
        locked.head = g_list_prepend(locked.head, g_object_ref(at->data));
    return locked.head == nullptr ? 0 : unlock(locked.head);
  }

  // Loads the item's secret: 0 or the error.
  int load_secret(SecretItem *item)
  {
    return call(
      timeouts_.answer,
      [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) { secret_item_load_secret(item, c, cb, d); },
      [&](GAsyncResult *done, GError **error) { secret_item_load_secret_finish(item, done, error); });
  }

  // Unlocks the default collection when it is locked; *exists tells whether there is one: 0 or the error.
  int unlock_default_collection(bool *exists)
  {
    object_ptr<SecretCollection> collection;
    const int rc = call(
      timeouts_.answer,
      [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        secret_collection_for_alias(service_.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, c, cb, d);
      },
      [&](GAsyncResult *done, GError **error) { collection.reset(secret_collection_for_alias_finish(done, error)); });
    *exists = collection != nullptr;
    if ( rc != 0 || !*exists || !secret_collection_get_locked(collection.get()) )
      return rc;
    GList one = {collection.get(), nullptr, nullptr};
    return unlock(&one);
  }

  // Stores the credential in the default collection, in the item of the same target and user when there is one.
  // `limit`: the service may have to ask the user to make a default collection first.
  int store(const generic_credential_t &credential, std::chrono::milliseconds limit)
  {
    const table_ptr attributes(g_hash_table_new(g_str_hash, g_str_equal));
    g_hash_table_insert(attributes.get(), const_cast<char *>(target_attribute),
                        const_cast<char *>(credential.target.c_str()));
    g_hash_table_insert(attributes.get(), const_cast<char *>(user_attribute),
                        const_cast<char *>(credential.user.c_str()));
    const std::string label = "Quorvin akui: " + credential.target;
    static const char no_bytes[] = "";
    const char *bytes = credential.secret.empty() ? no_bytes : reinterpret_cast<const char *>(credential.secret.data());
    const value_ptr value(secret_value_new(bytes, gssize(credential.secret.size()), "application/octet-stream"));
    return call(
      limit,
      [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) {
        secret_service_store(service_.get(), credential_schema(), attributes.get(), SECRET_COLLECTION_DEFAULT,
                             label.c_str(), value.get(), c, cb, d);
      },
      [&](GAsyncResult *done, GError **error) { secret_service_store_finish(service_.get(), done, error); });
  }

  // Deletes the item: 0 or the error.
  int delete_item(SecretItem *item)
  {
    return call(
      timeouts_.answer,
      [&](GCancellable *c, GAsyncReadyCallback cb, gpointer d) { secret_item_delete(item, c, cb, d); },
      [&](GAsyncResult *done, GError **error) { secret_item_delete_finish(item, done, error); });
  }

private:
  // Starts a call and runs this context until its result comes back or `limit` runs out. Then the call is
  // cancelled and the wait goes on for one more `limit`, for the cancellation to come back. The result (which
  // the caller finishes), or null when even the cancellation did not come back.
  object_ptr<GAsyncResult> wait(std::chrono::milliseconds limit, const start_t &start)
  {
    // The slot outlives an abandoned call: its callback could only run in this context, which nobody runs
    // again, but it must not write into a freed frame if it ever did.
    auto slot = std::make_unique<GAsyncResult *>(nullptr);
    const object_ptr<GCancellable> cancellable(g_cancellable_new());
    start(cancellable.get(), keep_result, slot.get());
    bool cancelled = false;
    auto deadline = std::chrono::steady_clock::now() + limit;
    while ( *slot == nullptr )
    {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline
                                                                              - std::chrono::steady_clock::now());
      if ( left.count() <= 0 )
      {
        if ( cancelled )
        {
          (void)slot.release();
          return nullptr;
        }
        g_cancellable_cancel(cancellable.get());
        cancelled = true;
        deadline = std::chrono::steady_clock::now() + limit;
        continue;
      }
      // Wakes the loop when the time runs out, or when the hook is due.
      const keyring_wait_hook_t hook = wait_hook.load();
      const auto slice = hook != nullptr ? std::min(left, keyring_wait_hook_interval) : left;
      GSource *timer = g_timeout_source_new(guint(slice.count()) + 1);
      g_source_set_callback(
        timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
      g_source_attach(timer, context_);
      g_main_context_iteration(context_, TRUE);
      g_source_destroy(timer);
      g_source_unref(timer);
      // Calls out: the hook may run the program's own events (never this context's).
      if ( hook != nullptr && *slot == nullptr )
        hook();
    }
    return object_ptr<GAsyncResult>(*slot);
  }

  // Runs a call with wait() and hands its result to `finish`, which sets the error when the call failed: 0 or the
  // error.
  int call(std::chrono::milliseconds limit, const start_t &start,
           const std::function<void(GAsyncResult *, GError **)> &finish)
  {
    const object_ptr<GAsyncResult> done = wait(limit, start);
    if ( done == nullptr )
      return failure(nullptr, why_);
    GError *error = nullptr;
    finish(done.get(), &error);
    const error_ptr owned(error);
    return error == nullptr ? 0 : failure(error, why_);
  }

  const session_bus_env_t &bus_; // the credentials' own, which outlive the session
  const keyring_credentials_t::timeouts_t timeouts_;
  std::string *why_; // not owned; may be null
  GMainContext *context_;
  object_ptr<GDBusConnection> connection_;
  object_ptr<SecretService> service_;
};

// The text of an item's attribute, or empty.
std::string attribute_of(SecretItem *item, const char *name)
{
  const table_ptr attributes(secret_item_get_attributes(item));
  const auto *value = static_cast<const char *>(g_hash_table_lookup(attributes.get(), name));
  return value != nullptr ? value : "";
}

} // namespace

void set_keyring_wait_hook(keyring_wait_hook_t hook)
{
  wait_hook.store(hook);
}

bool keyring_credentials_t::answers(std::string *why) const
{
  keyring_session_t session(bus_, timeouts_, why);
  return session.connect() == 0 && session.ping() == 0;
}

int keyring_credentials_t::read(std::string_view target, generic_credential_t *out, std::string *why) const
{
  keyring_session_t session(bus_, timeouts_, why);
  object_list_t items;
  if ( int rc = session.find(target, true, &items); rc != 0 )
    return rc;
  auto *item = SECRET_ITEM(items.head->data);
  if ( secret_item_get_locked(item) )
  {
    if ( int rc = session.unlock_items(items.head); rc != 0 )
      return rc;
    if ( int rc = session.load_secret(item); rc != 0 )
      return rc;
  }
  const value_ptr value(secret_item_get_secret(item));
  if ( value == nullptr )
  {
    if ( why != nullptr )
      *why = "the keyring gave no secret";
    return EIO;
  }
  gsize size = 0;
  const auto *bytes = reinterpret_cast<const std::uint8_t *>(secret_value_get(value.get(), &size));
  out->target = target;
  out->user = attribute_of(item, user_attribute);
  out->secret.assign(bytes, bytes + size);
  return 0;
}

int keyring_credentials_t::write(const generic_credential_t &credential, std::string *why) const
{
  if ( credential.target.empty() || !bus_text(credential.target) || !bus_text(credential.user) )
    return EINVAL;
  keyring_session_t session(bus_, timeouts_, why);
  if ( int rc = session.open(); rc != 0 )
    return rc;
  bool collection_exists = false;
  if ( int rc = session.unlock_default_collection(&collection_exists); rc != 0 )
    return rc;
  if ( int rc = session.store(credential, collection_exists ? timeouts_.answer : timeouts_.unlock); rc != 0 )
    return rc;
  // The item stored matches target and user; one of the same target under another user is the old credential.
  object_list_t items;
  if ( int rc = session.search(credential.target, false, &items); rc != 0 )
    return rc;
  for ( GList *at = items.head; at != nullptr; at = at->next )
  {
    auto *item = SECRET_ITEM(at->data);
    if ( attribute_of(item, user_attribute) != credential.user )
      if ( int rc = session.delete_item(item); rc != 0 )
        return rc;
  }
  return 0;
}

int keyring_credentials_t::remove(std::string_view target, std::string *why) const
{
  keyring_session_t session(bus_, timeouts_, why);
  object_list_t items;
  if ( int rc = session.find(target, false, &items); rc != 0 )
    return rc;
  if ( int rc = session.unlock_items(items.head); rc != 0 )
    return rc;
  for ( GList *at = items.head; at != nullptr; at = at->next )
    if ( int rc = session.delete_item(SECRET_ITEM(at->data)); rc != 0 )
      return rc;
  return 0;
}
