/*
 * Presents a chat-completions server on this machine as a Model with sessions. The address text is
 * parsed and reduced to a numeric loopback base URL, the server is asked for its model list, and a
 * session keeps the resulting URL and model name for its whole life. Answering a prompt is a loop:
 * the conversation so far is posted, the tools the reply asks for are run, and their results join
 * the conversation before the next post. Failed exchanges come back as French texts in the Reply.
 * The replaceable clock is shared by the sessions, so a mutex guards it.
 */
#include "platform/LocalModel.hpp"

#include "platform/Http.hpp"
#include "platform/JsonText.hpp"
#include "platform/Text.hpp"

#include <nlohmann/json.hpp>
#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <mutex>

namespace platform::llm::local {

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

std::mutex gClockMutex;
std::function<Clock::time_point()> gClock;

// Calls the installed clock while the lock is held, so that function must not come back into now()
// or setClockForTests(): the mutex is not recursive.
Clock::time_point now() {
  std::lock_guard<std::mutex> lock(gClockMutex);
  return gClock ? gClock() : Clock::now();
}

// Quotes count as blanks too, so a value stored with its quotes, such as "\"localhost\"", still
// reads as localhost.
std::string_view trimmed(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n\"'";
  const std::size_t first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

bool allDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The numeric loopback host for `host` in URL form, or nothing.
std::optional<std::string> loopbackHost(std::string host) {
  std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
  // An empty host comes from an unset variable or from a value like ":8080", which gives only a
  // port.
  if (host.empty() || host == "localhost" || host == "0.0.0.0") return "127.0.0.1";
  in6_addr v6{};
  // inet_pton reads numeric addresses only and looks up no name, so any name other than localhost
  // ends as nothing.
  if (::inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
    if (IN6_IS_ADDR_LOOPBACK(&v6) || IN6_IS_ADDR_UNSPECIFIED(&v6)) return "[::1]";
    return std::nullopt;
  }
  in_addr v4{};
  if (::inet_pton(AF_INET, host.c_str(), &v4) != 1 || (ntohl(v4.s_addr) >> 24) != 127) return std::nullopt;
  char text[INET_ADDRSTRLEN] = {};
  ::inet_ntop(AF_INET, &v4, text, sizeof text);
  return std::string(text);
}

// The pointer leads into `object` and is valid only while that value lives unchanged. A value that
// is not an object gives null, so callers can probe replies of any shape.
const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

std::string textOf(const Json* value) {
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// A model name the program may send back: short, printable, not empty.
bool usableName(const std::string& name) {
  // The cast keeps UTF-8 bytes from 0x80 up from comparing as negative and being taken for control
  // characters.
  return !name.empty() && name.size() <= kModelNameCap &&
         std::none_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

http::Request loopbackRequest(std::string url, std::chrono::milliseconds timeout) {
  http::Request r;
  r.url = std::move(url);
  r.loopback = true;
  // Only this URL's host was checked as loopback; a redirect followed from it could lead to
  // another machine.
  r.followRedirects = false;
  r.timeout = timeout;
  r.maxBytes = kReplyCap;
  return r;
}

// The argument of one call: the member named after the tool's argument,
// when it holds text. The arguments come as a JSON text (the usual form) or
// as an object.
std::optional<std::string> argumentOf(const Json* arguments, const std::optional<std::string>& name) {
  // Nothing is returned for a tool without an argument, for text that does not parse and for a
  // value of another type: {"q": 5} gives nothing for "q". The result is a copy because the parsed
  // object dies with this call.
  if (!name || arguments == nullptr) return std::nullopt;
  std::optional<Json> object;
  if (arguments->is_string()) {
    object = jsontext::parse(arguments->get_ref<const std::string&>());
  } else if (arguments->is_object()) {
    object = *arguments;
  }
  if (!object) return std::nullopt;
  const Json* value = member(*object, *name);
  if (value == nullptr || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

class ServerSession final : public Session {
 public:
  ServerSession(std::string base, std::string model, std::string instructions, std::vector<Tool> tools)
      : url_(base + "/v1/chat/completions"),
        model_(std::move(model)),
        instructions_(std::move(instructions)),
        tools_(std::move(tools)) {
    // Reads the member tools_, since the parameter `tools` has already been moved from here.
    for (const Tool& tool : tools_) descriptions_.push_back(functionTool(tool.name, tool.description, tool.argument));
  }

  // The message list is local, so a prompt knows nothing of earlier ones in the same session. The
  // deadline is fixed once, before the first request, and the time tools take counts against it
  // too.
  Reply respond(const std::string& prompt) override {
    const Clock::time_point deadline = now() + kBudget;
    std::vector<Json> messages = {{{"role", "system"}, {"content", instructions_}},
                                  {{"role", "user"}, {"content", prompt}}};
    for (int round = 0; round < kMaxRounds; ++round) {
      // Each request may use only what is left of the budget: if the first round took 50 of the
      // 120 seconds, the second gets a time-out of 70000 ms.
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now());
      if (left.count() <= 0) return failure(overTime());
      // Without streaming the reply is one JSON document, which the single parse below relies on.
      Json body = {{"model", model_}, {"messages", messages}, {"stream", false}};
      if (!descriptions_.empty()) body["tools"] = descriptions_;
      http::Request request = loopbackRequest(url_, left);
      request.post = true;
      request.headers = {"Content-Type: application/json"};
      try {
        // The replace handler turns invalid UTF-8 in a prompt or tool result into U+FFFD; the
        // default strict handler would throw.
        request.body = body.dump(-1, ' ', false, Json::error_handler_t::replace);
      } catch (const Json::exception&) {
        return failure("la question n'a pas pu être envoyée au modèle local");
      }
      const http::Response response = http::perform(request);
      if (!response.ok) {
        if (response.timedOut) return failure(overTime());
        if (response.tooLarge) return failure("la réponse du modèle local dépasse 1 Mo");
        return failure("le modèle local ne répond pas");
      }
      const std::optional<Json> doc = jsontext::parse(response.body);
      if (!doc || !doc->is_object()) return failure("réponse illisible du modèle local");
      if (const Json* error = member(*doc, "error")) {
        // The error may be a plain string or an object with a "message"; both forms are read, and
        // the text is shortened before it is shown.
        std::string said = error->is_string() ? error->get<std::string>() : textOf(member(*error, "message"));
        if (said.empty()) return failure("erreur du modèle local");
        return failure("erreur du modèle local : " + text::shownText(said, 200));
      }
      const Json* choices = member(*doc, "choices");
      const Json* message =
          choices != nullptr && choices->is_array() && !choices->empty() ? member(choices->front(), "message")
                                                                         : nullptr;
      if (message == nullptr || !message->is_object()) return failure("réponse vide du modèle local");
      const Json* calls = member(*message, "tool_calls");
      // A message without tool calls ends the loop. Its content is the answer, empty when it is
      // missing or not text.
      if (calls == nullptr || !calls->is_array() || calls->empty()) {
        return {textOf(member(*message, "content")), {}};
      }
      // The assistant's message has to precede the results that answer its calls. It is pushed as
      // a copy, so `calls` still points into `doc` and stays valid while the vector grows.
      messages.push_back(*message);
      for (const Json& call : *calls) {
        if (!call.is_object()) continue;
        // The id ties this result to its call, since one message can ask for several tools.
        messages.push_back({{"role", "tool"}, {"tool_call_id", textOf(member(call, "id"))}, {"content", run(call)}});
      }
    }
    return failure("le modèle local n'a pas conclu en " + std::to_string(kMaxRounds) + " échanges");
  }

 private:
  static Reply failure(std::string why) { return {std::nullopt, std::move(why)}; }
  static std::string overTime() {
    return "le modèle local n'a pas répondu en " + std::to_string(kBudget.count()) + " secondes";
  }

  // Runs the tool one call asks for; a name the session did not offer runs
  // nothing.
  std::string run(const Json& call) const {
    const Json* function = member(call, "function");
    const std::string name = function != nullptr ? textOf(member(*function, "name")) : std::string();
    const auto tool = std::find_if(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.name == name; });
    // This text goes back to the model as the tool's result, so the conversation continues instead
    // of failing.
    if (tool == tools_.end() || !tool->call) return "Cet outil n'existe pas.";
    return tool->call(argumentOf(member(*function, "arguments"), tool->argument));
  }

  std::string url_;
  std::string model_;
  std::string instructions_;
  std::vector<Tool> tools_;
  std::vector<Json> descriptions_;
};

class ServerModel final : public Model {
 public:
  bool available() const override {
    const std::optional<std::string> base = serverAddress();
    return base && firstModel(*base);
  }

  // Asks the server again, so it can return null even just after available() gave true. Address
  // and model are then fixed for the session, whatever the environment becomes.
  std::unique_ptr<Session> makeSession(const std::string& instructions, std::vector<Tool> tools) override {
    const std::optional<std::string> base = serverAddress();
    if (!base) return nullptr;
    std::optional<std::string> model = firstModel(*base);
    if (!model) return nullptr;
    return std::make_unique<ServerSession>(*base, std::move(*model), instructions, std::move(tools));
  }
};

}  // namespace

std::optional<std::string> serverAddress(std::optional<std::string_view> ollamaHost) {
  std::string_view rest = trimmed(ollamaHost.value_or(""));
  std::string scheme = "http";
  std::string port = "11434";
  if (const std::size_t sep = rest.find("://"); sep != std::string_view::npos) {
    scheme = std::string(rest.substr(0, sep));
    std::transform(scheme.begin(), scheme.end(), scheme.begin(), [](unsigned char c) { return std::tolower(c); });
    if (scheme == "http") {
      // A written scheme brings its own default port; 11434 holds only when no scheme is given.
      port = "80";
    } else if (scheme == "https") {
      port = "443";
    } else {
      return std::nullopt;
    }
    rest.remove_prefix(sep + 3);
  }
  // A bare trailing slash is allowed; a path is not.
  if (const std::size_t slash = rest.find('/'); slash != std::string_view::npos) {
    if (slash + 1 != rest.size()) return std::nullopt;
    rest = rest.substr(0, slash);
  }
  // Refuses user names, queries, fragments and inner spaces, which would otherwise end up in the
  // host or port text.
  if (rest.find_first_of("@?# ") != std::string_view::npos) return std::nullopt;
  std::string_view host = rest;
  std::string_view portText;
  // Brackets separate an IPv6 host from its port: "[::1]:8080" gives host "::1" and port "8080".
  // Anything but a colon after the bracket is refused.
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    host = rest.substr(1, close - 1);
    std::string_view after = rest.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') return std::nullopt;
      portText = after.substr(1);
      if (portText.empty()) return std::nullopt;
    }
  } else if (std::count(rest.begin(), rest.end(), ':') == 1) {
    // Exactly one colon means host and port. A bare "::1" has two, so it stays whole as the host
    // and keeps the default port.
    const std::size_t colon = rest.find(':');
    host = rest.substr(0, colon);
    portText = rest.substr(colon + 1);
    if (portText.empty()) return std::nullopt;
  }
  if (!portText.empty()) {
    // Five digits at most keep the number far inside the range of long. Rewriting it below drops
    // leading zeros, so "08080" becomes "8080".
    if (!allDigits(portText) || portText.size() > 5) return std::nullopt;
    const long number = std::strtol(std::string(portText).c_str(), nullptr, 10);
    if (number < 1 || number > 65535) return std::nullopt;
    port = std::to_string(number);
  }
  const std::optional<std::string> numeric = loopbackHost(std::string(host));
  if (!numeric) return std::nullopt;
  return scheme + "://" + *numeric + ":" + port;
}

std::optional<std::string> serverAddress() {
  const char* value = std::getenv("OLLAMA_HOST");
  return serverAddress(value != nullptr ? std::optional<std::string_view>(value) : std::nullopt);
}

Json functionTool(const std::string& name, const std::string& description, const std::optional<std::string>& argument) {
  // Starts as an explicit object so that a tool without an argument sends {} here; a default Json
  // would be written as null.
  Json properties = Json::object();
  if (argument) properties[*argument] = {{"type", "string"}, {"description", "Valeur de " + *argument}};
  return {{"type", "function"},
          {"function",
           {{"name", name}, {"description", description}, {"parameters", {{"type", "object"}, {"properties", properties}}}}}};
}

std::optional<std::string> firstModel(const std::string& base) {
  const http::Response response = http::perform(loopbackRequest(base + "/v1/models", kProbeTimeout));
  if (!response.ok || response.status != 200) return std::nullopt;
  const std::optional<Json> doc = jsontext::parse(response.body);
  const Json* data = doc ? member(*doc, "data") : nullptr;
  if (data == nullptr || !data->is_array()) return std::nullopt;
  for (const Json& entry : *data) {
    // An entry without a text id yields an empty name, which usableName refuses, so the search
    // moves on to the next entry.
    const std::string id = textOf(member(entry, "id"));
    if (usableName(id)) return id;
  }
  return std::nullopt;
}

// One instance serves all callers; it can be shared freely because ServerModel has no fields and
// reads the environment at each call.
std::shared_ptr<Model> serverModel() {
  static const std::shared_ptr<Model> kModel = std::make_shared<ServerModel>();
  return kModel;
}

void setClockForTests(std::function<Clock::time_point()> clock) {
  std::lock_guard<std::mutex> lock(gClockMutex);
  gClock = std::move(clock);
}

}  // namespace platform::llm::local
