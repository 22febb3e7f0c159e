// The three routes that need no store: the home page, the load-testing verification file and the example bid
// response. They answer on the I/O thread.
#pragma once

#include <string>

#include "server/http/http_types.h"

namespace server {

// The 113-byte home page.
const std::string& HomePage();
// The fixed example OpenRTB 2.5 bid response, one line without a line feed.
const std::string& SampleBidResponse();

void home(const HttpRequest& request, HttpResponse& response);
void samplerequest(const HttpRequest& request, HttpResponse& response);
// Answers "loaderio-" + token.
void validataion(const std::string& loadtest_token, HttpResponse& response);

}  // namespace server
