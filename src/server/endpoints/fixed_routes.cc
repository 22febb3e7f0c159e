/*
 * Serves three fixed answers that read nothing from the request: the home page, a verification
 * text built from a token, and an example OpenRTB 2.5 bid response. Both pages are function-local
 * statics, built once on the first call and then returned by reference, and each handler copies
 * one into the response body. Every route answers 200 with its own Content-Type.
 */
#include "server/endpoints/fixed_routes.h"

namespace server {

const std::string& HomePage() {
  static const std::string page =
      "<html>\n\t\t\t\t<title>Tessel DSP API</title>    \n\t\t\t\t\t<body>\n\t\t\t\t\t\t<h1>Tessel DSP Server</h1>\n"
      "\t\t\t\t\t</body>\n\t\t\t</html>";
  return page;
}

// The lambda runs only once. It splices the example notice base, image server and landing page
// into the ad markup and into the win, billing and loss URLs.
const std::string& SampleBidResponse() {
  static const std::string body = [] {
    // Example addresses of the sample: the notice base B, the image server I and the landing page L.
    const std::string b = "http://dsp.example.com:8090";
    const std::string i = "http://images.example.com";
    const std::string l = "http://www.example.com/landing";
    const std::string bid_id = "255fc47cbbbc568978151f82cb_2020113050";
    const std::string cookie = "7099d748911383080b4ae323236b678c7322";
    // These are OpenRTB auction macros that the exchange substitutes before it calls a URL. The
    // same query string ends the win, billing and loss URLs, and only the loss URL also gets
    // lossid.
    const std::string macros =
        "?auctionId=${AUCTION_ID}&bidid=${AUCTION_BID_ID}&price=${AUCTION_PRICE:BF}&impid=${AUCTION_IMP_ID}"
        "&seatid=${AUCTION_SEAT_ID}&adid=${AUCTION_AD_ID}&cur=${AUCTION_CURRENCY}";
    const std::string hidden = " width='0' height='0' alt='' style='width: 0px; height: 0px;' />";
    // The markup quotes its attributes with single quotes, so it can sit inside the JSON string
    // below without escaping. It holds an image linked through /click_url, with oadest set to the
    // landing page, followed by a hidden block of three invisible pixels, the first of them
    // /imp_url.
    const std::string adm =
        "<a href='" + b + "/click_url?bannerid=154&zoneid=0&oadest=" + l + "&bidid=" + bid_id + "&cookieid=" + cookie +
        "&campaignid=42' target='_blank'><img src='" + i +
        "/www/images/b6e5b7d03d0f5359569076b820d9ff95.jpg' width='300' height='250' alt='' title='' border='0'></a>"
        "<div id='beacon_7c6e120e13' style='position: absolute; left: 0px; top: 0px; visibility: hidden;'>"
        "<img src='" +
        b + "/imp_url?bannerid=154&campaignid=42&zoneid=0&bidid=" + bid_id + "'" + hidden + "<img src=''" + hidden +
        "<img src='" + b + "/rubicon_dmp_pixel?nid={ad_network_id}&cookieid=" + cookie + "'" + hidden + "</div>";
    // The JSON is joined by hand in a fixed key order, and the response's id and bidid both carry
    // bid_id.
    return "{\"bidid\":\"" + bid_id + "\",\"cur\":\"USD\",\"ext\":{\"pixelurl\":\"\"},\"id\":\"" + bid_id +
           "\",\"seatbid\":[{\"bid\":[{\"id\":\"89827f2142b37822\",\"impid\":\"1\",\"price\":12,\"adid\":\"154\","
           "\"nurl\":\"" +
           b + "/win_notice" + macros + "\",\"burl\":\"" + b + "/billing_notice" + macros + "\",\"lurl\":\"" + b +
           "/loss_notice" + macros + "&lossid=${AUCTION_LOSS}\",\"adm\":\"" + adm +
           "\",\"adomain\":[\"dsp.example.com\"],\"cid\":\"42\",\"crid\":\"154\",\"h\":250,\"w\":300,"
           "\"ext\":{\"btype\":1}}],\"seat\":\"abcd_Advertiser_66\"}]}";
  }();
  return body;
}

void home(const HttpRequest&, HttpResponse& response) {
  response.status = 200;
  response.SetHeader("Content-Type", "text/html; charset=utf-8");
  response.body = HomePage();
}

void samplerequest(const HttpRequest&, HttpResponse& response) {
  response.status = 200;
  response.SetHeader("Accept-Charset", "utf-8");
  response.SetHeader("Content-Type", "application/json");
  response.body = SampleBidResponse();
}

void validataion(const std::string& loadtest_token, HttpResponse& response) {
  response.status = 200;
  response.SetHeader("Content-Type", "text/plain; charset=utf-8");
  // The token is appended exactly as given, with nothing escaped.
  response.body = "loaderio-" + loadtest_token;
}

}  // namespace server
