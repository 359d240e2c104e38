// Questions to the assistant and its proposals.
#include "state/Store.hpp"
#include "state/StoreServices.hpp"
#include "state/Work.hpp"

#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "engine/Safety.hpp"
#include "platform/Counts.hpp"

#include <nlohmann/json.hpp>
#include <algorithm>
#include <string_view>
#include <utility>

namespace {

// Questions kept in the memory, the newest last.
constexpr std::size_t kQuestionsKept = 30;

// White space and line breaks as Unicode counts them: the separators
// (U+0020, U+00A0, U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F,
// U+205F, U+3000) and the controls U+0009 to U+000D and U+0085.
bool isSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The code point of `s` when it is exactly one well-formed UTF-8 sequence
// of at most three bytes, or nothing (a stray byte is never taken for space).
std::optional<char32_t> codePoint(std::string_view s) {
  const auto lead = static_cast<unsigned char>(s[0]);
  int length = 1;
  char32_t value = lead;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0x80) {
    return std::nullopt;  // no separator lies beyond U+FFFF
  }
  if (s.size() != static_cast<std::size_t>(length)) return std::nullopt;
  for (int i = 1; i < length; ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if ((b & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (b & 0x3F);
  }
  if ((length == 2 && value < 0x80) || (length == 3 && value < 0x800)) return std::nullopt;  // overlong
  return value;
}

// Length of the UTF-8 sequence a lead byte announces (1 for anything else).
std::size_t sequenceLength(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 1;
}

// The text without white space and line breaks at either end.
std::string trimmedQuestion(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    const std::size_t n = std::min(sequenceLength(static_cast<unsigned char>(s[begin])), s.size() - begin);
    const auto c = codePoint(s.substr(begin, n));
    if (!c || !isSpace(*c)) break;
    begin += n;
  }
  std::size_t end = s.size();
  while (end > begin) {
    // Back to the start of the last sequence (at most three bytes of space).
    std::size_t start = end - 1;
    while (start > begin && end - start < 3 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const auto c = codePoint(s.substr(start, end - start));
    if (!c || !isSpace(*c)) break;
    end = start;
  }
  return std::string(s.substr(begin, end - begin));
}

}  // namespace

void Store::setAsking(bool value) { publish(asking_, value, &Store::askingChanged); }

void Store::setProposals(ProposalList value) { publish(proposals_, std::move(value), &Store::proposalsChanged); }

ToolContext Store::toolContext() const {
  ToolContext context;
  context.snapshot = snapshot_;
  context.health = health_;
  context.processes = processes_;
  context.storage = storage_;
  context.spaceMap = spaceMap_;
  context.junk = junk_;
  context.startup = startup_;
  context.loginApps = loginApps_;
  context.updates = updates_;
  context.appTrust = appTrust_;
  context.sessions = sessions_;
  context.profile = advisor_.profile;
  context.favorites = advisor_.favorites;
  return context;
}

QFuture<void> Store::ask(std::string question) {
  std::string trimmed = trimmedQuestion(question);
  if (trimmed.empty() || asking_) return QtFuture::makeReadyFuture();
  setAsking(true);

  QFuture<void> sessionsLoaded = QtFuture::makeReadyFuture();
  if (sessions_.empty()) {
    auto load = services_.sessions;
    sessionsLoaded = work::run<SessionList>(pools_, work::Priority::plain, [load] { return load ? load() : SessionList{}; })
                         .then(this, [this](SessionList found) {
                           publish(sessions_, std::move(found), &Store::sessionsChanged);
                         });
  }
  return sessionsLoaded
      .then(this,
            [this, trimmed] {
              refreshPerformance();
              loadCachedResults();
              if (startup_.empty()) loadStartup();
              auto askFn = services_.askAssistant;
              return work::run<AIAssistant::Answer>(pools_, work::Priority::user, [askFn, assistant = assistant_, trimmed, context = toolContext()] {
                    return askFn ? askFn(*assistant, trimmed, context) : AIAssistant::Answer{};
                  });
            })
      .unwrap()
      .then(this,
            [this, trimmed](AIAssistant::Answer answer) {
              setProposals(std::move(answer.proposals));
              return keepExchange(trimmed, std::move(answer.answer));
            })
      .unwrap();
}

QFuture<void> Store::keepExchange(std::string question, std::string answer) {
  const auto now = services_.clock.now();
  // The file is read again under its lock right before the change, so a
  // snapshot the advisor recorded meanwhile (here or in another process)
  // stays.
  return work::run<AdvisorMemory>(pools_, work::Priority::plain,
                              [question, answer, now] {
                                return AdvisorMemory::update([&](AdvisorMemory& memory) {
                                  memory.questions.push_back({now, question, answer});
                                  if (memory.questions.size() > kQuestionsKept) {
                                    memory.questions.erase(memory.questions.begin(),
                                                           memory.questions.end() - static_cast<std::ptrdiff_t>(kQuestionsKept));
                                  }
                                });
                              })
      .then(this, [this, question, answer](AdvisorMemory memory) {
        publish(memory_, std::move(memory), &Store::memoryChanged);
        Journal::log("assistant_question", {{"question", question}, {"answer", answer}});
        setAsking(false);
        if (clearAfterQuestion_) clearAssistant();
      });
}

QFuture<void> Store::perform(Proposal proposal) {
  // A removal while another is under way is refused: the proposal stays.
  if (removing_ && !std::holds_alternative<Proposal::Open>(proposal.action)) return QtFuture::makeReadyFuture();
  Journal::log("ai_proposal_clicked", {{"label", proposal.label()}});
  ProposalList kept;
  for (const Proposal& p : proposals_) {
    if (!(p == proposal)) kept.push_back(p);
  }
  setProposals(std::move(kept));

  if (const auto* open = std::get_if<Proposal::Open>(&proposal.action)) {
    setSection(open->section);
    return QtFuture::makeReadyFuture();
  }
  if (const auto* folder = std::get_if<Proposal::DeleteFolder>(&proposal.action)) {
    return deleteProposedFolder(folder->path);
  }
  return cleanSafely();
}

QFuture<void> Store::deleteProposedFolder(const std::string& path) {
  // A model's path is only a key into the measured map: what goes is the
  // measured entry, and only when the map and the removal rule allow it.
  const auto entry = std::find_if(spaceMap_.begin(), spaceMap_.end(),
                                  [&](const SpaceEntry& e) { return e.url == path; });
  if (entry == spaceMap_.end()) return QtFuture::makeReadyFuture();
  if (entry->risk.level == SpaceRisk::Level::keep || !Safety::canRemove(entry->url)) {
    return QtFuture::makeReadyFuture();
  }
  return deleteSpaceEntries({*entry});
}

QFuture<void> Store::cleanSafely() {
  return quickClean("assistant").then(this, [this](Safety::Result result) {
    if (result.freed < 1) {
      show("Rien à nettoyer.");
      return;
    }
    const std::string freed = Files::byteFormatter(result.freed);
    show(freed + std::string(platform::text::agree(platform::text::shownQuantity(freed), " nettoyé sans risque.",
                                                   " nettoyés sans risque.")));
  });
}

void Store::clearAssistant() {
  if (asking_) {
    clearAfterQuestion_ = true;  // the running question still uses the conversation
    return;
  }
  clearAfterQuestion_ = false;
  assistant_->resetConversation();
  setProposals({});
}
