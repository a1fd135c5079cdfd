#pragma once

#include <memory>
#include <string>

#include "ember/network/HttpClient.h"
#include "ember/network/HttpRequest.h"

// Answers reach their callbacks in the order their requests went. The flag of a GET of /time sent
// now turns true, in a frame, once every request sent before it has been answered: also those an
// earlier test left in flight, whose answers would otherwise land on the next test's pages.
inline std::shared_ptr<bool> markEarlierAnswers(int port) {
    auto taken = std::make_shared<bool>(false);
    auto* request = new ember::network::HttpRequest();
    request->setMethod(ember::network::HttpRequest::Method::GET);
    request->setUrl("http://127.0.0.1:" + std::to_string(port) + "/time");
    request->setResponseCallback(
        [taken](ember::network::HttpClient*, ember::network::HttpResponse*) { *taken = true; });
    ember::network::HttpClient::getInstance()->send(request);
    request->release();
    return taken;
}
