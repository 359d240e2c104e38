/*
 * Checks how application bundles and their property lists are read, from ordinary XML and binary
 * files to damaged and hostile ones. Well-formed lists are built with libplist, while the binary
 * files it would not produce, such as cycles or texts with a NUL, are put together byte by byte.
 * Tests write a list to disk and read it back, through the bundle or directly. A missing folder
 * gives no bundle at all, whereas a folder with an unusable list gives a bundle without keys;
 * reading such a list directly gives no value.
 */
#include "platform/Bundle.hpp"

#include "fixtures/Fixtures.hpp"
#include "support/TestEnv.hpp"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

// The values all differ, so an accessor that reads the wrong key is noticed. The map is also the
// exact result expected from infoList(), which adds entries that must be dropped.
const std::map<std::string, std::string> kKeys = {
    {"CFBundleIdentifier", "com.example.editor"},
    {"CFBundleName", "Éditeur"},
    {"CFBundleDisplayName", "Éditeur Pro"},
    {"CFBundleShortVersionString", "2.4.1"},
    {"CFBundleVersion", "241"},
    {"CFBundleExecutable", "Editor"},
};

std::string encode(plist_t node, bool binary) {
  char* data = nullptr;
  uint32_t len = 0;
  if (binary) {
    plist_to_bin(node, &data, &len);
  } else {
    plist_to_xml(node, &data, &len);
  }
  // Copied by length, since a binary list contains zero bytes. The buffer was allocated by
  // libplist and is released here.
  std::string out(data, len);
  free(data);
  return out;
}

std::string infoList(const std::map<std::string, std::string>& keys, bool binary) {
  plist_t dict = plist_new_dict();
  for (const auto& [k, v] : keys) plist_dict_set_item(dict, k.c_str(), plist_new_string(v.c_str()));
  // A number and a nested dictionary, neither of which is a top-level text, so neither may appear
  // in the strings read back.
  plist_dict_set_item(dict, "LSMinimumSystemVersion", plist_new_uint(13));
  plist_t nested = plist_new_dict();
  plist_dict_set_item(nested, "Inner", plist_new_string("hidden"));
  plist_dict_set_item(dict, "NSNested", nested);
  std::string out = encode(dict, binary);
  // The dictionary owns the items set in it, so this one call frees the nested one too.
  plist_free(dict);
  return out;
}

// A binary list (4-byte offsets and references) whose root is a dictionary
// {"CFBundleIdentifier": "com.example.deep", "Deep": arrays[0]}, where
// arrays[i] lists the indexes (into `arrays`) of the arrays it holds.
std::string binaryGraph(const std::vector<std::vector<std::uint32_t>>& arrays) {
  std::string out = "bplist00";
  // Holds where each object starts, indexed by object number. Objects therefore have to be written
  // in the order of their numbers.
  std::vector<std::uint32_t> offsets;
  // Appends a number with its highest byte first, as the format wants: put(5, 4) gives 00 00 00
  // 05.
  auto put = [&out](std::uint64_t v, int bytes) {
    for (int k = bytes - 1; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  // Starts an object: the kind goes in the high four bits, the count in the low four. From 15 on,
  // the low bits are all set and the count follows as a 4-byte integer. Two array items give A2; a
  // text of 18 characters gives 5F 12 00 00 00 12.
  auto marker = [&](unsigned kind, std::size_t n) {
    offsets.push_back(static_cast<std::uint32_t>(out.size()));
    if (n < 15) {
      out += static_cast<char>((kind << 4) | n);
    } else {
      out += static_cast<char>((kind << 4) | 0x0F);
      out += static_cast<char>(0x12);
      put(n, 4);
    }
  };
  // Objects 0 to 4 are the dictionary, its three texts and the list around the arrays, so
  // arrays[0] is object 5.
  constexpr std::uint32_t kFirstArray = 5;
  marker(0xD, 2);  // 0: the root dictionary
  // A dictionary stores the references of all its keys first, then those of its values: keys 1 and
  // 3, values 2 and 4.
  put(1, 4);
  put(3, 4);
  put(2, 4);
  put(4, 4);
  for (const char* text : {"CFBundleIdentifier", "com.example.deep", "Deep"}) {  // 1, 2, 3
    marker(0x5, std::strlen(text));
    out += text;
  }
  marker(0xA, 1);  // 4: a list holding the first array
  put(kFirstArray, 4);
  for (const auto& refs : arrays) {
    marker(0xA, refs.size());
    // References are not checked, which lets callers write cycles and references to objects that
    // do not exist.
    for (std::uint32_t ref : refs) put(ref + kFirstArray, 4);
  }
  const std::uint64_t table = out.size();
  for (std::uint32_t o : offsets) put(o, 4);
  // The trailer is 32 bytes long: six zero bytes, two sizes and three 8-byte numbers, namely the
  // count of objects, the root and the start of the offset table.
  out += std::string(6, '\0');
  out += static_cast<char>(4);  // offset size
  out += static_cast<char>(4);  // reference size
  put(offsets.size(), 8);
  put(0, 8);  // root
  put(table, 8);
  return out;
}

// A binary list {"CFBundleIdentifier": <a UTF-16 text of these code units>}.
std::string binaryUtf16Identifier(const std::vector<std::uint16_t>& units) {
  std::string out = "bplist00";
  out += static_cast<char>(0xD1);  // 0: a dictionary of one entry, 1-byte references
  // Object 1 is the key and object 2 the value.
  out += static_cast<char>(1);
  out += static_cast<char>(2);
  const std::size_t key = out.size();
  out += static_cast<char>(0x5F);  // 1: ASCII text of 18 characters
  out += static_cast<char>(0x10);
  out += static_cast<char>(18);
  out += "CFBundleIdentifier";
  const std::size_t value = out.size();
  // The count shares a byte with the kind and has no longer form here, so at most 14 units can be
  // given.
  out += static_cast<char>(0x60 | units.size());  // 2: UTF-16 text
  for (std::uint16_t u : units) {
    out += static_cast<char>(u >> 8);
    out += static_cast<char>(u & 0xFF);
  }
  const std::size_t table = out.size();
  // One byte per offset is enough, as the file is short: the root is at 8, the key at 11 and the
  // value at 11 + 3 + 18 = 32.
  out += static_cast<char>(8);
  out += static_cast<char>(key);
  out += static_cast<char>(value);
  out += std::string(6, '\0');
  out += static_cast<char>(1);
  out += static_cast<char>(1);
  // Three objects, root 0, and the position of the table. For two units the table starts at 32 + 1
  // + 4 = 37.
  for (std::uint64_t v : {std::uint64_t{3}, std::uint64_t{0}, std::uint64_t{table}}) {
    for (int k = 7; k >= 0; --k) out += static_cast<char>((v >> (8 * k)) & 0xFF);
  }
  return out;
}

}  // namespace

TEST(Bundle, ReadsXmlAndBinaryListsInEitherPlace) {
  testsupport::TestEnv env;
  struct Case {
    const char* name;
    bool binary;
    bool flat;
  };
  for (const Case& c : {Case{"xml", false, false}, Case{"binary", true, false},
                        Case{"flat xml", false, true}, Case{"flat binary", true, true}}) {
    const std::string path = env.inRoot(std::string("/Applications/") + c.name + ".app");
    const std::string list = path + (c.flat ? "/Info.plist" : "/Contents/Info.plist");
    fixtures::writeFile(list, infoList(kKeys, c.binary));
    const auto bundle = platform::openBundle(path);
    ASSERT_TRUE(bundle.has_value()) << c.name;
    EXPECT_EQ(bundle->path, path) << c.name;
    // The bundle reports the list it really used, which tells the two places apart.
    EXPECT_EQ(bundle->infoPlist, list) << c.name;
    EXPECT_EQ(bundle->identifier(), "com.example.editor") << c.name;
    EXPECT_EQ(bundle->name(), "Éditeur") << c.name;
    EXPECT_EQ(bundle->displayName(), "Éditeur Pro") << c.name;
    EXPECT_EQ(bundle->shortVersion(), "2.4.1") << c.name;
    EXPECT_EQ(bundle->version(), "241") << c.name;
    EXPECT_EQ(bundle->executable(), "Editor") << c.name;
    EXPECT_EQ(bundle->string("CFBundleName"), "Éditeur") << c.name;
    // Only top-level texts are kept.
    EXPECT_EQ(bundle->strings, kKeys) << c.name;
    EXPECT_EQ(bundle->string("LSMinimumSystemVersion"), std::nullopt) << c.name;
    EXPECT_EQ(bundle->string("Inner"), std::nullopt) << c.name;
  }
}

TEST(Bundle, ContentsListWinsOverATopLevelOne) {
  testsupport::TestEnv env;
  const std::string path = env.inHome("Both.app");
  fixtures::makeBundle(path, {{"CFBundleIdentifier", "com.example.contents"}});
  fixtures::makeBundle(path, {{"CFBundleIdentifier", "com.example.flat"}}, false, true);
  const auto bundle = platform::openBundle(path);
  ASSERT_TRUE(bundle.has_value());
  EXPECT_EQ(bundle->identifier(), "com.example.contents");

  // A corrupt Contents/Info.plist still decides: the bundle then has no keys.
  fixtures::writeFile(path + "/Contents/Info.plist", "<?xml version=\"1.0\"?><plist><dict><key>");
  // The top-level list is still there and readable, but it does not step in for the corrupt one.
  const auto corrupt = platform::openBundle(path);
  ASSERT_TRUE(corrupt.has_value());
  EXPECT_EQ(corrupt->identifier(), "");
  EXPECT_EQ(corrupt->infoPlist, "");
}

TEST(Bundle, MissingFoldersAndFoldersWithoutAList) {
  testsupport::TestEnv env;
  EXPECT_EQ(platform::openBundle(env.inHome("Nowhere.app")), std::nullopt);
  EXPECT_EQ(platform::openBundle(""), std::nullopt);
  fixtures::writeFile(env.inHome("File.app"), "not a folder");
  EXPECT_EQ(platform::openBundle(env.inHome("File.app")), std::nullopt);

  // The folder exists, so a bundle is returned, with no keys and no list path.
  fixtures::makeDir(env.inHome("Empty.app/Contents"));
  const auto empty = platform::openBundle(env.inHome("Empty.app"));
  ASSERT_TRUE(empty.has_value());
  EXPECT_EQ(empty->identifier(), "");
  EXPECT_TRUE(empty->strings.empty());
  EXPECT_EQ(empty->infoPlist, "");

  // A link to a bundle folder opens the bundle.
  fixtures::makeBundle(env.inHome("Real.app"), {{"CFBundleIdentifier", "com.example.real"}});
  fixtures::makeLink(env.inHome("Real.app"), env.inHome("Link.app"));
  const auto linked = platform::openBundle(env.inHome("Link.app"));
  ASSERT_TRUE(linked.has_value());
  EXPECT_EQ(linked->identifier(), "com.example.real");

  EXPECT_EQ(platform::readPlistStrings(env.inHome("Nowhere.plist")), std::nullopt);
  fixtures::writeFile(env.inHome("array.plist"),
                      "<?xml version=\"1.0\"?><plist version=\"1.0\"><array/></plist>");
  // A valid list is refused as well when its root is not a dictionary.
  EXPECT_EQ(platform::readPlistStrings(env.inHome("array.plist")), std::nullopt);
}

TEST(Bundle, TruncatedAndDamagedListsNeverCrash) {
  testsupport::TestEnv env;
  const std::string file = env.inHome("Damaged.app/Contents/Info.plist");
  for (bool binary : {false, true}) {
    const std::string whole = infoList(kKeys, binary);
    // Every length from an empty file to one byte short. A cut may still leave something readable,
    // so a result is allowed, but never with more keys than the whole list has.
    for (std::size_t len = 0; len < whole.size(); ++len) {
      fixtures::writeFile(file, whole.substr(0, len));
      const auto strings = platform::readPlistStrings(file);
      if (strings) {
        EXPECT_LE(strings->size(), kKeys.size());
      }
      const auto bundle = platform::openBundle(env.inHome("Damaged.app"));
      // The folder is there, so the bundle opens whatever state its list is in.
      ASSERT_TRUE(bundle.has_value());
    }
    // Random damage, reproducible.
    std::mt19937 random(binary ? 7 : 11);
    for (int round = 0; round < 3000; ++round) {
      std::string bytes = whole;
      // One to four bytes are overwritten per round. The result is ignored: damage may leave the
      // list readable, and reading it just has to come back.
      const int hits = 1 + static_cast<int>(random() % 4);
      for (int h = 0; h < hits; ++h) {
        bytes[random() % bytes.size()] = static_cast<char>(random() & 0xFF);
      }
      fixtures::writeFile(file, bytes);
      (void)platform::readPlistStrings(file);
    }
    fixtures::writeFile(file, whole);
    // The undamaged list is read in full after all those failures.
    EXPECT_EQ(platform::readPlistStrings(file), kKeys);
  }
}

TEST(Bundle, NestingBeyondReasonAndCyclesAreRefused) {
  testsupport::TestEnv env;
  const std::string file = env.inHome("Deep.app/Contents/Info.plist");
  const std::string head = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                           "<key>CFBundleIdentifier</key><string>com.example.deep</string>"
                           "<key>Deep</key>";
  // With closed false the end tags are left out, the dictionary's too. Depth has to be judged from
  // the opening tags, without waiting for the end of the file.
  auto xmlNest = [&](int depth, bool closed) {
    std::string s = head;
    for (int i = 0; i < depth; ++i) s += "<array>";
    if (closed) {
      for (int i = 0; i < depth; ++i) s += "</array>";
      s += "</dict></plist>";
    }
    return s;
  };
  // libplist frees its trees recursively: 300 000 levels overflow the stack.
  fixtures::writeFile(file, xmlNest(300000, true));
  EXPECT_EQ(platform::readPlistStrings(file), std::nullopt);
  fixtures::writeFile(file, xmlNest(300000, false));
  EXPECT_EQ(platform::readPlistStrings(file), std::nullopt);
  // Tags hidden in comments, processing instructions and quoted attribute
  // values do not count; nor do they hide real nesting.
  std::string hidden = head;
  // Each round opens one real array and shows three false end tags. A scan that believed them
  // would never see the depth grow, while the true depth reaches 200. The 40 levels further down
  // are still read.
  for (int i = 0; i < 200; ++i) hidden += "<!-- </array> --><?x </array> ?><array a=\"</array>\">";
  fixtures::writeFile(file, hidden);
  EXPECT_EQ(platform::readPlistStrings(file), std::nullopt);

  // An ordinary depth is read.
  fixtures::writeFile(file, xmlNest(40, true));
  const auto fine = platform::readPlistStrings(file);
  ASSERT_TRUE(fine.has_value());
  EXPECT_EQ(fine->at("CFBundleIdentifier"), "com.example.deep");

  // Binary: the hand-made list itself is sound and read.
  fixtures::writeFile(file, binaryGraph({{1, 1}, {}}));
  const auto small = platform::readPlistStrings(file);
  ASSERT_TRUE(small.has_value());
  EXPECT_EQ(small->at("CFBundleIdentifier"), "com.example.deep");
  // A chain of 300 000 arrays, a cycle, a reference out of range.
  std::vector<std::vector<std::uint32_t>> chain(300000);
  // Each array holds the next one; the last stays empty and ends the chain.
  for (std::uint32_t i = 0; i + 1 < chain.size(); ++i) chain[i] = {i + 1};
  fixtures::writeFile(file, binaryGraph(chain));
  EXPECT_EQ(platform::readPlistStrings(file), std::nullopt);
  // Array 0 holds array 1, which holds array 0 again: following the references would never end.
  fixtures::writeFile(file, binaryGraph({{1}, {0}}));
  EXPECT_EQ(platform::readPlistStrings(file), std::nullopt);
  // Reference 900 becomes object 905 in a file of seven objects.
  fixtures::writeFile(file, binaryGraph({{1}, {900}}));
  EXPECT_EQ(platform::readPlistStrings(file), std::nullopt);
  // Shared sub-lists: 30 levels of 16 references to the next level are a
  // few kilobytes on disk and 16^30 nodes once libplist copies them.
  std::vector<std::vector<std::uint32_t>> shared(31);
  for (std::uint32_t i = 0; i < 30; ++i) shared[i] = std::vector<std::uint32_t>(16, i + 1);
  fixtures::writeFile(file, binaryGraph(shared));
  EXPECT_EQ(platform::readPlistStrings(file), std::nullopt);
  // A few shared leaves are fine.
  std::vector<std::vector<std::uint32_t>> fewShared(4);
  // Three levels of four references expand to 1 + 4 + 16 + 64 = 85 arrays.
  for (std::uint32_t i = 0; i < 3; ++i) fewShared[i] = std::vector<std::uint32_t>(4, i + 1);
  fixtures::writeFile(file, binaryGraph(fewShared));
  EXPECT_TRUE(platform::readPlistStrings(file).has_value());
}

TEST(Bundle, TextsHoldingANulCharacterAreRefusedNotFatal) {
  testsupport::TestEnv env;
  const std::string file = env.inHome("Nul.app/Contents/Info.plist");
  // libplist aborts the whole process when asked for such a text.
  fixtures::writeFile(file, binaryUtf16Identifier({'a', 'b'}));
  // Shows first that the hand-made file is well formed, so the refusal below is due to the NUL
  // alone.
  EXPECT_EQ(platform::readPlistStrings(file),
            (std::map<std::string, std::string>{{"CFBundleIdentifier", "ab"}}));
  fixtures::writeFile(file, binaryUtf16Identifier({'a', 0, 'b'}));
  EXPECT_EQ(platform::readPlistStrings(file), std::nullopt);
  const std::string xml = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>"
                          "<key>CFBundleIdentifier</key><string>a";
  // The NUL is added as a counted string, because a literal converted to std::string would end at
  // it.
  fixtures::writeFile(file, xml + std::string(1, '\0') + "b</string></dict></plist>");
  EXPECT_EQ(platform::readPlistStrings(file), std::nullopt);
  // A CDATA section is another way for the same character to get into a text.
  fixtures::writeFile(file, xml + "<![CDATA[x" + std::string(1, '\0') + "]]></string></dict></plist>");
  EXPECT_EQ(platform::readPlistStrings(file), std::nullopt);
  // The file still holds the last refused list, so the bundle opens without an identifier.
  const auto bundle = platform::openBundle(env.inHome("Nul.app"));
  ASSERT_TRUE(bundle.has_value());
  EXPECT_EQ(bundle->identifier(), "");
}
