// Settings of the whole process, read once from the environment at start-up and handed down as const structs.
// Nothing calls getenv after start-up. Secrets have no built-in value and are never logged.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace settings {

struct ServerSettings {
  std::string listen_host = "0.0.0.0";    // QV_LISTEN_HOST
  uint16_t listen_port = 8080;            // QV_LISTEN_PORT
  std::string public_host = "localhost";  // QV_PUBLIC_HOST: host name in our own URLs, no scheme or port
  // QV_PUBLIC_PORT: the port in our own URLs (start line, notice, click, impression and cookie-sync URLs), where
  // exchanges and browsers reach us: 443 behind a load balancer. Unset: the listening port.
  uint16_t public_port = 8080;
  std::string loadtest_token = "7b1d40a9f3c58e62d0a4b97f13c6e8a5";  // QV_LOADTEST_TOKEN
  std::string cert_file = "/etc/ssl/velmorassl/velmora.pem";        // QV_CERT_FILE
  std::string key_file = "/etc/ssl/velmorassl/private.key";         // QV_KEY_FILE
  std::string tls_min_version = "1.2";                              // QV_TLS_MIN_VERSION: 1.0, 1.1, 1.2 or 1.3
  unsigned io_threads = 0;                                          // QV_IO_THREADS: 0 means one per core
  unsigned worker_threads = 0;                                      // QV_WORKER_THREADS: 0 means four per core
  // QV_TLS_HANDSHAKE_TIMEOUT_MS: from accepting a connection to its finished TLS handshake
  std::chrono::milliseconds tls_handshake_timeout{10'000};
  // Requests waiting for a worker: beyond this many, or after waiting this long, one is answered at once, a bid
  // request with the no-bid answer of a request that cannot be recorded, a tracking call as when its stores fail.
  size_t worker_queue = 1024;                        // QV_WORKER_QUEUE
  std::chrono::milliseconds worker_queue_wait{100};  // QV_WORKER_QUEUE_WAIT_MS
  std::chrono::milliseconds header_timeout{60'000};  // QV_HEADER_TIMEOUT_MS: request head (and body)
  std::chrono::milliseconds idle_timeout{300'000};   // QV_IDLE_TIMEOUT_MS: between requests of a connection
  unsigned max_connections = 10'000;                 // QV_MAX_CONNECTIONS: open at once; more are turned away
  size_t max_body_bytes = 1 << 20;                   // QV_MAX_BODY_BYTES
  size_t max_inflated_bytes = 8 << 20;               // QV_MAX_INFLATED_BYTES
  unsigned max_json_depth = 64;                      // QV_MAX_JSON_DEPTH
  size_t max_json_values = 100'000;                  // QV_MAX_JSON_VALUES: values in one bid request body
  size_t max_json_text_bytes = 16'384;               // QV_MAX_JSON_TEXT_BYTES: bytes of one JSON string in it
  size_t max_impressions = 100;                      // QV_MAX_IMPRESSIONS: impressions (2.5) or items (3.0)
  size_t background_queue = 10'000;                  // QV_BACKGROUND_QUEUE: pending after-answer work
  // On SIGTERM or SIGINT: how long requests in progress may take to finish before the process stops anyway.
  std::chrono::milliseconds shutdown_grace{10'000};  // QV_SHUTDOWN_GRACE_MS
  std::chrono::milliseconds account_cache{5'000};    // QV_ACCOUNT_CACHE_MS: exchange accounts kept in the process
  std::string notice_secret;                         // QV_NOTICE_SECRET (secret)
};

struct MysqlSettings {
  std::string host = "127.0.0.1";                    // QV_MYSQL_HOST
  uint16_t port = 3306;                              // QV_MYSQL_PORT
  std::string user = "Tavelund_DSP";                 // QV_MYSQL_USER
  std::string password;                              // QV_MYSQL_PASSWORD (secret)
  std::string database = "Tavelund_DSP";             // QV_MYSQL_DATABASE
  std::chrono::milliseconds connect_timeout{2'000};  // QV_MYSQL_CONNECT_TIMEOUT_MS
  std::chrono::milliseconds io_timeout{10'000};      // QV_MYSQL_IO_TIMEOUT_MS: read and write, roll-up jobs
  // QV_MYSQL_REQUEST_TIMEOUT_MS: the whole wait of one call (connecting included) made while answering a request
  // (bids and tracking calls); a call past it fails as one that lost its server.
  std::chrono::milliseconds request_timeout{300};
  unsigned pool_idle = 64;                 // QV_MYSQL_POOL_IDLE: idle connections kept for reuse
  std::chrono::milliseconds backoff{250};  // QV_STORE_BACKOFF_MS: first probe after a failure
};

struct RedisSettings {
  std::string address = "127.0.0.1:6379";            // QV_REDIS_ADDRESS (host:port)
  std::chrono::milliseconds connect_timeout{1'000};  // QV_REDIS_CONNECT_TIMEOUT_MS
  std::chrono::milliseconds io_timeout{1'000};       // QV_REDIS_IO_TIMEOUT_MS
  unsigned pool_idle = 64;                           // QV_REDIS_POOL_IDLE: 0 closes every connection after its call
  std::chrono::milliseconds backoff{250};            // QV_STORE_BACKOFF_MS
};

struct MongoSettings {
  std::string host = "127.0.0.1:27017";      // QV_MONGO_HOST (host:port)
  std::string password;                      // QV_MONGO_PASSWORD (secret)
  std::chrono::milliseconds timeout{1'000};  // QV_MONGO_TIMEOUT_MS: connecting, and every operation after it
  unsigned pool_max = 100;                   // QV_MONGO_POOL_MAX: 0 opens a client for every call
  // Response records are inserted in batches of at most this many, none waiting longer than the delay.
  size_t batch_max = 256;                    // QV_MONGO_BATCH_MAX
  std::chrono::milliseconds batch_delay{2};  // QV_MONGO_BATCH_DELAY_MS
  // Response records whose insert failed while MongoDB could not be reached wait, up to this many, until it
  // answers again (or the process stops); beyond it they are only logged.
  size_t held_max = 10'000;                // QV_MONGO_HELD_MAX
  std::chrono::milliseconds backoff{250};  // QV_STORE_BACKOFF_MS
};

struct FileSettings {
  std::string segment_dir = "/var/lib/tavelund/segments";                               // QV_SEGMENT_DIR (absolute)
  std::string adstxt_dir = "/var/lib/tavelund/adstxt";                                  // QV_ADSTXT_DIR (absolute)
  std::string app_adstxt_dir = "/var/lib/tavelund/app-adstxt";                          // QV_APP_ADSTXT_DIR (absolute)
  std::string category_authority_url = "https://iabtechlab.com/iab-content-taxonomy/";  // QV_CATEGORY_URL
  // The segment and ads.txt files kept parsed in the process: at most this many files and ids (bytes) each, and
  // none that no request has used for the idle time.
  size_t segment_cache_files = 256;              // QV_SEGMENT_CACHE_FILES
  size_t segment_cache_ids = 10'000'000;         // QV_SEGMENT_CACHE_IDS
  size_t adstxt_cache_files = 1024;              // QV_ADSTXT_CACHE_FILES
  size_t adstxt_cache_bytes = 64u << 20;         // QV_ADSTXT_CACHE_BYTES
  std::chrono::milliseconds file_idle{600'000};  // QV_FILE_IDLE_MS
};

struct Settings {
  ServerSettings server;
  MysqlSettings mysql;
  RedisSettings redis;
  MongoSettings mongo;
  FileSettings files;
};

// Reads every setting from the environment; unset or empty variables keep the built-in value. A value that
// does not parse (a port out of range, a negative time) is reported in `error` and the call returns false.
bool LoadFromEnvironment(Settings& out, std::string& error);

// The usage text's list of settings: every variable with its built-in value, one a line; secrets show none.
std::string DescribeDefaults();

// The settings the bidder cannot serve without, checked once loaded: a notice secret (an empty key would sign
// notice URLs with a signature anyone can compute). Returns false with a line naming the missing setting.
bool CheckRequiredForServing(const Settings& settings, std::string& error);

}  // namespace settings
