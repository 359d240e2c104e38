#pragma once
// Code signatures, checked with OpenSSL against anchor certificates.
//
// A bundle "X.app" is signed by two files in "Contents/_CodeSignature":
//   CodeResources  JSON: {"identifier": ID, "files": {REL: ENTRY, ...}} where
//                  REL is the path of every other file of the bundle relative
//                  to the bundle folder and ENTRY is {"sha256": HEX, "mode":
//                  N} for a regular file (N = permission bits, 0..07777) or
//                  {"link": TARGET} for a symbolic link; folders are not
//                  listed.
//   CodeSignature  a detached DER CMS (SignedData) over the exact bytes of
//                  CodeResources, with the signer's certificates embedded.
//   Ticket         (optional) the notarization ticket: a second detached DER
//                  CMS over the same bytes, from a notary certificate.
// A single executable carries an attached DER CMS whose content is a JSON
// manifest {"identifier": ID, "size": N, "sha256": HEX} of the bytes before
// it, appended after its bytes and followed by a trailer of 8 bytes (the
// CMS length, big-endian) and the magic line kSignatureMagic.
//
// Anchors are PEM certificates in /etc/zelvan-clean/anchors/{platform,
// developer,notary}/ under the system root, read at every check.
//
// Basic validation: the CMS verifies with its embedded certificate and the
// manifest reads; the bundle's other files are not read. Full validation
// adds every file's digest, mode and link target, and nothing unlisted. An
// expired certificate does not void a signature. Every file content is read
// with O_NOATIME where the kernel allows it.
#include <optional>
#include <string>
#include <string_view>

namespace platform::codesign {

inline constexpr std::string_view kSignatureMagic = "~Zelvan signature appended~\n";

enum class Validation { basic, full };

enum class Check {
  ok,           // valid (and the requirement, when given, is met)
  noCode,       // nothing at the path, or neither a bundle folder nor a regular file
  invalid,      // no signature, a damaged one, or (full) a file that does not match
  badRequirement,  // the requirement text does not compile
  unsatisfied,  // valid, but the requirement is not met
};

// What a valid signature says about its signer.
struct SigningInformation {
  std::string identifier;  // the manifest's identifier
  std::string commonName;  // the leaf certificate's subject CN ("" when none)
  std::string team;        // the leaf certificate's subject OU ("" when none)
};

// True when a static code can be made for `path`: a bundle folder (a folder
// whose name ends in ".app") or a regular file. Symbolic links are followed.
bool staticCodeExists(std::string_view path);

// True when `text` is made only of these forms joined by "and":
//   anchor apple                         chains to a platform anchor
//   anchor apple generic                 chains to a platform or developer anchor
//   certificate leaf[field.1.2.840.113635.100.6.1.9] exists
//   notarized                            a ticket chaining to a notary anchor
//   identifier "X"
//   certificate leaf[subject.OU] = "X"
bool requirementCompiles(std::string_view text);

// Validates the code at `path`; with a non-empty `requirement`, also checks
// it. Never throws.
Check checkValidity(std::string_view path, Validation validation,
                    std::string_view requirement = {});

// The signing information of a code whose basic validation succeeds; nothing
// otherwise.
std::optional<SigningInformation> signingInformation(std::string_view path);

// Full validation plus `requirement`: what an update must pass.
bool validWithRequirement(std::string_view path, std::string_view requirement);

// The team (leaf subject OU) of a validly signed code (basic validation);
// "" when unsigned, damaged or without OU.
std::string teamIdentifier(std::string_view path);

// The CodeResources text of the bundle as it stands (every file but the
// three of Contents/_CodeSignature, hashed), for the signer; nothing when
// the bundle holds something that cannot be sealed (a FIFO, a device, an
// unreadable file).
std::optional<std::string> sealBundle(std::string_view bundle, std::string_view identifier);

}  // namespace platform::codesign
