#pragma once
// The program's own update. The one shared `Updater` asks the maker's release
// manifest ("<maker>/api/updates?app=clean") for the newest build once when
// started and then every 24 hours, publishes a release whose build is above
// the running build, and installs it on request: the release archive is
// downloaded over https into a private folder, extracted safely, accepted only
// when its application carries a valid signature by the program's own team
// with the program's own identifier and a newer build, copied beside the
// running bundle, swapped into its place, and the program is relaunched.
//
// No Qt here: the published properties are a state snapshot with change
// callbacks, and the daily timer runs on an injectable scheduler.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class Updater {
 public:
  // One release of the manifest. Decoding is strict: the five keys are
  // required with their exact types; other keys are ignored.
  struct Release {
    std::string version;
    std::int64_t build = 0;
    std::vector<std::string> notes;
    std::string page;
    std::map<std::string, std::string> downloads;  // architecture -> https address

    // The release of a manifest, or nothing when it does not decode. A
    // version that could not name a file (empty, over 64 characters, holding
    // "/" or NUL) rejects the manifest.
    static std::optional<Release> decode(std::string_view json);
    static bool acceptableVersion(std::string_view version);
    // The release page, offered only when it is an https address.
    std::optional<std::string> pageURL() const;

    bool operator==(const Release&) const = default;
  };

  // A failed installation step, with its French message.
  struct Fail {
    std::string message;
  };

  // What the update banner shows.
  struct State {
    std::optional<Release> available;
    bool installing = false;
    std::optional<std::string> error;
    bool dismissed = false;
    bool operator==(const State&) const = default;
  };

  // Runs work later: `post` once, soon; `repeat` every `interval` until
  // replaced by the next `repeat`. The default scheduler uses threads; tests
  // use a manual one.
  class Scheduler {
   public:
    virtual ~Scheduler() = default;
    virtual void post(std::function<void()> work) = 0;
    virtual void repeat(std::chrono::seconds interval, std::function<void()> work) = 0;
  };
  static std::shared_ptr<Scheduler> threadScheduler();

  // Everything the updater takes from the system; tests replace pieces.
  struct Environment {
    std::string makerBaseURL;                          // the build's ZELVAN_MAKER_URL
    std::function<std::string()> runningBundle;        // the running program's bundle folder
    std::shared_ptr<Scheduler> scheduler;              // default: threadScheduler()
    std::function<void()> terminate;                   // default: drain the journal, exit 0
    // Code signatures: the signing team of a bundle's own signature ("" when
    // none), and full validation of a bundle against a requirement text.
    std::function<std::string(const std::string& bundle)> signingTeam;
    std::function<bool(const std::string& bundle, const std::string& requirement)> validates;
    std::chrono::milliseconds manifestTimeout{60000};
    std::chrono::milliseconds downloadTimeout{30 * 60 * 1000};
  };
  static Environment defaultEnvironment();

  static constexpr const char* kAppKey = "clean";
  static constexpr const char* kIdentifier = "com.tovarek.zelvanclean";
  static constexpr std::chrono::seconds kInterval{86400};

  explicit Updater(Environment environment);
  static Updater& shared();

  State state() const;
  // Calls `observer` with the new state after every change; returns a token
  // for `unobserve`.
  int observe(std::function<void(const State&)> observer);
  void unobserve(int token);
  void setDismissed(bool dismissed);
  // The shell sets the termination of the program.
  void setTerminate(std::function<void()> terminate);

  // One check at once (on the scheduler), then one every 24 hours from now;
  // an earlier daily timer is replaced.
  void start();
  // Asks the manifest; true when it published a newer release.
  bool check();
  // Installs the available release (nothing when none). On success the
  // program is relaunched and terminated; on failure the French message is
  // journaled and published in `error`.
  void install();

  // The running bundle's "CFBundleVersion" as a decimal integer (optional
  // sign, digits, fitting 64 bits), else 0.
  std::int64_t currentBuild() const;
  static std::int64_t parseBuild(std::optional<std::string> text);
  // A decimal integer with an optional sign that fits 64 bits, else nothing.
  static std::optional<std::int64_t> integerValue(std::string_view text);

  // The requirement a downloaded application must meet.
  static std::string requirement(const std::string& team);
  // The address of the manifest request; nothing when the base is no address.
  static std::optional<std::string> manifestURL(std::string_view base);

 private:
  void change(const std::function<void(State&)>& mutate);
  std::optional<Fail> installSteps(const Release& release, const std::string& privateFolder);
  bool signatureOK(const std::string& bundle) const;
  std::string teamID() const;

  Environment env_;
  mutable std::mutex mutex_;
  State state_;
  std::map<int, std::function<void(const State&)>> observers_;
  int nextToken_ = 1;
};
