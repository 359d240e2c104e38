#pragma once
// The signer beside the verifier of CodeSignature.hpp, for tests, benchmarks
// and packaging: a small certificate authority made at run time and the
// signing of bundles and single executables. The program itself never
// signs; this lives in the separate library "codesigner".
#include <string>
#include <string_view>
#include <vector>

namespace platform::codesigner {

// A certificate with its private key, both PEM files.
struct Identity {
  std::string certFile;
  std::string keyFile;
  std::vector<std::string> chainFiles;  // intermediates to embed, leaf's issuer first
};

struct LeafOptions {
  std::string commonName;         // subject CN ("" leaves it out)
  std::string team;               // subject OU ("" leaves it out)
  bool appStore = false;          // adds the extension 1.2.840.113635.100.6.1.9
  bool expired = false;           // validity ended in the past
};

// A self-signed CA certificate and key written into `folder` as NAME.pem and
// NAME.key. Empty fields on failure.
Identity makeRoot(const std::string& folder, const std::string& name, const std::string& commonName);
// A CA certificate issued by `issuer`; its chain is the issuer's chain
// preceded by the issuer when the issuer is not a root.
Identity makeIntermediate(const std::string& folder, const std::string& name,
                          const std::string& commonName, const Identity& issuer);
// A code-signing leaf issued by `issuer` (chain: issuer first, when not a root).
Identity makeLeaf(const std::string& folder, const std::string& name, const LeafOptions& options,
                  const Identity& issuer);
// A self-signed code-signing leaf.
Identity makeSelfSigned(const std::string& folder, const std::string& name, const LeafOptions& options);

// Copies the certificate of `root` into
// <system root>/etc/zelvan-clean/anchors/<kind>/ (kind: "platform",
// "developer" or "notary").
bool installAnchor(const Identity& root, const std::string& kind);

// Writes Contents/_CodeSignature/CodeResources for every other file of the
// bundle and its CodeSignature (an old Ticket is removed). False on failure.
bool signBundle(const std::string& bundle, const std::string& identifier, const Identity& signer);
// Adds the notarization ticket over the current CodeResources.
bool notarizeBundle(const std::string& bundle, const Identity& notary);
// Appends the signature and trailer to a single executable (an earlier one
// is replaced).
bool signExecutable(const std::string& file, const std::string& identifier, const Identity& signer);

// A whole test authority in `folder`: the three roots installed as anchors
// of the current system root, a developer intermediate under the developer
// root, and a notary leaf under the notary root.
struct Authority {
  Identity platformRoot, developerRoot, notaryRoot, developerCA, notary;
  std::string folder;
  bool ok = false;

  // A leaf of the developer intermediate (team = OU, name = CN).
  Identity developer(const std::string& name, const LeafOptions& options) const;
  // A leaf directly under the platform root.
  Identity platform(const std::string& name, const LeafOptions& options) const;
};
Authority makeAuthority(const std::string& folder);

}  // namespace platform::codesigner
