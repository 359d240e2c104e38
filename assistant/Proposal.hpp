#pragma once
// The actions the assistant offers as buttons under an answer, and the box
// that collects them while one question is answered.
#include "assistant/Section.hpp"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <variant>
#include <vector>

struct Proposal {
  struct Open {
    Section section;
    bool operator==(const Open&) const = default;
  };
  struct DeleteFolder {
    std::string path;  // absolute path of the folder
    std::int64_t size = 0;
    bool operator==(const DeleteFolder&) const = default;
  };
  struct CleanSafe {
    bool operator==(const CleanSafe&) const = default;
  };

  std::variant<Open, DeleteFolder, CleanSafe> action;

  static Proposal open(Section section) { return {Open{section}}; }
  static Proposal deleteFolder(std::string path, std::int64_t size) {
    return {DeleteFolder{std::move(path), size}};
  }
  static Proposal cleanSafe() { return {CleanSafe{}}; }

  // The button text: "Ouvrir « Stockage »", "Supprimer X (1,2 Go)",
  // "Lancer le nettoyage sans risque".
  std::string label() const;
  // The identity of a button: its label.
  std::string id() const { return label(); }

  bool operator==(const Proposal&) const = default;
};

// Consistent with ==: the case's number (0 clean, 1 open, 2 delete) combined
// with the section's raw value, or the path and the size.
template <>
struct std::hash<Proposal> {
  std::size_t operator()(const Proposal& p) const noexcept;
};

// The proposals of one question, in the order they were first added; safe to
// fill from several threads.
class ProposalBox {
 public:
  ProposalBox() = default;
  ProposalBox(const ProposalBox&) = delete;
  ProposalBox& operator=(const ProposalBox&) = delete;

  // Appends `p` unless an equal proposal is already there.
  void add(const Proposal& p);
  // The proposals collected so far; the box is left empty.
  std::vector<Proposal> take();

 private:
  std::mutex lock_;
  std::vector<Proposal> items_;
};
