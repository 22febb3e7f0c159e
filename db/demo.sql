-- Demo data for a local run (scripts/run.sh): one exchange account and a few campaigns whose banners and native
-- ad bid.
--
-- Load it into the store that scripts/services.sh started, after db/schema.sql and db/fixtures/ (which hold the
-- stand-ins for the ad server's procedures `getAd` and `getNativeAd`):
--   . .services/run/env && MYSQL_PWD="$QV_MYSQL_PASSWORD" mariadb --no-defaults --socket="$QV_MYSQL_SOCKET" \
--     --user="$QV_MYSQL_USER" "$QV_MYSQL_DATABASE" < db/demo.sql
-- Every statement may run again without harm.
--
-- The exchange calls POST /dsp_request?dsp=demo-exchange&secret_key=demo-secret. Its account id is 1, which
-- the campaigns below list in `selected_dsp`. Prices are CPM and stand above those of the test data, so the
-- second-highest price that bids are priced from comes from these campaigns.

SET NAMES utf8mb4;

INSERT INTO rv_qv_dsp (id, dsp_portal_name, auth_key, status, admin_share, web_response_type, video_response_type,
                       digital_signature) VALUES
  (1, 'demo-exchange', 'demo-secret', 1, 10.0000, 'xml', 'vast', NULL)
ON DUPLICATE KEY UPDATE dsp_portal_name = VALUES(dsp_portal_name), auth_key = VALUES(auth_key),
  status = VALUES(status), admin_share = VALUES(admin_share), web_response_type = VALUES(web_response_type),
  video_response_type = VALUES(video_response_type), digital_signature = VALUES(digital_signature);

INSERT INTO rv_clients (clientid, clientname, payment_status, qv_payment_method) VALUES
  (101, 'Alpine Outfitters', 0, 0),
  (102, 'Roastery Nine', 0, 0)
ON DUPLICATE KEY UPDATE clientname = VALUES(clientname), payment_status = VALUES(payment_status),
  qv_payment_method = VALUES(qv_payment_method);

INSERT INTO rv_campaigns (campaignid, clientid, compiledlimitation, revenue, revenue_type, weight, is_pmp_enabled,
                          deal_id, status, budget_status, selected_dsp) VALUES
  (111, 101, '', 12.0000, 1, 1, 0, '', 0, 0, '1'),
  (112, 102, '', 10.5000, 1, 1, 0, '', 0, 0, '1'),
  (113, 101, '', 15.0000, 1, 1, 1, 'demo-deal-1,demo-deal-2', 0, 0, '1'),  -- private: bids on its deals only
  (114, 102, '', 11.0000, 1, 1, 0, '', 0, 0, '1')                          -- native
ON DUPLICATE KEY UPDATE clientid = VALUES(clientid), compiledlimitation = VALUES(compiledlimitation),
  revenue = VALUES(revenue), revenue_type = VALUES(revenue_type), weight = VALUES(weight),
  is_pmp_enabled = VALUES(is_pmp_enabled), deal_id = VALUES(deal_id), status = VALUES(status),
  budget_status = VALUES(budget_status), selected_dsp = VALUES(selected_dsp);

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
