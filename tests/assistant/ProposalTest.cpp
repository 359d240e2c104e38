/*
 * Pins down how a Proposal is worded, compared and hashed, then how a ProposalBox collects
 * proposals. The box relies on equality to drop repeats, and std::unordered_set relies on equality
 * and hash agreeing, so the value tests carry the box tests. Adding may happen from several
 * threads at once; take returns what was gathered and leaves the box empty.
 */
#include "assistant/Proposal.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>

#include <thread>
#include <unordered_set>

TEST(Proposal, Labels) {
  struct Case {
    Proposal proposal;
    std::string label;
  };
  // A folder is named by its last path component, even after a final slash. Sizes use decimal
  // units and a comma: 1 200 000 bytes read 1,2 Mo.
  const Case cases[] = {
      {Proposal::open(Section::apps), "Ouvrir « Applications »"},
      {Proposal::open(Section::updates), "Ouvrir « Mises à jour »"},
      {Proposal::open(Section::privacy), "Ouvrir « Vie privée »"},
      {Proposal::deleteFolder("/home/u/Library/Caches/Big", 1'200'000), "Supprimer Big (1,2\u00a0Mo)"},
      {Proposal::deleteFolder("/home/u/Projets/node_modules/", 3'460'000'000), "Supprimer node_modules (3,46\u00a0Go)"},
      {Proposal::deleteFolder("/x", 0), "Supprimer x (0\u00a0octet)"},
      {Proposal::cleanSafe(), "Lancer le nettoyage sans risque"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.proposal.label(), c.label);
    // The id is the label, so it does not identify a folder fully: "/a/b" and "/a/b/" of equal
    // size share an id yet compare unequal below.
    EXPECT_EQ(c.proposal.id(), c.label);
  }
}

TEST(Proposal, EqualityAndHashing) {
  struct Case {
    Proposal a, b;
    bool equal;
  };
  // Paths are compared as text and the size counts too, so a folder measured again with another
  // size is a new proposal.
  const Case cases[] = {
      {Proposal::open(Section::apps), Proposal::open(Section::apps), true},
      {Proposal::open(Section::apps), Proposal::open(Section::updates), false},
      {Proposal::deleteFolder("/a/b", 5), Proposal::deleteFolder("/a/b", 5), true},
      {Proposal::deleteFolder("/a/b", 5), Proposal::deleteFolder("/a/b", 6), false},
      {Proposal::deleteFolder("/a/b", 5), Proposal::deleteFolder("/a/b/", 5), false},
      {Proposal::cleanSafe(), Proposal::cleanSafe(), true},
      {Proposal::cleanSafe(), Proposal::open(Section::cleanup), false},
  };
  const std::hash<Proposal> hash;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.a.label() + " / " + c.b.label());
    EXPECT_EQ(c.a == c.b, c.equal);
    // Hashes are checked for equal pairs only, because unequal values are allowed to collide.
    if (c.equal) {
      EXPECT_EQ(hash(c.a), hash(c.b));
    }
  }
  EXPECT_EQ(hash(Proposal::cleanSafe()), 0u);
  std::unordered_set<Proposal> set = {Proposal::open(Section::apps), Proposal::open(Section::apps),
                                      Proposal::deleteFolder("/a", 1), Proposal::deleteFolder("/a", 2)};
  EXPECT_EQ(set.size(), 3u);
}

TEST(ProposalBox, KeepsFirstPlaceAndEmptiesOnTake) {
  ProposalBox box;
  box.add(Proposal::open(Section::apps));
  box.add(Proposal::deleteFolder("/a", 1));
  // The repeat is dropped and the first one keeps its place, so the second "/a", with another
  // size, ends up at index 2.
  box.add(Proposal::open(Section::apps));
  box.add(Proposal::deleteFolder("/a", 2));
  const auto items = box.take();
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], Proposal::open(Section::apps));
  EXPECT_EQ(items[2], Proposal::deleteFolder("/a", 2));
  EXPECT_TRUE(box.take().empty());
}

TEST(ProposalBox, EightThreadsAddingOverlappingProposalsKeepEachOnce) {
  ProposalBox box;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&box, t] {
      for (int round = 0; round < 200; ++round) {
        // Over 200 rounds the remainder takes each value from 0 to 19 in every thread. Those 20
        // folders, the one cleaning and the two sections make the 23 proposals expected below.
        box.add(Proposal::deleteFolder("/f" + std::to_string((round + t) % 20), 1));
        box.add(Proposal::cleanSafe());
        box.add(Proposal::open(t % 2 ? Section::apps : Section::storage));
      }
    });
  }
  // All threads must have ended before take, or late additions would be missing from the count.
  for (auto& th : threads) th.join();
  const auto items = box.take();
  EXPECT_EQ(items.size(), 23u);
  std::unordered_set<Proposal> unique(items.begin(), items.end());
  EXPECT_EQ(unique.size(), items.size());
}
