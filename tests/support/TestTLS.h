#pragma once

// A certificate authority made for the test run and a server certificate for 127.0.0.1 and
// localhost signed by it, for HTTPS servers in tests that clients trust through the CA.

#include <QSslCertificate>
#include <QSslKey>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace qv::test {

inline QByteArray pemOf(X509* cert)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, size);
    BIO_free(bio);
    return pem;
}

inline QByteArray pemOf(EVP_PKEY* key)
{
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    QByteArray pem(data, size);
    BIO_free(bio);
    return pem;
}

inline void addExtension(X509* cert, X509* issuer, int nid, const char* value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

inline X509* makeCertificate(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
                             const char* altNames = "IP:127.0.0.1,DNS:localhost")
{
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    if (issuer) {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(cert, signer, NID_subject_alt_name, altNames);
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    } else {
        addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    }
    X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256());
    return cert;
}

struct TestTLS {
    QSslCertificate ca;
    QSslCertificate server;
    QSslKey serverKey;
    QByteArray caKeyPEM; // signs the certificates of serverFor

    struct Server {
        QSslCertificate certificate;
        QSslKey key;
    };
    // A server certificate of the shared CA for one DNS name (a test server reached through a
    // proxy under a name of its own).
    static Server serverFor(const QByteArray& dnsName)
    {
        BIO* bio = BIO_new_mem_buf(shared().caKeyPEM.constData(), int(shared().caKeyPEM.size()));
        EVP_PKEY* caKey = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        const QByteArray caPEM = shared().ca.toPem();
        bio = BIO_new_mem_buf(caPEM.constData(), int(caPEM.size()));
        X509* ca = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        EVP_PKEY* key = EVP_EC_gen("P-256");
        X509* cert = makeCertificate(key, dnsName.constData(), ca, caKey, 3, ("DNS:" + dnsName).constData());
        Server out{QSslCertificate(pemOf(cert)), QSslKey(pemOf(key), QSsl::Ec)};
        X509_free(cert);
        X509_free(ca);
        EVP_PKEY_free(key);
        EVP_PKEY_free(caKey);
        return out;
    }

    static const TestTLS& shared()
    {
        static const TestTLS tls = [] {
            EVP_PKEY* caKey = EVP_EC_gen("P-256");
            EVP_PKEY* serverKey = EVP_EC_gen("P-256");
            X509* ca = makeCertificate(caKey, "Quorvantel Test CA", nullptr, nullptr, 1);
            X509* server = makeCertificate(serverKey, "127.0.0.1", ca, caKey, 2);
            TestTLS out{QSslCertificate(pemOf(ca)), QSslCertificate(pemOf(server)), QSslKey(pemOf(serverKey), QSsl::Ec), pemOf(caKey)};
            X509_free(server);
            X509_free(ca);
            EVP_PKEY_free(serverKey);
            EVP_PKEY_free(caKey);
            return out;
        }();
        return tls;
    }
};

} // namespace qv::test
