-- Tables of the ad-server database that the bidder reads and writes.
--
-- Loaded in one go by the mariadb client into a fresh database (scripts/services.sh); every statement may run
-- again without harm. Columns that a record reads as an integer or a text are NOT NULL with a default, so a
-- row written by another tool never hands the bidder a NULL there; the columns left nullable are the ones
-- whose NULL means something (no campaign price, no signature, no expiry).
-- Identifiers that come from outside and are compared as they are (cookie ids, bid ids, viewer ids) use a
-- binary collation: "AbC" and "abc" are different viewers.
-- TEXT defaults are written as expressions, the form MariaDB 10.2+ and MySQL 8.0.13+ both accept.

SET NAMES utf8mb4;

-- Exchange (demand-side) accounts. The login reads the row by name and compares `auth_key` in the program.
-- Ids start at 100, so that rows added before the demo data is loaded never take the demo exchange's id 1.
CREATE TABLE IF NOT EXISTS rv_qv_dsp (
  id INT NOT NULL AUTO_INCREMENT,
  dsp_portal_name VARCHAR(255) NOT NULL DEFAULT '',
  auth_key VARCHAR(255) NOT NULL DEFAULT '',
  status TINYINT NOT NULL DEFAULT 0,                 -- 1: active
  admin_share DECIMAL(10, 4) NOT NULL DEFAULT 0,     -- percent of the price kept by the platform
  web_response_type VARCHAR(32) NOT NULL DEFAULT '',
  video_response_type VARCHAR(32) NOT NULL DEFAULT '',
  digital_signature VARCHAR(2048) NULL DEFAULT NULL, -- only exchanges that sign OpenRTB 3.0 requests have one
  PRIMARY KEY (id),
  KEY dsp_portal_name (dsp_portal_name)
) ENGINE = InnoDB AUTO_INCREMENT = 100 DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- Advertisers.
CREATE TABLE IF NOT EXISTS rv_clients (
  clientid INT NOT NULL AUTO_INCREMENT,
  clientname VARCHAR(255) NOT NULL DEFAULT '',
  payment_status TINYINT NOT NULL DEFAULT 0,         -- 0: in good standing
  qv_payment_method TINYINT NOT NULL DEFAULT 0,      -- 3 is excluded from bidding
  PRIMARY KEY (clientid)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- Campaigns: price, targeting (limitation text), private deals and the exchanges they buy from.
CREATE TABLE IF NOT EXISTS rv_campaigns (
  campaignid INT NOT NULL AUTO_INCREMENT,
  clientid INT NOT NULL DEFAULT 0,
  compiledlimitation TEXT NOT NULL DEFAULT (''),
  revenue DECIMAL(12, 4) NULL DEFAULT NULL,          -- CPM; NULL: no price set
  revenue_type TINYINT NOT NULL DEFAULT 1,           -- 1 CPM, 2 CPC, 3 CPA
  weight INT NOT NULL DEFAULT 1,
  is_pmp_enabled TINYINT NOT NULL DEFAULT 0,
  deal_id VARCHAR(1024) NOT NULL DEFAULT '',         -- deal ids joined by ","
  status TINYINT NOT NULL DEFAULT 0,
  budget_status TINYINT NOT NULL DEFAULT 0,
  selected_dsp VARCHAR(1024) NOT NULL DEFAULT '',    -- exchange ids joined by "," (FIND_IN_SET)
  expire_time DATETIME NULL DEFAULT NULL,
  qorv_viewpercent INT NOT NULL DEFAULT 0,
  qorv_viewtime INT NULL DEFAULT 0,                  -- seconds; NULL reads as 0
  PRIMARY KEY (campaignid),
  KEY clientid (clientid),
  KEY bidding (status, budget_status, revenue_type)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- Creatives of every kind (banner, video, audio, native).
CREATE TABLE IF NOT EXISTS rv_banners (
  bannerid INT NOT NULL AUTO_INCREMENT,
  campaignid INT NOT NULL DEFAULT 0,
  description VARCHAR(255) NOT NULL DEFAULT '',
  storagetype VARCHAR(16) NOT NULL DEFAULT '',       -- "web", "html", "txt", ...
  ext_bannertype VARCHAR(64) NOT NULL DEFAULT '',
  filename VARCHAR(255) NOT NULL DEFAULT '',
  imageurl TEXT NOT NULL DEFAULT (''),
  width INT NOT NULL DEFAULT 0,
  height INT NOT NULL DEFAULT 0,
  weight INT NOT NULL DEFAULT 1,
  url TEXT NOT NULL DEFAULT (''),
  bannertext TEXT NOT NULL DEFAULT (''),
  htmltemplate MEDIUMTEXT NOT NULL DEFAULT (''),
  parameters MEDIUMTEXT NOT NULL DEFAULT (''),       -- PHP-serialized native assets and VAST settings
  status TINYINT NOT NULL DEFAULT 0,                 -- 0: active
  PRIMARY KEY (bannerid),
  KEY campaign (campaignid),
  KEY size (width, height)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- Names of the IAB content categories that VAST documents carry.
CREATE TABLE IF NOT EXISTS qorv_site_categories (
  id INT NOT NULL AUTO_INCREMENT,
  value VARCHAR(64) NOT NULL DEFAULT '',             -- "IAB1-2"
  category_name VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY value (value)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- Three-letter to two-letter country codes for geo targeting.
CREATE TABLE IF NOT EXISTS rv_qv_country (
  id INT NOT NULL AUTO_INCREMENT,
  country_code VARCHAR(8) NOT NULL DEFAULT '',
  iso_countycode_alpha3 CHAR(3) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY alpha3 (iso_countycode_alpha3)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- Countries of the advertiser reports.
CREATE TABLE IF NOT EXISTS rv_country (
  id INT NOT NULL AUTO_INCREMENT,
  name VARCHAR(255) NOT NULL DEFAULT '',
  country_code VARCHAR(8) NOT NULL DEFAULT '',
  iso_countycode_alpha3 CHAR(3) NOT NULL DEFAULT '',
  PRIMARY KEY (id),
  KEY country_code (country_code),
  KEY alpha3 (iso_countycode_alpha3)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- The ad a viewer clicked last; one row per cookie id, overwritten by the next click.
CREATE TABLE IF NOT EXISTS rv_qv_dsp_cookie_sync (
  id BIGINT NOT NULL AUTO_INCREMENT,
  adid INT NOT NULL DEFAULT 0,
  cookieid VARCHAR(255) COLLATE utf8mb4_bin NOT NULL DEFAULT '',
  bidid VARCHAR(255) COLLATE utf8mb4_bin NOT NULL DEFAULT '',
  campaignid INT NOT NULL DEFAULT 0,
  PRIMARY KEY (id),
  UNIQUE KEY cookieid (cookieid)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- One row per billed impression: a billing notice sent again writes no second row.
CREATE TABLE IF NOT EXISTS rv_qorv_data_dsp_prices (
  id BIGINT NOT NULL AUTO_INCREMENT,
  ad_id VARCHAR(255) NOT NULL DEFAULT '',            -- the notice's ad id as sent ("SCREENING" included)
  price DOUBLE NOT NULL DEFAULT 0,                   -- auction price / 1000, at most the bid's price
  datetime DATETIME NOT NULL,                        -- UTC
  bidid VARCHAR(64) COLLATE utf8mb4_bin NULL,        -- the bid id; NULL only in rows older than the key
  impid VARCHAR(255) COLLATE utf8mb4_bin NULL,       -- the billed impression (2.5) or item (3.0) id
  PRIMARY KEY (id),
  UNIQUE KEY bid_impression (bidid, impid),
  KEY datetime (datetime)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;
-- A table made before the key: db/upgrade.sql adds it.

-- Viewers seen by the DMP pixel: one row per viewer id, which the pixel's insert-or-count statement relies on
-- (simultaneous first calls of a viewer make one row).
CREATE TABLE IF NOT EXISTS qorv_dmp_track (
  id BIGINT NOT NULL AUTO_INCREMENT,
  count INT NOT NULL DEFAULT 0,
  campaignid INT NOT NULL DEFAULT 0,
  cookieid VARCHAR(255) COLLATE utf8mb4_bin NOT NULL DEFAULT '',
  viewer_id VARCHAR(255) COLLATE utf8mb4_bin NOT NULL DEFAULT '',
  interval_start DATETIME NULL DEFAULT NULL,         -- local time of the last pixel call
  PRIMARY KEY (id),
  UNIQUE KEY viewer (viewer_id)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- Quarter-hour buckets of request and response counts, rolled up hourly into the report table.
CREATE TABLE IF NOT EXISTS rv_qorv_data_bkt_migration (
  id BIGINT NOT NULL AUTO_INCREMENT,
  bidderid INT NOT NULL DEFAULT 0,
  ad_id INT NOT NULL DEFAULT 0,                      -- response rows only
  country VARCHAR(64) NOT NULL DEFAULT '',
  domain VARCHAR(255) NOT NULL DEFAULT '',
  os VARCHAR(64) NOT NULL DEFAULT '',
  ip_address VARCHAR(64) NOT NULL DEFAULT '',
  user_agent TEXT NOT NULL DEFAULT (''),
  language VARCHAR(32) NOT NULL DEFAULT '',
  currency VARCHAR(16) NOT NULL DEFAULT '',
  user_age INT NOT NULL DEFAULT 0,
  gender VARCHAR(16) NOT NULL DEFAULT '',
  device_type INT NOT NULL DEFAULT 0,
  device_make VARCHAR(255) NOT NULL DEFAULT '',
  device_model VARCHAR(255) NOT NULL DEFAULT '',
  page_url TEXT NOT NULL DEFAULT (''),
  ref_url TEXT NOT NULL DEFAULT (''),
  request_count INT NOT NULL DEFAULT 0,
  response_count INT NOT NULL DEFAULT 0,
  win_notice_count INT NOT NULL DEFAULT 0,
  test_win_notice_count INT NOT NULL DEFAULT 0,
  click_count INT NOT NULL DEFAULT 0,
  impression_count INT NOT NULL DEFAULT 0,
  admin_share DOUBLE NOT NULL DEFAULT 0,
  total_amount DOUBLE NOT NULL DEFAULT 0,
  datatime DATETIME NOT NULL,                        -- start of the quarter hour, local time
  date_created DATETIME NOT NULL,                    -- UTC
  PRIMARY KEY (id),
  KEY datatime (datatime)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- Quarter hours whose request and response records the 15-minute roll-up has written as bucket rows; a quarter
-- hour is named by its local wall-clock start, so one repeated when the clocks go back is rolled up once.
CREATE TABLE IF NOT EXISTS rv_qorv_rollup_ledger (
  quarter_hour DATETIME NOT NULL,
  finished_at DATETIME NOT NULL,                     -- UTC
  PRIMARY KEY (quarter_hour)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;

-- Hourly advertiser report.
CREATE TABLE IF NOT EXISTS rv_qv_dsp_advanced_reports (
  id BIGINT NOT NULL AUTO_INCREMENT,
  bidderid INT NOT NULL DEFAULT 0,
  ad_id INT NOT NULL DEFAULT 0,
  country INT NOT NULL DEFAULT 0,                    -- rv_country.id, 0 when unknown
  country_name VARCHAR(255) NOT NULL DEFAULT '',
  domain VARCHAR(255) NOT NULL DEFAULT '',
  os VARCHAR(64) NOT NULL DEFAULT '',
  ip VARCHAR(64) NOT NULL DEFAULT '',
  user_agent TEXT NOT NULL DEFAULT (''),
  language VARCHAR(32) NOT NULL DEFAULT '',
  currency VARCHAR(16) NOT NULL DEFAULT '',
  age INT NOT NULL DEFAULT 0,
  gender VARCHAR(16) NOT NULL DEFAULT '',
  device_type INT NOT NULL DEFAULT 0,
  device_make VARCHAR(255) NOT NULL DEFAULT '',
  device_model VARCHAR(255) NOT NULL DEFAULT '',
  page_url TEXT NOT NULL DEFAULT (''),
  ref_url TEXT NOT NULL DEFAULT (''),
  request_count BIGINT NOT NULL DEFAULT 0,
  response_count BIGINT NOT NULL DEFAULT 0,
  win_notice_count BIGINT NOT NULL DEFAULT 0,
  test_win_notice_count BIGINT NOT NULL DEFAULT 0,
  click_count BIGINT NOT NULL DEFAULT 0,
  impression_count BIGINT NOT NULL DEFAULT 0,
  total_amount DOUBLE NOT NULL DEFAULT 0,
  admin_share DOUBLE NOT NULL DEFAULT 0,
  datatime DATETIME NOT NULL,                        -- start of the reported hour, local time
  date_created DATETIME NOT NULL,
  PRIMARY KEY (id),
  KEY datatime (datatime),
  KEY bidder (bidderid, datatime)
) ENGINE = InnoDB DEFAULT CHARSET = utf8mb4 COLLATE = utf8mb4_unicode_ci;
