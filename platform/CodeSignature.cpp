/*
 * Decides whether a bundle or a single executable is validly signed and whether its signer meets a
 * requirement text. checkValidity() compiles the requirement, lets basic() load the CMS and the
 * manifest into a Code, has full() compare the contents when asked, and lets satisfies() test the
 * terms. The later steps read manifest fields without testing them again, so they depend on the
 * checks in basic(). Verifying the CMS shows only that the embedded certificate signed the bytes;
 * who issued that certificate counts only when an anchor or notarized term asks, through
 * chainsTo().
 */
#include "platform/CodeSignature.hpp"

#include "platform/CodeSeal.hpp"
#include "platform/ContentRead.hpp"
#include "platform/OpenSslPtr.hpp"
#include "platform/Paths.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

namespace platform::codesign {

namespace {

// Read limits of 64 MiB for a manifest and 1 MiB for a CMS or an anchor file. Both fit in an int,
// which BIO_new_mem_buf() takes as its length.
constexpr std::int64_t kManifestCap = 64LL << 20;
constexpr std::int64_t kCmsCap = 1LL << 20;
constexpr const char* kAppStoreOid = "1.2.840.113635.100.6.1.9";

using namespace platform::openssl;

// Owns the stack and one reference to each certificate in it, so the destructor releases both. It
// can be moved but not copied, as two owners would free the same stack twice.
struct CertStack {
  STACK_OF(X509)* certs = nullptr;
  CertStack() = default;
  CertStack(CertStack&& other) noexcept : certs(other.certs) { other.certs = nullptr; }
  CertStack& operator=(CertStack&& other) noexcept {
    // The old stack moves into `other`, whose destructor frees it.
    std::swap(certs, other.certs);
    return *this;
  }
  CertStack(const CertStack&) = delete;
  CertStack& operator=(const CertStack&) = delete;
  ~CertStack() {
    if (certs) sk_X509_pop_free(certs, X509_free);
  }
};

// ------------------------------------------------------------ requirements

enum class Clause { anchorApple, anchorGeneric, appStoreField, notarized, identifier, teamIs };
// `value` is filled for identifier and teamIs only; the other clauses carry no text.
struct Term {
  Clause clause;
  std::string value;
};

// Words and quoted texts; nothing when a quote is left open.
std::optional<std::vector<std::pair<bool, std::string>>> tokenize(std::string_view text) {
  std::vector<std::pair<bool, std::string>> out;  // (quoted, text)
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++i;
    } else if (c == '"') {
      // There are no escapes, so a quoted text cannot contain a double quote. The empty text "" is
      // kept as a token of its own.
      const std::size_t end = text.find('"', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      out.emplace_back(true, std::string(text.substr(i + 1, end - i - 1)));
      i = end + 1;
    } else {
      // A word also ends at a quote, so identifier"X" gives the same two tokens as identifier "X".
      std::size_t end = i;
      while (end < text.size() && text[end] != ' ' && text[end] != '\t' && text[end] != '\n' &&
             text[end] != '\r' && text[end] != '"')
        ++end;
      out.emplace_back(false, std::string(text.substr(i, end - i)));
      i = end;
    }
  }
  return out;
}

// Reads one term, then either the end or "and" and another term. For anchor apple and identifier
// "a.b" the index goes from 0 to 2 after the anchor, to 3 after "and", and to 5, the token count,
// after the identifier, which ends the loop with two terms.
std::optional<std::vector<Term>> compile(std::string_view text) {
  const auto tokens = tokenize(text);
  if (!tokens || tokens->empty()) return std::nullopt;
  const auto& t = *tokens;
  // Both helpers check the range, so looking ahead past the last token is simply false. A quoted
  // "and" or "anchor" is text and does not count as a keyword.
  auto word = [&](std::size_t i, const char* w) { return i < t.size() && !t[i].first && t[i].second == w; };
  auto quoted = [&](std::size_t i) { return i < t.size() && t[i].first; };
  std::vector<Term> terms;
  std::size_t i = 0;
  while (true) {
    // The longer form has to come first: otherwise "anchor apple" would match and leave "generic"
    // where "and" is expected, and the text would be rejected.
    if (word(i, "anchor") && word(i + 1, "apple") && word(i + 2, "generic")) {
      terms.push_back({Clause::anchorGeneric, {}});
      i += 3;
    } else if (word(i, "anchor") && word(i + 1, "apple")) {
      terms.push_back({Clause::anchorApple, {}});
      i += 2;
    } else if (word(i, "certificate") && word(i + 1, "leaf[field.1.2.840.113635.100.6.1.9]") &&
               word(i + 2, "exists")) {
      terms.push_back({Clause::appStoreField, {}});
      i += 3;
    } else if (word(i, "notarized")) {
      terms.push_back({Clause::notarized, {}});
      i += 1;
    } else if (word(i, "identifier") && quoted(i + 1)) {
      terms.push_back({Clause::identifier, t[i + 1].second});
      i += 2;
    } else if (word(i, "certificate") && word(i + 1, "leaf[subject.OU]") && word(i + 2, "=") && quoted(i + 3)) {
      terms.push_back({Clause::teamIs, t[i + 3].second});
      i += 4;
    } else {
      return std::nullopt;
    }
    if (i == t.size()) return terms;
    // After a trailing "and" the next round finds no token to match and returns nothing.
    if (!word(i, "and")) return std::nullopt;
    ++i;
  }
}

// ------------------------------------------------------------ anchors

void addAnchors(X509_STORE* store, const std::string& kind) {
  const std::string folder = systemPath("/etc/zelvan-clean/anchors/" + kind);
  DIR* dir = ::opendir(folder.c_str());
  // A missing anchor folder adds no certificates, so nothing chains to that kind.
  if (!dir) return;
  while (dirent* e = ::readdir(dir)) {
    const std::string name = e->d_name;
    // The length test refuses a file named just ".pem".
    if (name.size() < 5 || name.compare(name.size() - 4, 4, ".pem") != 0) continue;
    const auto text = readRegularFile(folder + "/" + name, kCmsCap);
    if (!text) continue;
    BioPtr bio(BIO_new_mem_buf(text->data(), static_cast<int>(text->size())));
    // One file may hold several certificates; reading ends at the first block that does not give
    // one, normally the end of the text.
    while (X509* cert = PEM_read_bio_X509(bio.get(), nullptr, nullptr, nullptr)) {
      // The store takes a reference of its own, so the local one is released right after.
      X509_STORE_add_cert(store, cert);
      X509_free(cert);
    }
  }
  ::closedir(dir);
}

// True when `leaf` chains, through `untrusted`, to an anchor of one of `kinds`.
bool chainsTo(X509* leaf, STACK_OF(X509)* untrusted, std::initializer_list<const char*> kinds) {
  // The store starts empty and receives only the requested kinds, so an anchor of another kind
  // cannot complete the chain.
  StorePtr store(X509_STORE_new());
  if (!store) return false;
  for (const char* kind : kinds) addAnchors(store.get(), kind);
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), leaf, untrusted) != 1) return false;
  // An expired certificate does not void a signature.
  X509_STORE_CTX_set_flags(ctx.get(), X509_V_FLAG_NO_CHECK_TIME);
  // Partial chains are not enabled, so the chain has to reach a self-signed anchor; an
  // intermediate certificate in an anchor folder does not end it.
  return X509_verify_cert(ctx.get()) == 1;
}

// Returns the first subject entry of the given kind as UTF-8, or "" when there is none or it
// cannot be converted. The name and its data belong to the certificate; only the converted buffer
// is freed here.
std::string subjectField(X509* cert, int nid) {
  X509_NAME* name = X509_get_subject_name(cert);
  const int index = name ? X509_NAME_get_index_by_NID(name, nid, -1) : -1;
  if (index < 0) return {};
  ASN1_STRING* data = X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index));
  unsigned char* utf8 = nullptr;
  const int len = ASN1_STRING_to_UTF8(&utf8, data);
  if (len < 0) return {};
  std::string out(reinterpret_cast<char*>(utf8), static_cast<std::size_t>(len));
  OPENSSL_free(utf8);
  return out;
}

// ------------------------------------------------------------ signatures

// A CMS whose signature verifies with its embedded signer certificate. For a
// detached CMS `content` is what it signs; for an attached one the signed
// content is written to `attached`.
struct Verified {
  CmsPtr cms;
  X509Ptr leaf;
  CertStack embedded;
};

// Callers pass either `content` or `attached`, never both. The result holds its own references to
// the certificates, so it does not depend on the input bytes after the return.
std::optional<Verified> verifyCms(const std::string& der, const std::string* content, std::string* attached) {
  const auto* p = reinterpret_cast<const unsigned char*>(der.data());
  CmsPtr cms(d2i_CMS_ContentInfo(nullptr, &p, static_cast<long>(der.size())));
  if (!cms || OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return std::nullopt;
  BioPtr in(content ? BIO_new_mem_buf(content->data(), static_cast<int>(content->size())) : nullptr);
  BioPtr out(attached ? BIO_new(BIO_s_mem()) : nullptr);
  if ((content && !in) || (attached && !out)) return std::nullopt;
  // The first flag leaves out the check of the signer's issuer, which is the work of chainsTo().
  // CMS_BINARY turns off the conversion of line ends, which would change the bytes being hashed.
  const unsigned flags = CMS_NO_SIGNER_CERT_VERIFY | CMS_BINARY;
  if (CMS_verify(cms.get(), nullptr, nullptr, in.get(), out.get(), flags) != 1) return std::nullopt;
  // The signers are known only after CMS_verify() has succeeded. The returned stack is ours, but
  // its certificates belong to the CMS, so the stack alone is freed and the leaf gets an extra
  // reference to keep.
  STACK_OF(X509)* signers = CMS_get0_signers(cms.get());
  if (!signers || sk_X509_num(signers) < 1) {
    if (signers) sk_X509_free(signers);
    return std::nullopt;
  }
  // With several signers, the first one stands for the code in all later checks.
  X509* leaf = sk_X509_value(signers, 0);
  X509_up_ref(leaf);
  sk_X509_free(signers);
  Verified v;
  v.leaf.reset(leaf);
  // This call hands out new references, which CertStack releases. It gives null when no
  // certificates are embedded, and chainsTo() can pass that on as an empty set.
  v.embedded.certs = CMS_get1_certs(cms.get());
  if (attached) {
    char* data = nullptr;
    // The data pointer reaches into the memory BIO, so the bytes are copied before `out` goes
    // away.
    const long n = BIO_get_mem_data(out.get(), &data);
    attached->assign(data, static_cast<std::size_t>(n > 0 ? n : 0));
  }
  v.cms = std::move(cms);
  return v;
}

// What basic validation learns about a code.
struct Code {
  std::string path;
  bool bundle = false;
  std::string manifestBytes;        // bundle: CodeResources
  nlohmann::json manifest;          // parsed manifest
  // Set in every Code that basic() returns, which is why satisfies() and signingInformation() use
  // it without a test.
  std::optional<Verified> signature;
  std::int64_t contentSize = 0;     // single executable: bytes before the signature
};

bool isBundleFolder(std::string_view path, const struct stat& st) {
  // A folder named only ".app" is refused by the length test when given as a bare relative path,
  // and "X.app/" fails because the text must end in ".app".
  return S_ISDIR(st.st_mode) && path.size() > 4 && path.substr(path.size() - 4) == ".app";
}

// Fills `out` with exactly `length` bytes or fails. pread() may return fewer bytes than asked, so
// it is repeated from where it stopped; an end of file before `length` counts as failure.
bool readAt(int fd, std::string& out, std::int64_t offset, std::size_t length) {
  out.resize(length);
  std::size_t got = 0;
  while (got < length) {
    const ssize_t n = ::pread(fd, out.data() + got, length - got, offset + static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    got += static_cast<std::size_t>(n);
  }
  return true;
}

// Reads the layout from the end: content, CMS, 8 length bytes, magic. The magic has 28 bytes, so
// the trailer has 36; in a file of 10000 bytes with a CMS of 2000, the CMS starts at 10000 - 36 -
// 2000 = 7964, which is also the content size.
bool loadExecutable(Code& code) {
  // O_NONBLOCK keeps the open from waiting if the path has become a FIFO since basic() looked at
  // it; the fstat() below then refuses it.
  const int fd = openContents(code.path.c_str(), O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st {};
  std::string trailer, der;
  const std::size_t trailerSize = 8 + kSignatureMagic.size();
  // The order matters: the size test must pass before the trailer's offset is computed, or that
  // offset could be negative.
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
            st.st_size >= static_cast<off_t>(trailerSize) &&
            readAt(fd, trailer, st.st_size - static_cast<off_t>(trailerSize), trailerSize) &&
            trailer.compare(8, std::string::npos, kSignatureMagic) == 0;
  std::uint64_t length = 0;
  if (ok) {
    // Big-endian, so final bytes 07 D0 after six zeros give 2000.
    for (int i = 0; i < 8; ++i) length = (length << 8) | static_cast<unsigned char>(trailer[static_cast<std::size_t>(i)]);
    // Checked before any subtraction or allocation: the last bound keeps contentSize from going
    // below zero, and the cap limits the buffer for the CMS.
    ok = length > 0 && length <= static_cast<std::uint64_t>(kCmsCap) &&
         length <= static_cast<std::uint64_t>(st.st_size) - trailerSize;
  }
  if (ok) {
    code.contentSize = st.st_size - static_cast<std::int64_t>(trailerSize) - static_cast<std::int64_t>(length);
    ok = readAt(fd, der, code.contentSize, static_cast<std::size_t>(length));
  }
  ::close(fd);
  if (!ok) return false;
  // The manifest is the CMS's own content, so it becomes available only through a successful
  // verification.
  code.signature = verifyCms(der, nullptr, &code.manifestBytes);
  return code.signature.has_value();
}

bool loadBundle(Code& code) {
  const auto manifest = readRegularFile(code.path + "/" + seal::kResources, kManifestCap);
  const auto der = readRegularFile(code.path + "/" + seal::kSignature, kCmsCap);
  if (!manifest || !der) return false;
  // The exact bytes are kept beside the parsed form, because notarized() later verifies the ticket
  // over them.
  code.manifestBytes = *manifest;
  code.signature = verifyCms(*der, &code.manifestBytes, nullptr);
  return code.signature.has_value();
}

// Basic validation: nothing when the code is missing (`noCode` set), no
// signature or damaged.
std::optional<Code> basic(std::string_view path, bool& noCode) {
  // Stays false for every failure after the path test, which lets checkValidity() tell a missing
  // code from an invalid one.
  noCode = false;
  struct stat st {};
  const std::string p(path);
  if (p.empty() || ::stat(p.c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || isBundleFolder(p, st))) {
    noCode = true;
    return std::nullopt;
  }
  Code code;
  code.path = p;
  code.bundle = S_ISDIR(st.st_mode);
  if (!(code.bundle ? loadBundle(code) : loadExecutable(code))) return std::nullopt;
  // Exceptions are switched off: text that is not JSON gives a discarded value, which fails the
  // is_object() test below.
  code.manifest = nlohmann::json::parse(code.manifestBytes, nullptr, false);
  const auto& m = code.manifest;
  if (!m.is_object() || !m.contains("identifier") || !m["identifier"].is_string()) return std::nullopt;
  if (code.bundle && !(m.contains("files") && m["files"].is_object())) return std::nullopt;
  // The signed size must equal the bytes in front of the CMS, so added or removed content is
  // noticed even without hashing the file.
  if (!code.bundle && !(m.contains("size") && m["size"].is_number_integer() && m.contains("sha256") &&
                        m["sha256"].is_string() && m["size"].get<std::int64_t>() == code.contentSize))
    return std::nullopt;
  return code;
}

// Turns the manifest's "files" object into the form seal::matches() compares; one malformed entry
// voids the whole result. An entry with "link" is taken as a link, and its other fields are not
// looked at.
std::optional<std::map<std::string, seal::Entry>> sealedFiles(const nlohmann::json& files) {
  std::map<std::string, seal::Entry> out;
  for (const auto& [rel, value] : files.items()) {
    if (!value.is_object()) return std::nullopt;
    seal::Entry entry;
    if (value.contains("link")) {
      if (!value["link"].is_string()) return std::nullopt;
      entry.link = true;
      entry.target = value["link"].get<std::string>();
    } else {
      // Requiring an unsigned number rules out negative and fractional modes before the
      // conversion.
      if (!value.contains("sha256") || !value["sha256"].is_string() || !value.contains("mode") ||
          !value["mode"].is_number_unsigned())
        return std::nullopt;
      entry.sha256 = value["sha256"].get<std::string>();
      entry.mode = value["mode"].get<unsigned>();
    }
    out.emplace(rel, std::move(entry));
  }
  return out;
}

// SHA-256 of the first `length` bytes of a file.
std::optional<std::string> digestPrefix(const std::string& path, std::int64_t length) {
  const int fd = openContents(path.c_str(), O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha256(), nullptr) == 1;
  std::string chunk;
  // Stops at `length`, so the appended CMS, which contains this very digest, stays out of the
  // hash. The last chunk is shortened to fit, and a length of 0 gives the digest of empty input.
  for (std::int64_t at = 0; ok && at < length; at += kDigestChunk) {
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(kDigestChunk, length - at));
    ok = readAt(fd, chunk, at, n) && EVP_DigestUpdate(ctx, chunk.data(), n) == 1;
  }
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  // After an earlier failure this is skipped and `digest` stays unset; the return below then comes
  // before it is read.
  ok = ok && EVP_DigestFinal_ex(ctx, digest, &len) == 1;
  EVP_MD_CTX_free(ctx);
  ::close(fd);
  if (!ok) return std::nullopt;
  return hexDigest(digest, len);
}

bool full(const Code& code) {
  if (!code.bundle) {
    const auto d = digestPrefix(code.path, code.contentSize);
    return d && *d == code.manifest["sha256"].get<std::string>();
  }
  const auto sealed = sealedFiles(code.manifest["files"]);
  return sealed && seal::matches(code.path, *sealed);
}

bool notarized(const Code& code) {
  if (!code.bundle) return false;
  const auto der = readRegularFile(code.path + "/" + seal::kTicket, kCmsCap);
  if (!der) return false;
  // The ticket must cover the same manifest bytes as the signature, so a ticket made for another
  // bundle or for an earlier manifest does not verify.
  auto ticket = verifyCms(*der, &code.manifestBytes, nullptr);
  return ticket && chainsTo(ticket->leaf.get(), ticket->embedded.certs, {"notary"});
}

// All terms must hold, and the first that fails ends the check. The leaf and chain pointers are
// borrowed from `code`.
bool satisfies(const Code& code, const std::vector<Term>& terms) {
  X509* leaf = code.signature->leaf.get();
  STACK_OF(X509)* chain = code.signature->embedded.certs;
  for (const auto& term : terms) {
    bool ok = false;
    switch (term.clause) {
      case Clause::anchorApple: ok = chainsTo(leaf, chain, {"platform"}); break;
      case Clause::anchorGeneric: ok = chainsTo(leaf, chain, {"platform", "developer"}); break;
      case Clause::appStoreField: {
        ASN1_OBJECT* oid = OBJ_txt2obj(kAppStoreOid, 1);
        // The presence of the extension decides; its value is not read.
        ok = oid && X509_get_ext_by_OBJ(leaf, oid, -1) >= 0;
        ASN1_OBJECT_free(oid);
        break;
      }
      case Clause::notarized: ok = notarized(code); break;
      case Clause::identifier: ok = code.manifest["identifier"].get<std::string>() == term.value; break;
      case Clause::teamIs: ok = subjectField(leaf, NID_organizationalUnitName) == term.value; break;
    }
    if (!ok) return false;
  }
  return true;
}

}  // namespace

bool staticCodeExists(std::string_view path) {
  struct stat st {};
  const std::string p(path);
  return !p.empty() && ::stat(p.c_str(), &st) == 0 && (S_ISREG(st.st_mode) || isBundleFolder(p, st));
}

bool requirementCompiles(std::string_view text) { return compile(text).has_value(); }

Check checkValidity(std::string_view path, Validation validation, std::string_view requirement) {
  std::optional<std::vector<Term>> terms;
  if (!requirement.empty()) {
    // Compiled before the path is looked at, so a bad requirement is reported even where there is
    // no code.
    terms = compile(requirement);
    if (!terms) return Check::badRequirement;
  }
  bool noCode = false;
  const auto code = basic(path, noCode);
  if (!code) return noCode ? Check::noCode : Check::invalid;
  if (validation == Validation::full && !full(*code)) return Check::invalid;
  if (terms && !satisfies(*code, *terms)) return Check::unsatisfied;
  return Check::ok;
}

// Needs no anchor: the names of a self-signed signer are returned like those of any other.
std::optional<SigningInformation> signingInformation(std::string_view path) {
  bool noCode = false;
  const auto code = basic(path, noCode);
  if (!code) return std::nullopt;
  SigningInformation info;
  info.identifier = code->manifest["identifier"].get<std::string>();
  info.commonName = subjectField(code->signature->leaf.get(), NID_commonName);
  info.team = subjectField(code->signature->leaf.get(), NID_organizationalUnitName);
  return info;
}

bool validWithRequirement(std::string_view path, std::string_view requirement) {
  return checkValidity(path, Validation::full, requirement) == Check::ok;
}

std::string teamIdentifier(std::string_view path) {
  const auto info = signingInformation(path);
  return info ? info->team : std::string();
}

std::optional<std::string> sealBundle(std::string_view bundle, std::string_view identifier) {
  const std::string root(bundle);
  auto entries = seal::list(root);
  if (!entries || !seal::digest(root, *entries)) return std::nullopt;
  // Starts as an object so that an empty bundle gives {} and not null, which basic() would refuse.
  nlohmann::json files = nlohmann::json::object();
  for (const auto& [rel, entry] : *entries) {
    nlohmann::json e = nlohmann::json::object();
    if (entry.link)
      e["link"] = entry.target;
    else {
      e["sha256"] = entry.sha256;
      e["mode"] = entry.mode;
    }
    // The JSON object keeps its keys sorted, so an unchanged bundle gives the same text each time.
    files[rel] = std::move(e);
  }
  nlohmann::json manifest = {{"identifier", std::string(identifier)}, {"files", std::move(files)}};
  try {
    // Strict handling throws on a name or link target that is not UTF-8 instead of altering it, as
    // an altered path would match no file later.
    return manifest.dump(1, '\t', false, nlohmann::json::error_handler_t::strict) + "\n";
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;  // a name that is not valid UTF-8 cannot be sealed
  }
}

}  // namespace platform::codesign
