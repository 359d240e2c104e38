/*
 * Checks the two ways of putting a report into words. fallbackSummary builds the French text from
 * the report alone, while writeSummary sends the lines from summaryFacts to the language model and
 * returns its answer, or nullopt when it gets none. A scripted model stands in where the exact
 * request and answer matter, and the tests share the report that full() builds.
 */
#include "assistant/Advisor.hpp"

#include "support/ScriptedModel.hpp"

#include <gtest/gtest.h>

#include <memory>

namespace {

Advice advice(const std::string& title, Advice::Impact impact) {
  Advice a;
  a.title = title;
  a.impact = impact;
  return a;
}

// Seven favourites, so that the cut to five in the fallback shows.
AdvisorReport full() {
  AdvisorReport r;
  r.profile = {"Développeur", "IA au quotidien"};
  r.favorites = {"Xcode", "Claude", "Slack", "Music", "Safari", "Notes", "Mail"};
  r.advice = {advice("Libérer de l'espace disque", Advice::Impact::high),
              advice("Redémarrer ton Mac", Advice::Impact::medium)};
  r.kept = {Kept{"1", "Docker", "x"}, Kept{"2", "Rectangle", "y"}};
  r.trend = "Tu as déjà nettoyé 2 Go avec Zelvan Clean.";
  return r;
}

// The parts come in a fixed order, profile, apps, trend, counts, and an empty one is left out with
// its label. The counts stay even at zero, where French keeps the singular, as in "0 conseil"; the
// verb at the end agrees too.
TEST(AdvisorSummary, FallbackSummary) {
  struct Case {
    const char* what;
    AdvisorReport report;
    std::string expected;
  };
  AdvisorReport noTrend = full();
  noTrend.trend.reset();
  noTrend.profile.clear();
  AdvisorReport one;
  one.advice = {advice("A", Advice::Impact::low)};
  one.kept = {Kept{"1", "K", "w"}};
  const Case cases[] = {
      {"empty report", AdvisorReport{}, "0 conseil pour accélérer ton Mac, 0 élément gardé parce qu'il te sert."},
      {"everything; five favourites named, profile lower-cased", full(),
       "Profil repéré : développeur, ia au quotidien. Tes applis du moment : Xcode, Claude, Slack, Music, Safari. "
       "Tu as déjà nettoyé 2 Go avec Zelvan Clean. 2 conseils pour accélérer ton Mac, 2 éléments gardés parce "
       "qu'ils te servent."},
      {"no profile and no trend", noTrend,
       "Tes applis du moment : Xcode, Claude, Slack, Music, Safari. 2 conseils pour accélérer ton Mac, 2 éléments "
       "gardés parce qu'ils te servent."},
      {"one takes the singular", one, "1 conseil pour accélérer ton Mac, 1 élément gardé parce qu'il te sert."},
  };
  for (const Case& c : cases) EXPECT_EQ(Advisor::fallbackSummary(c.report), c.expected) << c.what;
}

// Unlike the fallback, the facts keep all seven apps and the profile's capitals. Each label stays
// when its value is empty, and a missing trend becomes "première analyse".
TEST(AdvisorSummary, FactsForTheModel) {
  EXPECT_EQ(Advisor::summaryFacts(full()),
            "Profil : Développeur, IA au quotidien\n"
            "Applis utilisées cette semaine : Xcode, Claude, Slack, Music, Safari, Notes, Mail\n"
            "Conseils : Libérer de l'espace disque (Gain élevé) ; Redémarrer ton Mac (Gain moyen)\n"
            "Gardés parce qu'ils sont utiles (à ne pas critiquer) : Docker, Rectangle\n"
            "Évolution : Tu as déjà nettoyé 2 Go avec Zelvan Clean.");
  EXPECT_EQ(Advisor::summaryFacts(AdvisorReport{}),
            "Profil : \nApplis utilisées cette semaine : \nConseils : \n"
            "Gardés parce qu'ils sont utiles (à ne pas critiquer) : \nÉvolution : première analyse");
}

TEST(AdvisorSummary, WrittenByTheModel) {
  auto model = std::make_shared<testsupport::ScriptedModel>("  Ton Mac va bien.\n");
  testsupport::ModelGuard guard(model);
  EXPECT_EQ(Advisor::writeSummary(full()), "  Ton Mac va bien.\n");  // the text unchanged
  const auto sessions = model->sessions();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].instructions,
            "Tu es le conseiller de l'appli Zelvan Clean. Écris en français, en tutoyant, 3 phrases maximum, sans "
            "liste.\n"
            "Résume comment l'utilisateur se sert de son Mac, puis cite les conseils de la liste « Conseils » tels "
            "quels,\n"
            "sans en ajouter aucun. S'il n'y a aucun conseil, dis que le Mac est en bonne forme.\n"
            "Dis qu'on garde ce qu'il utilise. Ne dis jamais qu'un élément gardé ralentit le Mac.\n"
            "N'invente aucune appli ni aucun chiffre absent des faits.");
  EXPECT_TRUE(sessions[0].tools.empty());
  EXPECT_EQ(sessions[0].prompts, std::vector<std::string>{Advisor::summaryFacts(full())});

  // A failing turn still opens a session, which is why the count below is 2: one for the text, one
  // for the refusal, none for the unavailable model.
  testsupport::ScriptedModel::Turn failing;
  failing.error = "Refus";
  model->script({failing});
  EXPECT_EQ(Advisor::writeSummary(full()), std::nullopt);

  model->setAvailable(false);
  EXPECT_EQ(Advisor::writeSummary(full()), std::nullopt);
  EXPECT_EQ(model->sessions().size(), 2u);  // nothing asked while unavailable
}

// No ModelGuard here, so writeSummary meets the platform's own model and has to give nullopt.
TEST(AdvisorSummary, ThisPlatformGivesNothing) {
  EXPECT_EQ(Advisor::writeSummary(full()), std::nullopt);
}

}  // namespace
