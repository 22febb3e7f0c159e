/*
 * Reads the process settings from environment variables and lists their built-in values for the
 * usage text, both from one walk over every setting. VisitSettings names each variable once and
 * calls a method for its kind on whatever visitor it is given. EnvReader parses and range-checks
 * the variable into the field, while DefaultsList appends a line with the field's current value. A
 * bad value is recorded in a shared error string, which keeps only the first failure.
 * LoadFromEnvironment reports success by that string staying empty.
 */
#include "settings/settings.h"

#include <charconv>
#include <cstdlib>
#include <limits>

namespace settings {
namespace {

// Apart from PortOr, an unset or empty variable keeps the field's value. A bad one is reported
// through Fail, and reading carries on with the next setting.
class EnvReader {
 public:
  // Holds a reference to the caller's error string, so that string must outlive the reader.
  explicit EnvReader(std::string& error) : error_(error) {}

  void Text(const char* name, std::string& out) {
    const char* value = getenv(name);
    if (value && *value) out = value;
  }
  // Reads exactly as Text does; the separate method only lets DefaultsList hide the value.
  void Secret(const char* name, std::string& out) { Text(name, out); }

  template <typename Int>
  void Number(const char* name, Int& out, uint64_t min = 0, uint64_t max = std::numeric_limits<Int>::max()) {
    const char* value = getenv(name);
    if (!value || !*value) return;
    std::string_view text(value);
    uint64_t parsed = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (ec != std::errc() || end != text.data() + text.size() || parsed < min || parsed > max) {
      Fail(name, value);
      return;
    }
    out = static_cast<Int>(parsed);
  }

  // A port that is `fallback` unless set.
  void PortOr(const char* name, uint16_t& out, const char*, uint16_t fallback) {
    out = fallback;
    Number(name, out, 1);
  }

  void Millis(const char* name, std::chrono::milliseconds& out) {
    // Goes through a 64-bit count so Number can range-check it: from 1 ms up to one day
    // (86,400,000 ms), so 0 is refused.
    uint64_t ms = static_cast<uint64_t>(out.count());
    Number(name, ms, 1, 24ull * 3600 * 1000);
    out = std::chrono::milliseconds(ms);
  }

  void TlsVersion(const char* name, std::string& out) {
    // Starts from the current value, so an unset variable keeps the default, and that default is
    // checked too.
    std::string value = out;
    Text(name, value);
    if (value != "1.0" && value != "1.1" && value != "1.2" && value != "1.3") {
      Fail(name, value);
      return;
    }
    out = value;
  }

  // A folder files are read from: an absolute path, so that no working directory decides what is read.
  void Folder(const char* name, std::string& out) {
    std::string value = out;
    Text(name, value);
    // A value such as "data/segments" fails here, and the field keeps its previous path.
    if (value.front() != '/') {
      Fail(name, value);
      return;
    }
    out = value;
  }

  bool ok() const { return error_.empty(); }

 private:
  void Fail(const char* name, std::string_view value) {
    // Only the first failure is kept, so the message names the earliest bad variable in
    // VisitSettings' order.
    if (error_.empty()) error_ = std::string("invalid value for ") + name + ": \"" + std::string(value) + "\"";
  }
  std::string& error_;
};

// Every setting once, with its variable: the one list that both reads the environment (EnvReader) and lists the
// defaults for the usage text (DefaultsList).
template <typename Fields>
void VisitSettings(Settings& out, Fields& env) {
  ServerSettings& s = out.server;
  env.Text("QV_LISTEN_HOST", s.listen_host);
  env.Number("QV_LISTEN_PORT", s.listen_port);
  env.Text("QV_PUBLIC_HOST", s.public_host);
  // Must follow QV_LISTEN_PORT, because the fallback is the listening port just read from the
  // environment. For example, QV_LISTEN_PORT=9000 with QV_PUBLIC_PORT unset gives a public port of
  // 9000.
  env.PortOr("QV_PUBLIC_PORT", s.public_port, "QV_LISTEN_PORT", s.listen_port);
  env.Text("QV_LOADTEST_TOKEN", s.loadtest_token);
  env.Text("QV_CERT_FILE", s.cert_file);
  env.Text("QV_KEY_FILE", s.key_file);
  env.TlsVersion("QV_TLS_MIN_VERSION", s.tls_min_version);
  env.Number("QV_IO_THREADS", s.io_threads, 0, 1024);
  env.Number("QV_WORKER_THREADS", s.worker_threads, 0, 4096);
  env.Millis("QV_TLS_HANDSHAKE_TIMEOUT_MS", s.tls_handshake_timeout);
  env.Number("QV_WORKER_QUEUE", s.worker_queue);
  env.Millis("QV_WORKER_QUEUE_WAIT_MS", s.worker_queue_wait);
  env.Millis("QV_HEADER_TIMEOUT_MS", s.header_timeout);
  env.Millis("QV_IDLE_TIMEOUT_MS", s.idle_timeout);
  env.Number("QV_MAX_CONNECTIONS", s.max_connections, 1);
  env.Number("QV_MAX_BODY_BYTES", s.max_body_bytes, 1);
  env.Number("QV_MAX_INFLATED_BYTES", s.max_inflated_bytes, 1);
  env.Number("QV_MAX_JSON_DEPTH", s.max_json_depth, 1, 100'000);
  env.Number("QV_MAX_JSON_VALUES", s.max_json_values, 1);
  env.Number("QV_MAX_JSON_TEXT_BYTES", s.max_json_text_bytes, 1);
  env.Number("QV_MAX_IMPRESSIONS", s.max_impressions, 1);
  env.Number("QV_BACKGROUND_QUEUE", s.background_queue, 1);
  env.Millis("QV_SHUTDOWN_GRACE_MS", s.shutdown_grace);
  env.Millis("QV_ACCOUNT_CACHE_MS", s.account_cache);
  env.Secret("QV_NOTICE_SECRET", s.notice_secret);

  MysqlSettings& m = out.mysql;
  env.Text("QV_MYSQL_HOST", m.host);
  env.Number("QV_MYSQL_PORT", m.port, 1);
  env.Text("QV_MYSQL_USER", m.user);
  env.Secret("QV_MYSQL_PASSWORD", m.password);
  env.Text("QV_MYSQL_DATABASE", m.database);
  env.Millis("QV_MYSQL_CONNECT_TIMEOUT_MS", m.connect_timeout);
  env.Millis("QV_MYSQL_IO_TIMEOUT_MS", m.io_timeout);
  env.Millis("QV_MYSQL_REQUEST_TIMEOUT_MS", m.request_timeout);
  env.Number("QV_MYSQL_POOL_IDLE", m.pool_idle);

  RedisSettings& r = out.redis;
  env.Text("QV_REDIS_ADDRESS", r.address);
  env.Millis("QV_REDIS_CONNECT_TIMEOUT_MS", r.connect_timeout);
  env.Millis("QV_REDIS_IO_TIMEOUT_MS", r.io_timeout);
  env.Number("QV_REDIS_POOL_IDLE", r.pool_idle);

  env.Text("QV_MONGO_HOST", out.mongo.host);
  env.Secret("QV_MONGO_PASSWORD", out.mongo.password);
  env.Millis("QV_MONGO_TIMEOUT_MS", out.mongo.timeout);
  env.Number("QV_MONGO_POOL_MAX", out.mongo.pool_max, 0, 10'000);
  env.Number("QV_MONGO_BATCH_MAX", out.mongo.batch_max, 1, 100'000);
  env.Millis("QV_MONGO_BATCH_DELAY_MS", out.mongo.batch_delay);
  env.Number("QV_MONGO_HELD_MAX", out.mongo.held_max, 0, 10'000'000);

  // One pause for every store: how long after a failure the store is first probed (calls are refused until a
  // probe reaches it).
  env.Millis("QV_STORE_BACKOFF_MS", m.backoff);
  // Copied after the read so that the single QV_STORE_BACKOFF_MS value, or MySQL's default, also
  // sets Redis and MongoDB, overwriting their own defaults.
  r.backoff = out.mongo.backoff = m.backoff;

  FileSettings& f = out.files;
  env.Folder("QV_SEGMENT_DIR", f.segment_dir);
  env.Folder("QV_ADSTXT_DIR", f.adstxt_dir);
  env.Folder("QV_APP_ADSTXT_DIR", f.app_adstxt_dir);
  env.Number("QV_SEGMENT_CACHE_FILES", f.segment_cache_files, 1);
  env.Number("QV_SEGMENT_CACHE_IDS", f.segment_cache_ids, 1);
  env.Number("QV_ADSTXT_CACHE_FILES", f.adstxt_cache_files, 1);
  env.Number("QV_ADSTXT_CACHE_BYTES", f.adstxt_cache_bytes, 1);
  env.Millis("QV_FILE_IDLE_MS", f.file_idle);
  env.Text("QV_CATEGORY_URL", f.category_authority_url);
}

// Lists each setting with its built-in value, one "  NAME=value" line each; a secret shows none.
class DefaultsList {
 public:
  explicit DefaultsList(std::string& out) : out_(out) {}

  void Text(const char* name, const std::string& value) { Line(name, value); }
  void Secret(const char* name, const std::string&) {
    out_.append("  ").append(name).append(" (secret, no default)\n");
  }
  template <typename Int>
  void Number(const char* name, Int value, uint64_t = 0, uint64_t = 0) {
    Line(name, std::to_string(value));
  }
  void PortOr(const char* name, uint16_t, const char* fallback_name, uint16_t) {
    // Shows "$QV_LISTEN_PORT" rather than a number, because the public port's default follows that
    // variable.
    Line(name, std::string("$") + fallback_name);
  }
  void Millis(const char* name, std::chrono::milliseconds value) { Line(name, std::to_string(value.count())); }
  void TlsVersion(const char* name, const std::string& value) { Line(name, value); }
  void Folder(const char* name, const std::string& value) { Line(name, value); }

 private:
  void Line(const char* name, const std::string& value) {
    out_.append("  ").append(name).append("=").append(value).append("\n");
  }
  std::string& out_;
};

}  // namespace

bool LoadFromEnvironment(Settings& out, std::string& error) {
  // Cleared first because EnvReader treats an empty error as success, and Fail only writes into an
  // empty one.
  error.clear();
  EnvReader env(error);
  VisitSettings(out, env);
  // Settings read before and after a failure still land in `out`; only the return value says
  // whether any failed.
  return env.ok();
}

std::string DescribeDefaults() {
  std::string text = "Settings (environment variables; unset or empty keeps the default):\n";
  // Read by the log itself, before every other setting.
  text += "  QV_WORKSPACE=$HOME/tavelund_workspace (the log file is $QV_WORKSPACE/log/dspdefault.log)\n";
  // Default-constructed, so every line shows the built-in value and the environment is never read
  // here.
  Settings defaults;
  DefaultsList list(text);
  VisitSettings(defaults, list);
  return text;
}

bool CheckRequiredForServing(const Settings& settings, std::string& error) {
  if (!settings.server.notice_secret.empty()) return true;
  error = "QV_NOTICE_SECRET is not set: the key that signs the billing and loss notice URLs is required";
  return false;
}

}  // namespace settings
