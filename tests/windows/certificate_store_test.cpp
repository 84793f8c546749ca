// The sheet request trusts the roots it is given and nothing from the Windows
// certificate store: with the CA of the "untrusted" server certificate added
// to the current user's Root store (the prefix's), the request still fails
// its handshake, as it would if that CA were anywhere else.

#include <windows.h>
#include <wincrypt.h>

#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "feed/sheet_request.h"
#include "feed/sheet_server_process.h"

namespace {

std::vector<BYTE> der_of_pem(const std::string& pem) {
  DWORD size = 0;
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) return {};
  std::vector<BYTE> der(size);
  if (!CryptStringToBinaryA(pem.c_str(), 0, CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
    return {};
  }
  der.resize(size);
  return der;
}

// The certificate in the current user's Root store for the scope.
class TrustedByWindows {
 public:
  explicit TrustedByWindows(const std::vector<BYTE>& der) {
    store = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"ROOT");
    if (store != nullptr) {
      CertAddEncodedCertificateToStore(store, X509_ASN_ENCODING, der.data(), static_cast<DWORD>(der.size()),
                                       CERT_STORE_ADD_REPLACE_EXISTING, &added);
    }
  }
  TrustedByWindows(const TrustedByWindows&) = delete;
  TrustedByWindows& operator=(const TrustedByWindows&) = delete;
  ~TrustedByWindows() {
    if (added != nullptr) CertDeleteCertificateFromStore(added);  // also frees the context
    if (store != nullptr) CertCloseStore(store, 0);
  }
  [[nodiscard]] bool ok() const { return added != nullptr; }

 private:
  HCERTSTORE store = nullptr;
  PCCERT_CONTEXT added = nullptr;
};

TEST(WindowsCertificateStore, IsNotConsultedForTheSheetRequest) {
  const std::vector<BYTE> other_ca = der_of_pem(test_support::read_whole_file(test_support::pki_file("other-ca.pem")));
  ASSERT_FALSE(other_ca.empty());
  const TrustedByWindows trusted(other_ca);
  ASSERT_TRUE(trusted.ok()) << "could not add the CA to the Root store: " << GetLastError();

  const test_support::SheetServer server("untrusted");
  const std::string url = server.url("/sheet");
  const DownloadResult result =
      download_text(url, test_support::read_whole_file(test_support::pki_file("ca.pem")));
  ASSERT_TRUE(std::holds_alternative<DownloadError>(result)) << "the Windows store's root was trusted";
  const std::string& text = std::get<DownloadError>(result).message;
  EXPECT_EQ(text.rfind(url + ": Connection Failed: tls connection init failed: ", 0), 0u) << text;
}

}  // namespace
