#pragma once
// Test archives: writes a tar file (gzip, xz or plain) from a list of entries
// through tests/support/make_tar.py, so that a test can hold any entry an
// update archive might carry (absolute paths, "..", links, devices, FIFOs).
#include <string>
#include <vector>

namespace testsupport {

struct TarEntry {
  std::string name;
  std::string type = "file";  // file, dir, symlink, hardlink, chr, blk, fifo, tree
  std::string data;           // file content
  std::string target;         // link target
  int mode = -1;              // -1: 0644 for files, 0755 for folders
  std::string source;         // "tree": the folder or file added under `name`
};

// Writes the archive; false (with a test failure) when it could not be made.
bool makeTar(const std::string& out, const std::vector<TarEntry>& entries, const std::string& compression = "gz");

}  // namespace testsupport
