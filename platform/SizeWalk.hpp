#pragma once
// The allocated size of a file or folder tree, measured by many workers at
// once on the shared task arena.
#include "platform/Cancel.hpp"

#include <cstdint>
#include <string>

namespace platform::tree {

// Allocated bytes (blocks × 512) of every entry that is neither a folder nor
// a link, the item `name` of the folder `dir` included: a link is never
// followed (the root included), nothing on another mounted file system or
// device is counted, a hard link counts once for every name met, and what
// cannot be read counts nothing. Sub-folders are listed in parallel; each
// worker holds one folder descriptor at a time, re-opening a folder from the
// root by its relative path (the kernel refusing links and mount crossings
// on the way), and below a fixed depth a worker walks the rest of its
// subtree alone with the sequential walk (ten descriptors more at most). A
// cancelled token ends the walk before its next folder (the bytes counted so
// far come back). Thread-safe; may be called from inside a parallel loop.
std::int64_t allocatedBytes(const std::string& dir, const std::string& name, const Cancel& cancel = {});

// The same sum, walked one folder at a time on the calling thread (the walk
// used where the kernel has no openat2); -1 when `dir` cannot be opened.
std::int64_t sequentialBytes(const std::string& dir, const std::string& name, const Cancel& cancel = {});

}  // namespace platform::tree
