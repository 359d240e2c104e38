/*
 * Holds the instruction text compiled into the assistant to the checked-in text file, byte for
 * byte, and checks that the conversation history starts empty and is emptied again by a reset.
 */
#include "assistant/AIAssistant.hpp"

#include "fixtures/Fixtures.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

TEST(AIAssistant, InstructionsMatchTheCheckedInText) {
  const std::string expected = fixtures::readFile(ZELVAN_TEXTS "/assistant-instructions.txt");
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(AIAssistant::instructions, expected);
  // Seven newlines and none at the end make eight lines; an editor that appends a final newline to
  // the text file would break this.
  EXPECT_EQ(std::count(expected.begin(), expected.end(), '\n'), 7);
  EXPECT_NE(expected.back(), '\n');
  EXPECT_EQ(AIAssistant::instructions.find("\xe2\x80\x99"), std::string::npos);  // no typographic apostrophe
  EXPECT_EQ(AIAssistant::instructions.find("\xc2\xa0"), std::string::npos);      // no no-break space
}

TEST(AIAssistant, ANewOrResetAssistantHasNoHistory) {
  AIAssistant assistant;
  EXPECT_TRUE(assistant.history.empty());
  assistant.history.push_back({{"role", "user"}, {"content", "Bonjour"}});
  assistant.history.push_back({{"role", "assistant"}, {"content", "Salut"}});
  ASSERT_EQ(assistant.history.size(), 2u);
  assistant.resetConversation();
  EXPECT_TRUE(assistant.history.empty());
  EXPECT_TRUE(AIAssistant().history.empty());
}

}  // namespace
