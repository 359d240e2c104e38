/*
 * Unpacks a tar archive into an existing folder, reading with one libarchive handle and writing to
 * disk with another. extract takes each header in turn, lets the path and link helpers decide
 * whether the entry stays under the root, puts the root in front of its names, then copies its
 * data. The checks must come before that rewriting, because they judge the relative names held in
 * the archive. A refused entry is counted and passed over, while a read or write error or an
 * exceeded limit ends the whole extraction.
 */
#include "platform/Archive.hpp"

#include "platform/Paths.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>
#include <vector>

namespace platform::archive {

namespace {

struct ReadDeleter {
  void operator()(struct archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
  void operator()(struct archive* a) const { archive_write_free(a); }
};

// Cuts a path at its slashes and drops empty and "." parts: "a//./b/" gives "a" and "b". A ".." is
// kept for the callers to judge. The views point into the caller's text, which must outlive them.
std::vector<std::string_view> components(std::string_view path) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t slash = path.find('/', start);
    if (slash == std::string_view::npos) slash = path.size();
    std::string_view part = path.substr(start, slash - start);
    if (!part.empty() && part != ".") out.push_back(part);
    start = slash + 1;
  }
  return out;
}

// The entry's path inside the folder ("a/b"), or "" when it must be skipped:
// absolute, holding "..", or naming the folder itself.
std::string relativePath(const char* raw) {
  if (raw == nullptr || raw[0] == '/') return {};
  std::string out;
  for (std::string_view part : components(raw)) {
    if (part == "..") return {};
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

// A symbolic link at `entry` (relative path) pointing to `target` stays
// inside when the target is relative, its ".." steps come only first (they
// climb real folders, since nothing is extracted through a link) and they
// do not climb above the folder.
bool linkStaysInside(const std::string& entry, const char* target) {
  if (target == nullptr || target[0] == '\0' || target[0] == '/') return false;
  // extract passes a path that relativePath found non-empty, so the subtraction cannot wrap. For
  // "a/b/link" the depth is 2: "../../c" is accepted, "../../../c" is refused at its third step.
  std::size_t depth = components(entry).size() - 1;  // folders above the link inside the root
  bool descended = false;
  for (std::string_view part : components(target)) {
    if (part == "..") {
      // A ".." after a named part is refused even when the sum stays inside, as in "x/../y": x may
      // itself be a link, and climbing from its target would lead elsewhere.
      if (descended || depth == 0) return false;
      --depth;
    } else {
      descended = true;
    }
  }
  return true;
}

// The text belongs to the handle and goes away with it, so it is copied here.
std::string archiveError(struct archive* a, const char* fallback) {
  const char* text = archive_error_string(a);
  return text != nullptr && text[0] != '\0' ? std::string(text) : std::string(fallback);
}

}  // namespace

Result extract(const std::string& archivePath, const std::string& folder, const Limits& limits) {
  Result result;
  // Links in the folder's own path would trip the check against writing
  // through links: work on its real path.
  const std::string root = platform::resolve(folder);
  struct stat st {};
  if (::lstat(root.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    result.error = "dossier d'extraction introuvable";
    return result;
  }

  // Both handles are freed on every return below; freeing also closes a handle that is still open.
  std::unique_ptr<struct archive, ReadDeleter> in(archive_read_new());
  std::unique_ptr<struct archive, WriteDeleter> out(archive_write_disk_new());
  if (!in || !out) {
    result.error = "mémoire insuffisante";
    return result;
  }
  archive_read_support_format_tar(in.get());
  archive_read_support_format_gnutar(in.get());
  archive_read_support_filter_gzip(in.get());
  archive_read_support_filter_xz(in.get());
  archive_read_support_filter_none(in.get());
  // The pathnames given to this handle start with the root, so libarchive's flag against absolute
  // paths would refuse them all and is left out. With NO_OVERWRITE an existing file is not
  // replaced.
  archive_write_disk_set_options(out.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT |
                                                ARCHIVE_EXTRACT_PERM | ARCHIVE_EXTRACT_TIME |
                                                ARCHIVE_EXTRACT_NO_OVERWRITE);
  if (archive_read_open_filename(in.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK) {
    result.error = "archive illisible : " + archiveError(in.get(), "erreur inconnue");
    return result;
  }

  std::uint64_t total = 0;  // declared sizes
  std::uint64_t data = 0;   // bytes actually read
  std::size_t entries = 0;
  for (;;) {
    struct archive_entry* entry = nullptr;
    int rc = archive_read_next_header(in.get(), &entry);
    if (rc == ARCHIVE_EOF) break;
    // After a warning the entry is still usable; the codes below ARCHIVE_WARN mean that the entry
    // or the whole archive failed.
    if (rc < ARCHIVE_WARN) {
      result.error = "archive illisible : " + archiveError(in.get(), "en-tête abîmé");
      return result;
    }
    // With a limit of 100000, the header numbered 100001 fails.
    if (++entries > limits.maxEntries) {
      result.error = "archive trop grande : plus de " + std::to_string(limits.maxEntries) + " éléments";
      return result;
    }
    const std::string rel = relativePath(archive_entry_pathname(entry));
    const char* hardlink = archive_entry_hardlink(entry);
    const mode_t type = archive_entry_filetype(entry);
    bool keep = !rel.empty();
    if (keep && hardlink != nullptr) {
      const std::string target = relativePath(hardlink);
      keep = !target.empty() && std::string_view(hardlink).find("..") == std::string_view::npos;
      // A hard link names its target by its path in the archive. Without the root in front, that
      // path would be looked up from the process's current folder.
      if (keep) archive_entry_set_hardlink(entry, (root + "/" + target).c_str());
    } else if (keep && type == AE_IFLNK) {
      keep = linkStaysInside(rel, archive_entry_symlink(entry));
    } else if (keep) {
      keep = type == AE_IFREG || type == AE_IFDIR;
    }
    if (!keep) {
      ++result.skipped;
      continue;  // the data of a skipped entry is passed over by the next header read
    }
    // Declared sizes are added up before the entry is created, so a file announced as too large is
    // refused before any of it is written. The count of bytes read further down also covers
    // entries that declare no size.
    if (type == AE_IFREG && archive_entry_size_is_set(entry) != 0 && archive_entry_size(entry) > 0) {
      total += static_cast<std::uint64_t>(archive_entry_size(entry));
      if (total > limits.maxBytes) {
        result.error = "archive trop grande : plus de " + std::to_string(limits.maxBytes) + " octets";
        return result;
      }
    }
    archive_entry_set_perm(entry, archive_entry_perm(entry) & ~static_cast<mode_t>(S_ISUID | S_ISGID));
    archive_entry_set_pathname(entry, (root + "/" + rel).c_str());
    rc = archive_write_header(out.get(), entry);
    if (rc < ARCHIVE_WARN) {
      result.error = rel + " : " + archiveError(out.get(), "écriture impossible");
      return result;
    }
    // A hard link shares the content of its target, so there is no data to copy for it.
    if (type == AE_IFREG && hardlink == nullptr) {
      const void* block = nullptr;
      size_t size = 0;
      la_int64_t offset = 0;
      for (;;) {
        rc = archive_read_data_block(in.get(), &block, &size, &offset);
        if (rc == ARCHIVE_EOF) break;
        if (rc < ARCHIVE_WARN) {
          result.error = "archive illisible : " + archiveError(in.get(), "données abîmées");
          return result;
        }
        data += size;
        if (data > limits.maxBytes) {
          result.error = "archive trop grande : plus de " + std::to_string(limits.maxBytes) + " octets";
          return result;
        }
        // Each block is written at its own offset, since the blocks of a sparse file need not
        // follow one another.
        if (archive_write_data_block(out.get(), block, size, offset) < ARCHIVE_WARN) {
          result.error = rel + " : " + archiveError(out.get(), "écriture impossible");
          return result;
        }
      }
    }
    if (archive_write_finish_entry(out.get()) < ARCHIVE_WARN) {
      result.error = rel + " : " + archiveError(out.get(), "écriture impossible");
      return result;
    }
    ++result.written;
  }
  // libarchive puts off some folder permissions and times until closing, so an error can first
  // appear here; ok is set after this step for that reason.
  if (archive_write_close(out.get()) < ARCHIVE_WARN) {
    result.error = archiveError(out.get(), "écriture impossible");
    return result;
  }
  result.ok = true;
  return result;
}

}  // namespace platform::archive
