-- Brings a database made by an older db/schema.sql up to date; db/schema.sql alone makes new tables complete.
-- Load it once, as the database's owner:  mysql Tavelund_DSP < db/upgrade.sql
-- (MySQL and MariaDB both; a statement that finds its column or key already there stops the load: it was done.)

-- Price rows: one per billed impression. Older rows keep NULL ids, which the unique key lets stand side by side.
ALTER TABLE rv_qorv_data_dsp_prices
  ADD COLUMN bidid VARCHAR(64) COLLATE utf8mb4_bin NULL,
  ADD COLUMN impid VARCHAR(255) COLLATE utf8mb4_bin NULL,
  ADD UNIQUE KEY bid_impression (bidid, impid);

-- DMP pixel rows: one per viewer. Remove the duplicate rows of a viewer first (keep one per viewer_id), or the key
-- cannot be made.
ALTER TABLE qorv_dmp_track
  DROP INDEX viewer,
  DROP INDEX campaign_cookie_viewer,
  ADD UNIQUE KEY viewer (viewer_id);
