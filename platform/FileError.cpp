/*
 * Turns errno values into the error values and French sentences that the rest of the program works
 * with. fsError is the entry point: it takes its text from describeErrno and picks a code, and
 * isMissing and isPermission later sort the result by that code. No state is kept between calls.
 */
#include "platform/FileError.hpp"

#include <cerrno>
#include <cstring>

namespace platform {

std::string describeErrno(int err) {
  switch (err) {
    case 0: return "Aucune erreur";
    case ENOENT: return "Le fichier n’existe pas.";
    case ENOTDIR: return "Un élément du chemin n’est pas un dossier.";
    case EACCES: return "Vous n’avez pas l’autorisation d’accéder à cet élément.";
    case EPERM: return "Opération non autorisée.";
    case EEXIST: return "Un élément du même nom existe déjà.";
    case ENOTEMPTY: return "Le dossier n’est pas vide.";
    case EBUSY: return "L’élément est en cours d’utilisation.";
    case EROFS: return "Le volume est en lecture seule.";
    case ENOSPC: return "Il n’y a plus assez d’espace sur le disque.";
    case EXDEV: return "L’élément se trouve sur un autre volume.";
    case EISDIR: return "L’élément est un dossier.";
    case ENAMETOOLONG: return "Le nom est trop long.";
    case ELOOP: return "Trop de liens symboliques dans le chemin.";
    case EIO: return "Erreur d’entrée-sortie.";
    case EINVAL: return "Argument non valable.";
    default: break;
  }
  // An unlisted value keeps its number beside the system's own text, so the failure can still be
  // identified.
  return std::string("Erreur système ") + std::to_string(err) + " (" + std::strerror(err) + ")";
}

FsError fsError(int err, bool writing) {
  FsError e;
  e.posix = err;
  e.description = describeErrno(err);
  if (err == ENOENT) {
    e.code = kCodeNoSuchFile;
  } else if (err == EACCES || err == EPERM) {
    // For example, EACCES (13) gives code 513 when writing and 257 when reading, while posix stays
    // 13 in both cases.
    e.code = writing ? kCodeNoWritePermission : kCodeNoReadPermission;
  } else {
    // EROFS lands here too: a read-only volume keeps its raw value, so isPermission answers false
    // for it.
    e.code = err;
  }
  return e;
}

bool isMissing(const FsError& e) { return e.code == kCodeNoSuchFile; }

bool isPermission(const FsError& e) {
  return e.code == kCodeNoWritePermission || e.code == kCodeNoReadPermission ||
         e.posix == EACCES || e.posix == EPERM;
}

}  // namespace platform
