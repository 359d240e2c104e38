/*
 * Creates certificates, keys and signatures in the layout that platform/CodeSignature.cpp reads
 * back. Identities travel between the functions as file names, so each issuing or signing step
 * loads its PEM files again. Failed creation gives an Identity with an empty certFile, which makes
 * the steps built on it fail in turn. Issuers must exist before what they issue, and a bundle must
 * be signed before it is notarized, because the ticket covers the CodeResources file that signing
 * writes.
 */
#include "platform/CodeSigner.hpp"

#include "platform/CodeSeal.hpp"
#include "platform/CodeSignature.hpp"
#include "platform/ContentRead.hpp"
#include "platform/AtomicFile.hpp"
#include "platform/OpenSslPtr.hpp"
#include "platform/Paths.hpp"

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

namespace platform::codesigner {

namespace {

namespace fs = std::filesystem;

using namespace platform::openssl;

bool writeText(const std::string& path, const std::string& text, mode_t mode = 0644) {
  std::error_code ec;
  // An error here is dropped; the result of replaceFile() decides.
  fs::create_directories(fs::path(path).parent_path(), ec);
  return replaceFile(path, text, mode);
}

// Unreadable and empty files both give "", which the certificate, anchor and manifest callers
// treat as failure.
std::string readText(const std::string& path) { return readRegularFile(path, 4LL << 30).value_or(""); }

// Takes the first certificate in the file and gives null when there is none.
X509Ptr loadCert(const std::string& file) {
  const std::string text = readText(file);
  BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  return X509Ptr(bio ? PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

KeyPtr loadKey(const std::string& file) {
  const std::string text = readText(file);
  BioPtr bio(BIO_new_mem_buf(text.data(), static_cast<int>(text.size())));
  return KeyPtr(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr) : nullptr);
}

// The context names both certificates because some values are computed from them: "hash" uses the
// subject's public key and "keyid" the issuer's key identifier. The certificate stores a copy of
// the extension, so the local one is freed.
void addExt(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  if (X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value)) {
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
}

// A null cert marks a failed creation, and save() turns it into an empty Identity.
struct Made {
  X509Ptr cert;
  KeyPtr key;
};

// One certificate: self-signed when `issuer` is null.
Made makeCert(const std::string& commonName, const std::string& team, bool ca, bool appStore, bool expired,
              X509* issuer, EVP_PKEY* issuerKey) {
  Made m;
  m.key.reset(EVP_EC_gen("P-256"));
  m.cert.reset(X509_new());
  if (!m.key || !m.cert) return {};
  X509* c = m.cert.get();
  // Versions count from zero, so 2 means X.509 version 3, the one that allows extensions.
  X509_set_version(c, 2);
  unsigned char serial[16];
  RAND_bytes(serial, sizeof serial);
  // Clearing the top bit keeps the encoded serial within 16 bytes; DER would put a zero byte in
  // front of a positive number that starts with a set bit.
  serial[0] &= 0x7F;
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(c));
  BN_free(bn);
  const long day = 24L * 3600;
  // Times are relative to now: the expired range runs from 730 to 365 days ago. The normal one
  // starts a day early, which tolerates a clock that is slightly behind, and ends after 3650 days.
  if (expired) {
    X509_gmtime_adj(X509_getm_notBefore(c), -730 * day);
    X509_gmtime_adj(X509_getm_notAfter(c), -365 * day);
  } else {
    X509_gmtime_adj(X509_getm_notBefore(c), -day);
    X509_gmtime_adj(X509_getm_notAfter(c), 3650 * day);
  }
  X509_NAME* name = X509_get_subject_name(c);
  if (!commonName.empty())
    X509_NAME_add_entry_by_NID(name, NID_commonName, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  if (!team.empty())
    X509_NAME_add_entry_by_NID(name, NID_organizationalUnitName, MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(team.c_str()), -1, -1, 0);
  X509_NAME_add_entry_by_NID(name, NID_organizationName, MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>("Zelvan Test"), -1, -1, 0);
  // A self-signed certificate names itself as issuer, which is what isRoot() looks for.
  X509_set_issuer_name(c, issuer ? X509_get_subject_name(issuer) : name);
  // The key has to be in place before the extensions, since the subject key identifier is a hash
  // of it.
  X509_set_pubkey(c, m.key.get());
  X509* signerCert = issuer ? issuer : c;
  // This one goes first: in a self-signed certificate the authority key identifier below is copied
  // from it.
  addExt(c, signerCert, NID_subject_key_identifier, "hash");
  addExt(c, signerCert, NID_authority_key_identifier, "keyid:always");
  if (ca) {
    // Without CA:TRUE and keyCertSign, chain verification would refuse the certificates issued
    // from this one.
    addExt(c, signerCert, NID_basic_constraints, "critical,CA:TRUE");
    addExt(c, signerCert, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    addExt(c, signerCert, NID_basic_constraints, "critical,CA:FALSE");
    addExt(c, signerCert, NID_key_usage, "critical,digitalSignature");
    addExt(c, signerCert, NID_ext_key_usage, "codeSigning");
  }
  if (appStore) {
    // The same identifier that the appStoreField clause searches for; the verifier looks only for
    // its presence.
    ASN1_OBJECT* oid = OBJ_txt2obj("1.2.840.113635.100.6.1.9", 1);
    ASN1_OCTET_STRING* value = ASN1_OCTET_STRING_new();
    static const unsigned char kNull[] = {0x05, 0x00};
    ASN1_OCTET_STRING_set(value, kNull, sizeof kNull);
    if (X509_EXTENSION* ext = X509_EXTENSION_create_by_OBJ(nullptr, oid, 0, value)) {
      X509_add_ext(c, ext, -1);
      X509_EXTENSION_free(ext);
    }
    ASN1_OCTET_STRING_free(value);
    ASN1_OBJECT_free(oid);
  }
  // Signing comes last because the signature covers every field set above. Without an issuer key,
  // the certificate's own key signs it.
  if (X509_sign(c, issuerKey ? issuerKey : m.key.get(), EVP_sha256()) == 0) return {};
  return m;
}

Identity save(const std::string& folder, const std::string& name, const Made& m) {
  if (!m.cert) return {};
  BioPtr certBio(BIO_new(BIO_s_mem())), keyBio(BIO_new(BIO_s_mem()));
  PEM_write_bio_X509(certBio.get(), m.cert.get());
  // The key is written without encryption, so loadKey() needs no passphrase and the file gets mode
  // 0600 below.
  PEM_write_bio_PrivateKey(keyBio.get(), m.key.get(), nullptr, nullptr, 0, nullptr, nullptr);
  char* data = nullptr;
  std::string certText(data, 0), keyText;
  // The pointer belongs to the BIO, so each text is copied before the pointer is reused for the
  // other one.
  long n = BIO_get_mem_data(certBio.get(), &data);
  certText.assign(data, static_cast<std::size_t>(n));
  n = BIO_get_mem_data(keyBio.get(), &data);
  keyText.assign(data, static_cast<std::size_t>(n));
  Identity id{folder + "/" + name + ".pem", folder + "/" + name + ".key", {}};
  // Both files must be written; otherwise the caller gets an empty Identity, even if the
  // certificate file exists.
  if (!writeText(id.certFile, certText) || !writeText(id.keyFile, keyText, 0600)) return {};
  return id;
}

// Compares names only: the subject equals the issuer.
bool isRoot(const Identity& id) {
  X509Ptr cert = loadCert(id.certFile);
  return cert && X509_NAME_cmp(X509_get_subject_name(cert.get()), X509_get_issuer_name(cert.get())) == 0;
}

Identity issued(const std::string& folder, const std::string& name, const std::string& cn,
                const std::string& team, bool ca, bool appStore, bool expired, const Identity& issuer) {
  X509Ptr issuerCert = loadCert(issuer.certFile);
  KeyPtr issuerKey = loadKey(issuer.keyFile);
  if (!issuerCert || !issuerKey) return {};
  Identity id = save(folder, name, makeCert(cn, team, ca, appStore, expired, issuerCert.get(), issuerKey.get()));
  if (id.certFile.empty()) return id;
  // The chain lists the issuers between the new certificate and the root, nearest first; the root
  // is left out because the verifier takes it from the anchor folders. A leaf issued by
  // "developer-ca" gets that one file, while "developer-ca" itself, issued by a root, gets none.
  if (!isRoot(issuer)) {
    id.chainFiles.push_back(issuer.certFile);
    id.chainFiles.insert(id.chainFiles.end(), issuer.chainFiles.begin(), issuer.chainFiles.end());
  }
  return id;
}

// DER CMS over `content`, detached or with the content inside.
std::optional<std::string> cmsSign(const std::string& content, const Identity& signer, bool detached) {
  X509Ptr cert = loadCert(signer.certFile);
  KeyPtr key = loadKey(signer.keyFile);
  if (!cert || !key) return std::nullopt;
  STACK_OF(X509)* chain = sk_X509_new_null();
  // release() hands the certificate to the stack, which frees it after signing. A chain file that
  // does not load is left out.
  for (const auto& file : signer.chainFiles)
    if (X509Ptr c = loadCert(file)) sk_X509_push(chain, c.release());
  BioPtr in(BIO_new_mem_buf(content.data(), static_cast<int>(content.size())));
  // CMS_BINARY matches the flag in verifyCms(), so both sides hash the bytes unchanged. Without
  // CMS_DETACHED the content is stored inside the CMS.
  const unsigned flags = CMS_BINARY | (detached ? CMS_DETACHED : 0u);
  CmsPtr cms(CMS_sign(cert.get(), key.get(), chain, in.get(), flags));
  // The CMS holds its own references to the signer and the chain by now, so the stack can go,
  // whether signing worked or not.
  sk_X509_pop_free(chain, X509_free);
  if (!cms) return std::nullopt;
  unsigned char* der = nullptr;
  // With a null pointer passed in, OpenSSL allocates the buffer itself, and it must be freed with
  // OPENSSL_free().
  const int len = i2d_CMS_ContentInfo(cms.get(), &der);
  if (len <= 0) return std::nullopt;
  std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(len));
  OPENSSL_free(der);
  return out;
}

}  // namespace

Identity makeRoot(const std::string& folder, const std::string& name, const std::string& commonName) {
  return save(folder, name, makeCert(commonName, "", true, false, false, nullptr, nullptr));
}

Identity makeIntermediate(const std::string& folder, const std::string& name, const std::string& commonName,
                          const Identity& issuer) {
  return issued(folder, name, commonName, "", true, false, false, issuer);
}

Identity makeLeaf(const std::string& folder, const std::string& name, const LeafOptions& o,
                  const Identity& issuer) {
  return issued(folder, name, o.commonName, o.team, false, o.appStore, o.expired, issuer);
}

Identity makeSelfSigned(const std::string& folder, const std::string& name, const LeafOptions& o) {
  return save(folder, name, makeCert(o.commonName, o.team, false, o.appStore, o.expired, nullptr, nullptr));
}

bool installAnchor(const Identity& root, const std::string& kind) {
  const std::string text = readText(root.certFile);
  if (text.empty()) return false;
  // `kind` has to be "platform", "developer" or "notary", the folders the verifier reads. save()
  // gives certificates the ending ".pem", which addAnchors() requires.
  return writeText(systemPath("/etc/zelvan-clean/anchors/" + kind + "/" + lastComponent(root.certFile)), text);
}

bool signBundle(const std::string& bundle, const std::string& identifier, const Identity& signer) {
  std::error_code ec;
  // An earlier ticket covers the earlier manifest and would no longer verify once the bundle is
  // signed anew.
  fs::remove(bundle + "/" + codesign::seal::kTicket, ec);
  const auto manifest = codesign::sealBundle(bundle, identifier);
  if (!manifest) return false;
  // The CMS is made from the same string that is written as CodeResources, because a single
  // differing byte would break the detached signature. Signing also comes before both writes, so a
  // failure here leaves the existing two files as they were.
  const auto der = cmsSign(*manifest, signer, true);
  return der && writeText(bundle + "/" + codesign::seal::kResources, *manifest) &&
         writeText(bundle + "/" + codesign::seal::kSignature, *der);
}

bool notarizeBundle(const std::string& bundle, const Identity& notary) {
  // Reads the stored manifest instead of building a new one, as the verifier checks the ticket
  // against those exact bytes.
  const std::string manifest = readText(bundle + "/" + codesign::seal::kResources);
  if (manifest.empty()) return false;
  const auto der = cmsSign(manifest, notary, true);
  return der && writeText(bundle + "/" + codesign::seal::kTicket, *der);
}

bool signExecutable(const std::string& file, const std::string& identifier, const Identity& signer) {
  std::string content = readText(file);
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Drop an earlier signature.
  const std::size_t trailerSize = 8 + codesign::kSignatureMagic.size();
  // Without this step the old CMS and trailer would count as content, and each new signature would
  // be stacked on the last.
  if (content.size() >= trailerSize &&
      content.compare(content.size() - codesign::kSignatureMagic.size(), std::string::npos,
                      codesign::kSignatureMagic) == 0) {
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < 8; ++i)
      length = (length << 8) | static_cast<unsigned char>(content[content.size() - trailerSize + i]);
    // The bound comes first so that the subtraction cannot wrap. A signed file of 10000 bytes with
    // a CMS of 2000 shrinks to 10000 - 36 - 2000 = 7964 bytes.
    if (length <= content.size() - trailerSize) content.resize(content.size() - trailerSize - length);
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  EVP_Digest(content.data(), content.size(), digest, &len, EVP_sha256(), nullptr);
  // Size and digest describe the content after the old signature is gone; basic() compares the
  // size, full() the digest.
  const std::string manifest = "{\"identifier\": \"" + identifier + "\", \"size\": " +
                               std::to_string(content.size()) + ", \"sha256\": \"" + hexDigest(digest, len) + "\"}";
  // Attached, because the manifest of a single executable has no file of its own.
  const auto der = cmsSign(manifest, signer, false);
  if (!der) return false;
  std::string trailer(8, '\0');
  // Highest byte first, as loadExecutable() reads it: a CMS of 2000 bytes ends in 07 D0.
  for (int i = 0; i < 8; ++i)
    trailer[static_cast<std::size_t>(i)] = static_cast<char>((der->size() >> (8 * (7 - i))) & 0xFF);
  // Passes on the old permission bits, so a program stays executable after signing.
  return writeText(file, content + *der + trailer + std::string(codesign::kSignatureMagic), st.st_mode & 07777);
}

// Issued by the intermediate, so the signature embeds that certificate and the verifier can build
// the path to the developer root.
Identity Authority::developer(const std::string& name, const LeafOptions& options) const {
  return makeLeaf(folder, name, options, developerCA);
}

// Issued directly by the platform root, so its chain is empty. With these anchors it meets both
// "anchor apple" and "anchor apple generic", while a developer leaf meets only the second.
Identity Authority::platform(const std::string& name, const LeafOptions& options) const {
  return makeLeaf(folder, name, options, platformRoot);
}

Authority makeAuthority(const std::string& folder) {
  Authority a;
  a.folder = folder;
  a.platformRoot = makeRoot(folder, "platform-root", "Test Platform Root");
  a.developerRoot = makeRoot(folder, "developer-root", "Test Developer Root");
  a.notaryRoot = makeRoot(folder, "notary-root", "Test Notary Root");
  // Loads the developer root's files, so it has to follow that root; the notary leaf depends on
  // its root in the same way.
  a.developerCA = makeIntermediate(folder, "developer-ca", "Test Developer CA", a.developerRoot);
  a.notary = makeLeaf(folder, "notary", {"Test Notary", "NOTARY", false, false}, a.notaryRoot);
  // A failed developer or notary root shows up as an empty identity issued from it, and a failed
  // platform root as an anchor that cannot be installed, so `ok` covers all five identities.
  a.ok = !a.notary.certFile.empty() && !a.developerCA.certFile.empty() && installAnchor(a.platformRoot, "platform") &&
         installAnchor(a.developerRoot, "developer") && installAnchor(a.notaryRoot, "notary");
  return a;
}

}  // namespace platform::codesigner
