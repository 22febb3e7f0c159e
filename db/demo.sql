-- Demo data for a local run (scripts/run.sh): one exchange account and a few campaigns whose banners and native
-- ad bid.
--
-- Load it into the store that scripts/services.sh started, after db/schema.sql and db/fixtures/ (which hold the
-- stand-ins for the ad server's procedures `getAd` and `getNativeAd`):
--   . .services/run/env && MYSQL_PWD="$QV_MYSQL_PASSWORD" mariadb --no-defaults --socket="$QV_MYSQL_SOCKET" \
--     --user="$QV_MYSQL_USER" "$QV_MYSQL_DATABASE" < db/demo.sql
-- Every statement may run again without harm. A load waits for any other load running beside it and lands as one
-- transaction, so that neither it nor a bidder reading the campaigns meanwhile sees half of another.
--
-- The exchange calls POST /dsp_request?dsp=demo-exchange&secret_key=demo-secret. Its account id is 1, which
-- the campaigns below list in `selected_dsp`. It signs its OpenRTB 3.0 requests: their `source`.`ds` must be
-- its digital signature (db/samples/request_30.json carries it). Prices are CPM and stand above those of the
-- test data, so the second-highest price that bids are priced from comes from these campaigns.
--
-- Targeting: Alpine's open campaign 111 buys desktops (device type 2) in the USA and Canada, Roastery's 112
-- phones and tablets (4, 5) in the USA, unless the exchange blocks its category, Food & Drink (bcat "IAB8").
-- The sample request (db/samples/banner_request_25.json, a desktop in the USA) keeps 111 and drops 112; the same
-- request from a phone keeps 112 and drops 111. Country codes in requests are three-letter codes, converted
-- through rv_qv_country. View settings: only 112 meets a viewability metric of 70 %.

SET NAMES utf8mb4;
DO GET_LOCK('tavelund_demo_load', 120);
START TRANSACTION;

INSERT INTO rv_qv_dsp (id, dsp_portal_name, auth_key, status, admin_share, web_response_type, video_response_type,
                       digital_signature) VALUES
  (1, 'demo-exchange', 'demo-secret', 1, 10.0000, 'xml', 'vast', 'demo-signature-5b1f0c27')
ON DUPLICATE KEY UPDATE dsp_portal_name = VALUES(dsp_portal_name), auth_key = VALUES(auth_key),
  status = VALUES(status), admin_share = VALUES(admin_share), web_response_type = VALUES(web_response_type),
  video_response_type = VALUES(video_response_type), digital_signature = VALUES(digital_signature);

-- Ids far above those that tests insert.
INSERT INTO rv_qv_country (id, country_code, iso_countycode_alpha3) VALUES
  (9001, 'US', 'USA'),
  (9002, 'CA', 'CAN'),
  (9003, 'GB', 'GBR'),
  (9004, 'DE', 'DEU')
ON DUPLICATE KEY UPDATE country_code = VALUES(country_code), iso_countycode_alpha3 = VALUES(iso_countycode_alpha3);

INSERT INTO rv_clients (clientid, clientname, payment_status, qv_payment_method) VALUES
  (101, 'Alpine Outfitters', 0, 0),
  (102, 'Roastery Nine', 0, 0)
ON DUPLICATE KEY UPDATE clientname = VALUES(clientname), payment_status = VALUES(payment_status),
  qv_payment_method = VALUES(qv_payment_method);

INSERT INTO rv_campaigns (campaignid, clientid, compiledlimitation, revenue, revenue_type, weight, is_pmp_enabled,
                          deal_id, status, budget_status, selected_dsp, qorv_viewpercent, qorv_viewtime) VALUES
  (111, 101, 'MAX_checkClient_DeviceType(2,==) and MAX_checkGeo_Country(USA,CAN,=~)', 12.0000, 1, 1, 0, '',
   0, 0, '1', 40, 10),
  (112, 102, 'MAX_checkClient_DeviceType(4,5,==) and MAX_checkGeo_Country(US,=~) and '
             'MAX_checkClient_BlockedCategory(IAB8,=~)', 10.5000, 1, 1, 0, '', 0, 0, '1', 70, 15),
  (113, 101, '', 15.0000, 1, 1, 1, 'demo-deal-1,demo-deal-2', 0, 0, '1', 0, 0),  -- private: its deals only
  (114, 102, '', 11.0000, 1, 1, 0, '', 0, 0, '1', 0, 0)                          -- native
ON DUPLICATE KEY UPDATE clientid = VALUES(clientid), compiledlimitation = VALUES(compiledlimitation),
  revenue = VALUES(revenue), revenue_type = VALUES(revenue_type), weight = VALUES(weight),
  is_pmp_enabled = VALUES(is_pmp_enabled), deal_id = VALUES(deal_id), status = VALUES(status),
  budget_status = VALUES(budget_status), selected_dsp = VALUES(selected_dsp),
  qorv_viewpercent = VALUES(qorv_viewpercent), qorv_viewtime = VALUES(qorv_viewtime);

INSERT INTO rv_banners (bannerid, campaignid, description, storagetype, ext_bannertype, filename, imageurl, width,
                        height, weight, url, bannertext, htmltemplate, status) VALUES
  (121, 111, 'Alpine spring sale', 'web', '', 'alpine-300x250.jpg', '', 300, 250, 1,
   'https://alpine.example/spring', '', '', 0),
  (122, 111, 'Alpine leaderboard', 'html', '', '', '', 728, 90, 1, 'https://alpine.example/',
   '', '<a href="https://alpine.example/" target="_blank"><img src="https://alpine.example/728x90.png"></a>', 0),
  (123, 112, 'Roastery text ad', 'txt', '', '', '', 300, 250, 1, 'https://roastery.example/',
   'Fresh beans, roasted today', '', 0),
  (124, 112, 'Roastery leaderboard', 'web', '', 'roastery-728x90.gif', '', 728, 90, 1, 'https://roastery.example/',
   '', '', 0),
  (125, 113, 'Alpine private deal', 'web', '', 'alpine-vip-300x250.jpg', '', 300, 250, 1,
   'https://alpine.example/vip', '', '', 0)
ON DUPLICATE KEY UPDATE campaignid = VALUES(campaignid), description = VALUES(description),
  storagetype = VALUES(storagetype), ext_bannertype = VALUES(ext_bannertype), filename = VALUES(filename),
  imageurl = VALUES(imageurl), width = VALUES(width), height = VALUES(height), weight = VALUES(weight),
  url = VALUES(url), bannertext = VALUES(bannertext), htmltemplate = VALUES(htmltemplate), status = VALUES(status);

-- A native ad: its title, images and data texts stand in its PHP-serialized parameters (string lengths in
-- bytes). The sample request db/samples/native_request_25.json asks for its 1200x627 main image.
INSERT INTO rv_banners (bannerid, campaignid, description, storagetype, ext_bannertype, filename, imageurl, width,
                        height, weight, url, bannertext, htmltemplate, parameters, status) VALUES
  (126, 114, 'Roastery native', 'html', 'bannerTypeHtml:oxHtml:native', '', '', 1200, 627, 1,
   'https://roastery.example/beans', '', '',
   'a:5:{s:5:"title";s:32:"Roastery Nine: beans of the week";s:12:"data_objects";s:151:"{"qv_data_sponsored":"Roastery Nine","qv_data_desc":"Single-origin beans, roasted this morning","qv_data_price":"$14.90","qv_data_ctatext":"Order now"}";s:8:"filename";s:21:"roastery-1200x627.jpg";s:10:"icon_image";s:17:"roastery-icon.png";s:13:"is_icon_image";s:1:"1";}',
   0)
ON DUPLICATE KEY UPDATE campaignid = VALUES(campaignid), description = VALUES(description),
  storagetype = VALUES(storagetype), ext_bannertype = VALUES(ext_bannertype), filename = VALUES(filename),
  imageurl = VALUES(imageurl), width = VALUES(width), height = VALUES(height), weight = VALUES(weight),
  url = VALUES(url), bannertext = VALUES(bannertext), htmltemplate = VALUES(htmltemplate),
  parameters = VALUES(parameters), status = VALUES(status);
-- Video and audio. The ad server's procedures `getVideoAd` and `getAudioAd` are stood in for by
-- db/fixtures/vast_search.sql, which answers the rows below for the demo exchange (columns by position: c1 ad id,
-- c2-c4 advertiser and campaign, c5 name, c9/c10 size (-3 linear, -2 overlay), c12 landing page, c15 price,
-- c16 pricing model, c27 VAST class (1 VAST 2.0, 2 3.0, 3 4.0, 4 4.1), c28 duration, c29 delivery, c30 inline (1)
-- or wrapper, c31 media type, c32 bit rate, c37 media file, c39/c40 overlay size, c41 click-through, c43 overlay
-- format, c49 wrapper tag URL, c53 skip offset, c86 categories, c93 ad type). Prices stay below the banner
-- campaigns', so banner bids keep their second price.
INSERT INTO rv_campaigns (campaignid, clientid, compiledlimitation, revenue, revenue_type, weight, is_pmp_enabled,
                          deal_id, status, budget_status, selected_dsp, expire_time) VALUES
  (131, 101, '', 9.0000, 1, 1, 0, '', 0, 0, '1', '2027-06-30 23:59:59'),
  (132, 102, '', 7.5000, 1, 1, 0, '', 0, 0, '1', NULL)
ON DUPLICATE KEY UPDATE clientid = VALUES(clientid), revenue = VALUES(revenue), selected_dsp = VALUES(selected_dsp),
  expire_time = VALUES(expire_time);

DELETE FROM qorv_site_categories WHERE value IN ('IAB17', 'IAB8');
INSERT INTO qorv_site_categories (value, category_name) VALUES ('IAB17', 'Sports'), ('IAB8', 'Food & Drink');

DELETE FROM test_vast_rows WHERE dsp_id = 1;
INSERT INTO test_vast_rows (dsp_id, seq, kind, c1, c2, c3, c4, c5, c6, c7, c9, c10, c12, c14, c15, c16, c19, c20,
                            c27, c28, c29, c30, c31, c32, c37, c39, c40, c41, c43, c49, c53, c86, c93) VALUES
  -- Linear VAST 3.0 inline (protocol 3), skippable after 5 seconds.
  (1, 1, 'video', '131', '101', 'Alpine Outfitters', '131', 'Alpine trail video', 'html', '', '-3', '-3', '', '',
   '9.0000', '1', '0', '', '2', '30', 'progressive', '1', 'video/mp4', '1200',
   'https://cdn.alpine.example/trail.mp4', NULL, NULL, 'https://alpine.example/trail', NULL, '', '00:00:05',
   'IAB17', '2'),
  -- Linear VAST 3.0 wrapper (protocol 6).
  (1, 2, 'video', '132', '101', 'Alpine Outfitters', '131', 'Alpine wrapped video', 'html', '', '-3', '-3', '', '',
   '9.0000', '1', '0', '', '2', '30', 'progressive', '2', 'video/mp4', '1200', '', NULL, NULL,
   'https://alpine.example/trail', NULL, 'https://ads.alpine.example/vast.xml?id=7&src=demo', '', 'IAB17', '2'),
  -- Image overlay, VAST 4.0 (non-linear requests).
  (1, 3, 'video', '133', '101', 'Alpine Outfitters', '131', 'Alpine overlay', 'html', 'alpine-overlay.png', '-2',
   '-2', 'https://alpine.example/overlay', '', '9.0000', '1', '0', '', '3', '0', '', NULL, '', '', '', '50', '300',
   '', 'image_overlay', '', '', 'IAB17', '2'),
  -- Audio, VAST 4.1 inline (protocol 11).
  (1, 4, 'audio', '134', '102', 'Roastery Nine', '132', 'Roastery jingle', 'html', '', '-3', '-3', '', '',
   '7.5000', '1', '0', '', '4', '15', 'progressive', '1', 'audio/mp4', '128',
   'https://cdn.roastery.example/jingle.m4a', NULL, NULL, 'https://roastery.example/', NULL, '', '', 'IAB8', '1'),
  -- Audio of VAST class 3 (protocol 7): the audio document is VAST 4.1 only, so this ad makes no bid.
  (1, 5, 'audio', '135', '102', 'Roastery Nine', '132', 'Roastery old jingle', 'html', '', '-3', '-3', '', '',
   '7.5000', '1', '0', '', '3', '15', 'progressive', '1', 'audio/mp4', '128',
   'https://cdn.roastery.example/old.m4a', NULL, NULL, 'https://roastery.example/', NULL, '', '', 'IAB8', '1');

COMMIT;
DO RELEASE_LOCK('tavelund_demo_load');
