/*
 * Keeps the user's choice of assistant engine and OpenRouter key, and works out which models can
 * be offered. The engine is a plain default, while the key lives in the platform's secret store
 * and passes the same UTF-8 test when it is written, read or imported. The model list takes
 * another path: the address is checked, the body fetched, then fed event by event to a filter that
 * finds its place in the JSON by depth and yields models once the list has closed. Both service
 * addresses come from the build unless overridden, and one mutex guards the overrides.
 */
#include "assistant/AISettings.hpp"

#include "assistant/AIHttp.hpp"
#include "engine/Files.hpp"
#include "engine/Journal.hpp"
#include "platform/Defaults.hpp"
#include "platform/JsonText.hpp"
#include "platform/Paths.hpp"
#include "platform/PlistParse.hpp"
#include "platform/Secrets.hpp"

#include <nlohmann/json.hpp>
#include <curl/curl.h>

#include <algorithm>
#include <mutex>

#ifndef ZELVAN_MAKER_URL
#define ZELVAN_MAKER_URL ""
#endif
#ifndef ZELVAN_OPENROUTER_URL
#error "ZELVAN_OPENROUTER_URL comes from the build (a CMake cache variable)"
#endif

namespace aiengine {

// setEngine saves these texts and engine reads them back, so changing one makes choices saved
// under the old text unrecognised.
std::string_view rawValue(AIEngineKind kind) {
  switch (kind) {
    case AIEngineKind::zelvan: return "zelvan";
    case AIEngineKind::apple: return "apple";
    case AIEngineKind::openrouter: return "openrouter";
  }
  return "";
}

// Inverts rawValue by trying each kind in kAllCases, so a new kind is recognised only once it is
// in that array too. The empty text matches no kind.
std::optional<AIEngineKind> fromRawValue(std::string_view raw) {
  for (AIEngineKind kind : kAllCases) {
    if (rawValue(kind) == raw) return kind;
  }
  return std::nullopt;
}

}  // namespace aiengine

namespace {

// Reads the model list as a stream of parse events and keeps, of each entry,
// only what the filter needs: "id", "created" and "supported_parameters". The
// list is megabytes of descriptions and prices; building the whole document
// first costs more than the filter itself. A repeated member counts with its
// last value, as in a parsed document.
class ModelListFilter {
 public:
  using json = nlohmann::json;

  // Well-formed JSON is not enough: a body with no list under "data" parses to the end without
  // reaching done.
  bool complete() const { return data_ == Data::done; }

  // The tool-capable models of the four vendors, newest first (the service's
  // order for the same date), thirty at most.
  std::vector<std::string> newestIds() {
    std::stable_sort(kept_.begin(), kept_.end(),
                     [](const Model& a, const Model& b) { return a.created > b.created; });
    std::vector<std::string> ids;
    for (Model& m : kept_) {
      // The ids are moved out of kept_, so the result can be taken once per parse.
      ids.push_back(std::move(m.id));
      if (ids.size() == 30) break;
    }
    return ids;
  }

  bool null() { return value(Kind::other); }
  bool boolean(bool) { return value(Kind::other); }
  bool number_integer(json::number_integer_t v) { return number(static_cast<double>(v)); }
  bool number_unsigned(json::number_unsigned_t v) { return number(static_cast<double>(v)); }
  bool number_float(json::number_float_t v, const json::string_t&) { return number(v); }
  bool binary(json::binary_t&) { return value(Kind::other); }

  bool string(json::string_t& text) {
    // Taken here rather than in value(), which would clear hasId.
    if (depth_ == 3 && inData() && field_ == Field::id) {
      entry_.id = std::move(text);
      entry_.hasId = true;
      return true;
    }
    // A string in the parameter list returns before value(), which would count it as a non-string
    // element.
    if (depth_ == 4 && inParams_) {
      if (text == "tools") tools_ = true;
      return true;
    }
    return value(Kind::other);
  }

  bool start_object(std::size_t) { return open(Kind::object); }
  bool start_array(std::size_t) { return open(Kind::array); }

  bool end_object() {
    // The depth still includes the object being closed, so an entry closes at 3, while an object
    // nested inside it closes at 4 or deeper and is passed over.
    if (depth_ == 3 && inData()) finishEntry();
    --depth_;
    return true;
  }

  bool end_array() {
    if (depth_ == 4 && inParams_) {
      // Judged at the closing bracket, since a non-string may follow "tools": the list ["tools",
      // 7] ends with tools_ true but paramsStrings_ false, and does not qualify.
      entry_.toolParams = paramsStrings_ && tools_;
      inParams_ = false;
    } else if (depth_ == 2 && inData()) {
      data_ = Data::done;
    }
    --depth_;
    return true;
  }

  bool key(json::string_t& name) {
    if (depth_ == 1) {
      // A repeated "data" drops the entries gathered so far and starts again, even after a bad
      // one, so the last one decides.
      dataKey_ = name == "data";
      if (dataKey_) {
        data_ = Data::pending;
        kept_.clear();
      }
    } else if (depth_ == 3 && inData()) {
      field_ = name == "id"                     ? Field::id
               : name == "created"              ? Field::created
               : name == "supported_parameters" ? Field::params
                                                : Field::none;
    }
    return true;
  }

  // Returning false ends the parse, which modelsFrom turns into an empty list.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  enum class Kind { object, array, other };
  // The key "data" leads to pending, an array after it to open, and the end of that array to done.
  // Another type of value, or an entry that is not an object, leads to bad.
  enum class Data { none, pending, open, done, bad };
  enum class Field { none, id, created, params };
  struct Model {
    double created = 0;
    std::string id;
  };
  struct Entry {
    bool hasId = false;
    std::string id;
    double created = 0;
    bool toolParams = false;
  };

  // True while the events come from inside the list under "data".
  bool inData() const { return data_ == Data::open; }

  bool number(double v) {
    if (depth_ == 3 && inData() && field_ == Field::created) {
      entry_.created = v;
      return true;
    }
    return value(Kind::other);
  }

  // Announces the container to value() at its parent's depth, then goes one level down. Returning
  // false beyond kMaxDepth stops the parser.
  bool open(Kind kind) {
    if (!value(kind)) return false;
    return ++depth_ <= platform::jsontext::kMaxDepth;
  }

  // Every value passes here with the depth of its container, before a
  // container it opens counts.
  bool value(Kind kind) {
    switch (depth_) {
      case 0:
        return kind == Kind::object;
      case 1:
        if (dataKey_) {
          dataKey_ = false;
          data_ = kind == Kind::array ? Data::open : Data::bad;
        }
        return true;
      case 2:
        if (inData()) {
          // One entry that is not an object spoils the whole list: later entries are ignored, and
          // complete() stays false unless another "data" follows.
          if (kind != Kind::object) {
            data_ = Data::bad;
            kept_.clear();
          } else {
            entry_ = Entry{};
            field_ = Field::none;
          }
        }
        return true;
      case 3:
        if (inData()) {
          // Reached when the string and number handlers did not take the member, so a later value
          // of the wrong type wipes an earlier one: "id": "a" followed by "id": null leaves no id.
          if (field_ == Field::id) {
            entry_.hasId = false;
          } else if (field_ == Field::created) {
            entry_.created = 0;
          } else if (field_ == Field::params) {
            inParams_ = kind == Kind::array;
            paramsStrings_ = true;
            tools_ = false;
            entry_.toolParams = false;
          }
        }
        return true;
      case 4:
        if (inParams_) paramsStrings_ = false;
        return true;
      default:
        return true;
    }
  }

  void finishEntry() {
    // The slash is part of the prefix, so "openai/x" passes and "openai-x/y" does not.
    static constexpr std::string_view kVendors[] = {"anthropic/", "openai/", "google/", "mistralai/"};
    if (!entry_.toolParams || !entry_.hasId) return;
    const std::string& id = entry_.id;
    if (std::none_of(std::begin(kVendors), std::end(kVendors),
                     [&](std::string_view v) { return id.starts_with(v); })) {
      return;
    }
    kept_.push_back({entry_.created, std::move(entry_.id)});
  }

  // Number of containers open: 1 among the root's members, 2 among the entries of "data", 3 among
  // an entry's members, 4 inside "supported_parameters".
  int depth_ = 0;
  bool dataKey_ = false;
  Data data_ = Data::none;
  Field field_ = Field::none;
  Entry entry_;
  bool inParams_ = false;
  bool paramsStrings_ = true;
  bool tools_ = false;
  std::vector<Model> kept_;
};

}  // namespace

namespace AISettings {
namespace {

const platform::secrets::Item kKeyItem{"com.tovarek.zelvanclean.ai", "com.tovarek.zelvanclean.ai", "openrouter"};

// Guards both overrides below; the getters return copies, so no reference outlives the lock.
std::mutex gAddressMutex;
std::optional<std::string> gMakerOverride;
std::optional<std::string> gOpenRouterOverride;

std::string failureText(platform::secrets::Failure failure) {
  return failure == platform::secrets::Failure::NoService
             ? "Impossible d'enregistrer la clé : aucun trousseau n'est disponible sur cette session."
             : "Impossible d'enregistrer la clé dans le trousseau.";
}

// Length of the UTF-8 sequence starting with `lead`, 0 when it cannot start one.
int sequenceLength(unsigned char lead) {
  // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could start only overlong forms, and bytes
  // above 0xF4 only values past U+10FFFF.
  if (lead < 0x80) return 1;
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

}  // namespace

AIEngineKind engine() {
  std::string raw = platform::defaults::getString("aiEngine").value_or("");
  // Translated on reading only; the stored text stays until setEngine writes another.
  if (raw == "pellor") raw = "zelvan";
  if (const auto kind = aiengine::fromRawValue(raw)) return *kind;
  return formsURL(makerBaseURL()) ? AIEngineKind::zelvan : AIEngineKind::apple;
}

void setEngine(AIEngineKind kind) { platform::defaults::set("aiEngine", std::string(aiengine::rawValue(kind))); }

// Decodes each sequence to its code point, because the C1 controls take two bytes in UTF-8. An
// empty key passes, so callers test for that themselves.
bool validKey(std::string_view key) {
  for (std::size_t i = 0; i < key.size();) {
    const auto c = static_cast<unsigned char>(key[i]);
    const int len = sequenceLength(c);
    if (len == 0 || i + static_cast<std::size_t>(len) > key.size()) return false;
    if (len == 1 && (c < 0x20 || c == 0x7F)) return false;
    // The mask keeps the payload bits of the lead byte. For E2 82 AC, len is 3 and the mask 0x0F,
    // giving 2, then 0x82, then 0x20AC.
    std::uint32_t cp = len == 1 ? c : (c & (0x7F >> len));
    for (int k = 1; k < len; ++k) {
      const auto cont = static_cast<unsigned char>(key[i + k]);
      if ((cont & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (cont & 0x3F);
    }
    // Overlong forms, surrogates, and the C1 control characters.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0x80 && cp <= 0x9F)) {
      return false;
    }
    i += static_cast<std::size_t>(len);
  }
  return true;
}

std::optional<std::string> apiKey() {
  auto key = platform::secrets::lookup(kKeyItem);
  if (!key || key->empty() || !validKey(*key)) return std::nullopt;
  return key;
}

std::optional<std::string> setApiKey(const std::optional<std::string>& key) {
  if (!key || key->empty()) {
    if (const auto failure = platform::secrets::clear(kKeyItem)) return failureText(*failure);
    return std::nullopt;
  }
  // Refused before the store is touched, so the earlier key stays in place.
  if (!validKey(*key)) return "Cette clé contient des caractères non valides.";
  if (const auto failure = platform::secrets::store(kKeyItem, *key)) return failureText(*failure);
  return std::nullopt;
}

bool importFromParlen() {
  std::string text;
  const std::string file = platform::join(Files::home(), "Library/Application Support/Parlen/keys.json");
  if (platform::plistio::readFile(file, text) != platform::plistio::ReadStatus::Ok) return false;
  const auto doc = platform::jsontext::parse(text);
  if (!doc || !doc->is_object()) return false;
  // Each member has to be a string, not just the one wanted: a single number elsewhere in the file
  // makes the import fail.
  for (const auto& [name, value] : doc->items()) {
    if (!value.is_string()) return false;
  }
  const auto it = doc->find("openRouter");
  if (it == doc->end()) return false;
  const std::string key = it->get<std::string>();
  if (key.empty() || !validKey(key)) return false;
  // setApiKey returns a reason on failure, so a value here means that nothing was stored and
  // nothing gets journaled.
  if (setApiKey(key)) return false;
  Journal::log("ai_key_imported", {{"from", "Parlen"}});
  return true;
}

std::vector<std::string> modelsFrom(std::string_view body) {
  ModelListFilter filter;
  if (!nlohmann::json::sax_parse(body.begin(), body.end(), &filter) || !filter.complete()) return {};
  return filter.newestIds();
}

std::vector<std::string> availableModels() {
  const std::string base = openRouterURL();
  const std::string url = aihttp::appendPath(base, "api/v1/models");
  if (!formsURL(url)) return {};
  const auto body = aihttp::getModelList(url);
  if (!body) return {};
  return modelsFrom(*body);
}

std::string makerBaseURL() {
  std::lock_guard lock(gAddressMutex);
  // An override of "" still counts as one and yields an empty address; only an unset override
  // falls back to the build's.
  return gMakerOverride.value_or(ZELVAN_MAKER_URL);
}

std::string openRouterURL() {
  std::lock_guard lock(gAddressMutex);
  return gOpenRouterOverride.value_or(ZELVAN_OPENROUTER_URL);
}

bool formsURL(std::string_view text) {
  if (text.empty()) return false;
  CURLU* url = curl_url();
  if (url == nullptr) return false;
  // libcurl needs a terminated string, which a string_view does not promise.
  const std::string copy(text);
  // With no flags set the parser guesses no scheme, so a bare host name fails.
  bool ok = curl_url_set(url, CURLUPART_URL, copy.c_str(), 0) == CURLUE_OK;
  if (ok) {
    char* host = nullptr;
    // Text can parse and still lack a host, as a file URL may. curl_free accepts null, so the
    // failed case needs no branch.
    ok = curl_url_get(url, CURLUPART_HOST, &host, 0) == CURLUE_OK && host != nullptr && host[0] != '\0';
    curl_free(host);
  }
  curl_url_cleanup(url);
  return ok;
}

void setAddressesForTests(std::optional<std::string> maker, std::optional<std::string> openRouter) {
  std::lock_guard lock(gAddressMutex);
  gMakerOverride = std::move(maker);
  gOpenRouterOverride = std::move(openRouter);
}

}  // namespace AISettings
