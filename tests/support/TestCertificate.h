#pragma once

#include <string>

namespace testing_support {

// A self-signed certificate for 127.0.0.1: PEM certificate and key for a server, DER for an anchor.
struct TestCertificate {
    std::string pem;
    std::string key;
    std::string der;
};

TestCertificate makeTestCertificate();

} // namespace testing_support
