#include "support/TestCertificate.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <utility>

namespace testing_support {

TestCertificate makeTestCertificate() {
    TestCertificate result;
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* x509 = X509_new();
    // The field counts from zero: 2 is X.509 version 3, which extensions need.
    X509_set_version(x509, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x509), 1);
    // Valid from a minute ago for an hour ahead, so a small clock difference does no harm.
    X509_gmtime_adj(X509_getm_notBefore(x509), -60);
    X509_gmtime_adj(X509_getm_notAfter(x509), 3600);
    X509_set_pubkey(x509, key);
    X509_NAME* name = X509_get_subject_name(x509);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1,
                               0);
    X509_set_issuer_name(x509, name);
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    // The certificate is both issuer and subject here, as it signs itself.
    X509V3_set_ctx(&context, x509, x509, nullptr, nullptr, 0);
    for (auto [nid, value] :
         {std::pair{NID_subject_alt_name, "IP:127.0.0.1"}, std::pair{NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value);
        X509_add_ext(x509, extension, -1);
        X509_EXTENSION_free(extension);
    }
    // Signing comes after the fields and extensions are set, because the signature covers them.
    X509_sign(x509, key, EVP_sha256());
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, x509);
    char* data = nullptr;
    // `data` points into the BIO's own memory, so it must be copied before BIO_free.
    long length = BIO_get_mem_data(bio, &data);
    result.pem.assign(data, static_cast<size_t>(length));
    BIO_free(bio);
    bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    length = BIO_get_mem_data(bio, &data);
    result.key.assign(data, static_cast<size_t>(length));
    BIO_free(bio);
    unsigned char* der = nullptr;
    // With a null pointer passed in, i2d_X509 allocates the output, which OPENSSL_free returns.
    int derLength = i2d_X509(x509, &der);
    result.der.assign(reinterpret_cast<char*>(der), static_cast<size_t>(derLength));
    OPENSSL_free(der);
    X509_free(x509);
    EVP_PKEY_free(key);
    return result;
}

} // namespace testing_support
