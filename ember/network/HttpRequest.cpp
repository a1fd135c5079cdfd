/*
 * Keeps one counted reference to the callback's receiver, swapped when another is set and dropped
 * with the request.
 */
#include "ember/network/HttpRequest.h"

namespace ember {
namespace network {

HttpRequest::~HttpRequest() {
    if (_receiver) _receiver->release();
}

void HttpRequest::setResponseCallback(Ref* target, SEL_HttpResponse selector) {
    if (target) target->retain();
    if (_receiver) _receiver->release();
    _receiver = target;
    _receiverMethod = selector;
}

} // namespace network
} // namespace ember
