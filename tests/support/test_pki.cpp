/*
 * Makes a throwaway set of certificates for TLS tests. The first call of TestPki::Get generates
 * P-256 keys, two self-signed CAs and three server certificates signed by the first CA, and writes
 * them as PEM files into a fresh temporary directory. TestPki carries only the paths, so the files
 * must outlive their users: a static holder keeps the directory until the process exits and then
 * removes it.
 */
#include "support/test_pki.hpp"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace tolvane::test {

namespace fs = std::filesystem;

// --- certificates -------------------------------------------------------------

namespace {

struct KeyDeleter {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct CertDeleter {
  void operator()(X509* c) const { X509_free(c); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using Cert = std::unique_ptr<X509, CertDeleter>;

// Turns a failed step into an exception, so the test that first asks for the certificates fails
// with the name of the step.
void Check(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("making test certificates: ") + what);
}

Key NewKey() {
  Key key(EVP_EC_gen("P-256"));
  Check(key != nullptr, "EC key");
  return key;
}

// The context gives OpenSSL the issuer and subject, which values such as "hash" are computed from.
// X509_add_ext stores a copy, so the extension is freed here; -1 appends it.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  Check(ext != nullptr, "extension");
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// issuer null: self-signed CA.  Validity from notBefore to notAfter seconds
// from now.
Cert NewCert(EVP_PKEY* key, const char* commonName, X509* issuer, EVP_PKEY* issuerKey, long serial,
             long notBefore, long notAfter, const char* altNames) {
  Cert cert(X509_new());
  // Version numbers count from zero: 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert.get(), 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), notBefore);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), notAfter);
  // The key has to be in place before the extensions, because the subject key identifier "hash" is
  // taken over it.
  X509_set_pubkey(cert.get(), key);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
  // A self-signed certificate names itself as issuer. The name is copied, so this must come after
  // the CN entry is added.
  X509_set_issuer_name(cert.get(), issuer != nullptr ? X509_get_subject_name(issuer) : name);
  X509* signer = issuer != nullptr ? issuer : cert.get();
  if (issuer == nullptr) {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(cert.get(), signer, NID_key_usage, "critical,keyCertSign,cRLSign");
    AddExtension(cert.get(), signer, NID_subject_key_identifier, "hash");
  } else {
    AddExtension(cert.get(), signer, NID_basic_constraints, "critical,CA:FALSE");
    AddExtension(cert.get(), signer, NID_ext_key_usage, "serverAuth");
    AddExtension(cert.get(), signer, NID_subject_alt_name, altNames);
  }
  // Signing comes last, since the signature covers every field and extension set above. X509_sign
  // returns the signature's length, or 0 on failure. Without an issuer key the certificate's own
  // key signs.
  Check(X509_sign(cert.get(), issuerKey != nullptr ? issuerKey : key, EVP_sha256()) > 0, "signing");
  return cert;
}

std::string Write(const fs::path& path, X509* cert) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "writing a certificate");
  PEM_write_X509(f, cert);
  std::fclose(f);
  return path.string();
}

std::string Write(const fs::path& path, EVP_PKEY* key) {
  FILE* f = std::fopen(path.c_str(), "w");
  Check(f != nullptr, "writing a key");
  // The null cipher leaves the key unencrypted, so it loads without a passphrase.
  PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(f);
  return path.string();
}

// dir is a complete member before the constructor body runs, so if making a certificate throws,
// the directory is still removed.
struct PkiHolder {
  TempDir dir;
  TestPki pki;
  PkiHolder() {
    const fs::path d = dir.Path();
    pki.dir = d;
    constexpr long kDay = 24 * 3600;
    const char* names = "IP:127.0.0.1,IP:::1,DNS:localhost";
    Key caKey = NewKey();
    Cert ca = NewCert(caKey.get(), "Tolvane Test CA", nullptr, nullptr, 1, -kDay, 30 * kDay, nullptr);
    Key otherKey = NewKey();
    // Signs none of the server certificates, so a client that trusts only this CA has to reject
    // them.
    Cert other = NewCert(otherKey.get(), "Another Test CA", nullptr, nullptr, 2, -kDay, 30 * kDay, nullptr);
    Key serverKey = NewKey();
    Cert server = NewCert(serverKey.get(), "localhost", ca.get(), caKey.get(), 3, -kDay, 30 * kDay, names);
    Key expiredKey = NewKey();
    // Valid from ten days ago until yesterday, with the right names and CA, so that the date is
    // the only ground for refusal.
    Cert expired = NewCert(expiredKey.get(), "localhost", ca.get(), caKey.get(), 4, -10 * kDay, -kDay, names);
    Key elsewhereKey = NewKey();
    // In date and from the same CA, but issued for a name that matches neither localhost nor the
    // loopback addresses.
    Cert elsewhere =
        NewCert(elsewhereKey.get(), "elsewhere.test", ca.get(), caKey.get(), 5, -kDay, 30 * kDay, "DNS:elsewhere.test");
    pki.caCert = Write(d / "ca.pem", ca.get());
    pki.otherCaCert = Write(d / "other-ca.pem", other.get());
    pki.serverCert = Write(d / "server.pem", server.get());
    pki.serverKey = Write(d / "server.key", serverKey.get());
    pki.expiredCert = Write(d / "expired.pem", expired.get());
    pki.expiredKey = Write(d / "expired.key", expiredKey.get());
    pki.otherNameCert = Write(d / "elsewhere.pem", elsewhere.get());
    pki.otherNameKey = Write(d / "elsewhere.key", elsewhereKey.get());
  }
};

}  // namespace

const TestPki& TestPki::Get() {
  // Built once, on first use, even when threads race here. If the constructor throws, the next
  // call tries again.
  static PkiHolder holder;
  return holder.pki;
}

TempDir::TempDir() {
  // mkdtemp replaces the six X's in place, hence the writable string, which afterwards holds the
  // real path.
  std::string pattern = (fs::temp_directory_path() / "tolvane-test-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
}

TempDir::~TempDir() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

}  // namespace tolvane::test
