/*
 * Words an advisor report as a short French text, with or without a language model. writeSummary
 * sends the facts from summaryFacts under kSummaryInstructions and returns nothing when there is
 * no session or the reply fails. fallbackSummary builds its text from the same report alone and
 * always has a result.
 */
#include "assistant/Advisor.hpp"
#include "platform/Counts.hpp"
#include "platform/LanguageModel.hpp"
#include "platform/Text.hpp"

namespace Advisor {

namespace {

// The separator goes before each item but the first, so seven items with a limit of 5 give five
// items and four separators. The default limit takes them all.
std::string joined(const std::vector<std::string>& items, std::string_view sep, std::size_t limit = SIZE_MAX) {
  std::string out;
  for (std::size_t i = 0; i < items.size() && i < limit; ++i) {
    if (i > 0) out += sep;
    out += items[i];
  }
  return out;
}

}  // namespace

// The heading quoted here must match the label that summaryFacts puts before the advice; change
// both together.
const std::string kSummaryInstructions =
    "Tu es le conseiller de l'appli Zelvan Clean. Écris en français, en tutoyant, 3 phrases "
    "maximum, sans liste.\n"
    "Résume comment l'utilisateur se sert de son Mac, puis cite les conseils de la liste « Conseils "
    "» tels quels,\n"
    "sans en ajouter aucun. S'il n'y a aucun conseil, dis que le Mac est en bonne forme.\n"
    "Dis qu'on garde ce qu'il utilise. Ne dis jamais qu'un élément gardé ralentit le Mac.\n"
    "N'invente aucune appli ni aucun chiffre absent des faits.";

// Each optional sentence brings its own trailing space, so leaving one out does not leave a double
// space. The closing counts are written even when both are zero.
std::string fallbackSummary(const AdvisorReport& report) {
  std::string out;
  if (!report.profile.empty()) {
    out += "Profil repéré : " + platform::text::lower(joined(report.profile, ", ")) + ". ";
  }
  if (!report.favorites.empty()) {
    out += "Tes applis du moment : " + joined(report.favorites, ", ", 5) + ". ";
  }
  if (report.trend) out += *report.trend + " ";
  out += platform::text::counted(report.advice.size(), "conseil", "conseils") + " pour accélérer ton Mac, " +
         platform::text::counted(report.kept.size(), "élément gardé parce qu'il te sert.",
                                 "éléments gardés parce qu'ils te servent.");
  return out;
}

// Empty lists keep their label with nothing after it, which is how the model sees that there is no
// advice. Favorites are given in full here, not cut to five.
std::string summaryFacts(const AdvisorReport& report) {
  std::vector<std::string> advice;
  for (const Advice& a : report.advice) {
    advice.push_back(a.title + " (" + std::string(Advice::label(a.impact)) + ")");
  }
  std::vector<std::string> kept;
  for (const Kept& k : report.kept) kept.push_back(k.name);
  return "Profil : " + joined(report.profile, ", ") + "\n" +
         "Applis utilisées cette semaine : " + joined(report.favorites, ", ") + "\n" +
         "Conseils : " + joined(advice, " ; ") + "\n" +
         "Gardés parce qu'ils sont utiles (à ne pas critiquer) : " + joined(kept, ", ") + "\n" +
         "Évolution : " + report.trend.value_or("première analyse");
}

std::optional<std::string> writeSummary(const AdvisorReport& report) {
  std::unique_ptr<platform::llm::Session> session = platform::llm::makeSession(kSummaryInstructions, {});
  if (!session) return std::nullopt;
  platform::llm::Reply reply = session->respond(summaryFacts(report));
  // The text is dereferenced below, so a failed reply has to leave here.
  if (!reply.ok()) return std::nullopt;
  return std::move(*reply.text);
}

}  // namespace Advisor
