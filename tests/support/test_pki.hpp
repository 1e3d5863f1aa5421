// Certificates made at run time with OpenSSL for the TLS tests and
// benchmarks: a CA, server certificates for 127.0.0.1, ::1 and localhost
// (valid, expired, naming another host) and a second CA.  Needs OpenSSL
// only (no test framework), so the benchmarks use it too.
#pragma once

#include <filesystem>
#include <string>

namespace tolvane::test {

// A folder of its own in the temporary folder, removed with the object.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// A test PKI in a temporary folder, made once per test process and removed
// at its end.  The server certificates name 127.0.0.1, ::1 and localhost.
struct TestPki {
  std::filesystem::path dir;
  std::string caCert;        // the CA that signed server and expired
  std::string otherCaCert;   // a second CA that signed nothing here
  std::string serverCert, serverKey;
  std::string expiredCert, expiredKey;  // signed by the CA, expired a day ago
  std::string otherNameCert, otherNameKey;  // signed by the CA, names only "elsewhere.test"

  static const TestPki& Get();
};

}  // namespace tolvane::test
