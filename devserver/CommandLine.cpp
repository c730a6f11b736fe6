/*
 * Turns the argument list into a CommandLine, supplies the help text and finds the default
 * database file. parseCommandLine() walks the arguments once: it checks that a flag belongs to the
 * current mode, fetches its value, then checks the range and stores it. Flags not given keep the
 * defaults set in the struct, and a repeated flag overwrites the earlier value. On failure *error
 * holds the message and *out may already be partly filled, so it should not be used. The database
 * path stays empty unless --db is given; defaultDatabasePath() is the separate step that fills
 * that gap.
 */
#include "devserver/CommandLine.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace vkdev {

namespace {

bool parseInteger(const std::string& text, int64_t min, int64_t max, int64_t* out) {
  // strtoll turns an empty string into 0 with end at the terminator, which would pass the checks
  // below as a valid 0.
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so an old error would
  // otherwise be taken for a new one.
  errno = 0;
  char* end = nullptr;
  long long value = std::strtoll(text.c_str(), &end, 10);
  // The end check refuses trailing text such as "12x", and also "abc", where end never moves. Both
  // bounds are inclusive, and *out is written just on success.
  if (errno != 0 || *end != '\0' || value < min || value > max) return false;
  *out = value;
  return true;
}

bool parseLoginLimits(const std::string& text, CommandLine* out) {
  std::vector<std::string> parts;
  size_t start = 0;
  // Splits at each comma and keeps empty parts: "5,,900" becomes "5", "" and "900", and the empty
  // one is then refused by parseInteger().
  for (;;) {
    size_t comma = text.find(',', start);
    parts.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // window starts from the current setting, so "5,30" changes the two counts and leaves the window
  // as it was.
  int64_t pair = 0, address = 0, window = out->loginWindowSeconds;
  if (parts.size() < 2 || parts.size() > 3 || !parseInteger(parts[0], 0, 1'000'000, &pair) ||
      !parseInteger(parts[1], 0, 1'000'000, &address) ||
      (parts.size() == 3 && !parseInteger(parts[2], 1, 24 * 3600, &window))) {
    return false;
  }
  // Stored after all parts have passed, so a bad value changes none of the three limits.
  out->loginPairFailures = pair;
  out->loginAddressAttempts = address;
  out->loginWindowSeconds = window;
  return true;
}

}  // namespace

const char* usageText() {
  // One string built from adjacent literals. The defaults are written out by hand and must follow
  // the initializers in CommandLine: 8388608 is 8 * 1024 * 1024, 604800 is 7 * 24 * 3600 and 900
  // is 15 * 60.
  return "usage: vk-devserver [--host H] [--port N] [--db FILE] [--grow-seconds S] [--token-ttl S]\n"
         "                    [--log FILE] [--log-max-bytes N] [--head-timeout S] [--idle-timeout S]\n"
         "                    [--login-limits PHONE,ADDRESS[,WINDOW]] [--max-connections N]\n"
         "                    [--max-per-address N] [--list-cache N] [--admin] [--admin-token-file FILE]\n"
         "       vk-devserver add-user PHONE PASSWORD [--nickname NAME] [--db FILE]\n"
         "       vk-devserver --help\n"
         "  --host H          address to listen on (default 127.0.0.1)\n"
         "  --port N          port, 0 picks a free one (default 0)\n"
         "  --db FILE         SQLite file (default $XDG_DATA_HOME/vk/devserver.db)\n"
         "  --grow-seconds S  time from planting to ripe (default 300)\n"
         "  --token-ttl S     lifetime of a login token (default 604800)\n"
         "  --log FILE        request log (default standard error); rotated to FILE.1\n"
         "  --log-max-bytes N rotate the log when it would pass N bytes (default 8388608)\n"
         "  --head-timeout S  time for a whole request head, from its first byte (default 10)\n"
         "  --idle-timeout S  time a keep-alive connection may wait between requests (default 60)\n"
         "  --login-limits P,A[,W]  failed logins of a phone from one address before it is locked\n"
         "                    there, failed or refused logins of an address before each further\n"
         "                    one waits, the window in seconds (default 5,30,900); 0 switches a\n"
         "                    limit off\n"
         "  --admin           serve the admin console and API under /admin/ (token printed at start)\n"
         "  --admin-token-file FILE  --admin with the token read from FILE (16-256 characters)\n"
         "  --max-connections N  connections kept at once (default 16384, fewer when the file\n"
         "                    limit is lower); at the cap a newcomer takes a slow or idle one's place\n"
         "  --max-per-address N  connections of one client address (default 4096)\n"
         "  --list-cache N    users whose land list is kept built until it changes (default 4096;\n"
         "                    0: every list is read from the database)\n"
         "add-user exits 0 both when it creates the account and when the phone already exists.\n";
}

bool parseCommandLine(const std::vector<std::string>& args, CommandLine* out, std::string* error) {
  size_t i = 0;
  std::vector<std::string> positional;
  // The mode word counts in first place only; later on, without it, "add-user" is an unexpected
  // argument.
  if (!args.empty() && args[0] == "add-user") {
    out->mode = CommandLine::Mode::kAddUser;
    i = 1;
  }
  bool adding = out->mode == CommandLine::Mode::kAddUser;
  for (; i < args.size(); ++i) {
    std::string flag = args[i];
    // Ends parsing at once and succeeds in either mode, so nothing after it is checked. An error
    // in an earlier argument is still reported first.
    if (flag == "--help" || flag == "-h") {
      out->mode = CommandLine::Mode::kHelp;
      return true;
    }
    // Tests for the prefix "--" at position 0. Anything else is positional, a single dash such as
    // "-x" included, and that is allowed with add-user alone.
    if (flag.rfind("--", 0) != 0) {
      if (!adding) {
        *error = "unexpected argument '" + flag + "'";
        return false;
      }
      positional.push_back(flag);
      continue;
    }
    // Handled before the value logic because it takes none. "--admin=x" does not match here and
    // ends as an unknown option.
    if (!adding && flag == "--admin") {
      out->admin = true;
      continue;
    }
    std::string value;
    size_t equals = flag.find('=');
    // Without an equals sign, equals is npos and name is the whole flag.
    std::string name = flag.substr(0, equals);
    // Decided before a value is fetched, so a mistyped last flag is reported as unknown and not as
    // lacking a value. A new flag needs an entry here as well as a branch below.
    bool known = name == "--db" || (adding ? name == "--nickname"
                                           : (name == "--host" || name == "--port" || name == "--grow-seconds" ||
                                              name == "--token-ttl" || name == "--log" || name == "--log-max-bytes" ||
                                              name == "--head-timeout" || name == "--idle-timeout" ||
                                              name == "--login-limits" || name == "--admin-token-file" ||
                                              name == "--max-connections" || name == "--max-per-address" ||
                                              name == "--list-cache"));
    if (!known) {
      *error = "unknown option " + name;
      return false;
    }
    if (equals != std::string::npos) {
      // Split at the first equals sign: "--db=a=b" gives the value "a=b". "--nickname=" gives an
      // empty value, which the nickname accepts.
      value = flag.substr(equals + 1);
      flag = flag.substr(0, equals);
    } else if (i + 1 < args.size()) {
      // Takes the next argument whatever it looks like, so in "--db --help" the file name is
      // "--help". The increment keeps the loop from reading it again as a flag.
      value = args[++i];
    } else {
      *error = "option " + flag + " needs a value";
      return false;
    }
    int64_t number = 0;
    if (flag == "--db") {
      if (value.empty()) {
        *error = "--db needs a file name";
        return false;
      }
      out->dbPath = value;
    } else if (adding && flag == "--nickname") {
      out->nickname = value;
    } else if (!adding && flag == "--host") {
      if (value.empty()) {
        *error = "--host needs an address";
        return false;
      }
      out->host = value;
    } else if (!adding && flag == "--port") {
      if (!parseInteger(value, 0, 65535, &number)) {
        *error = "--port must be a number from 0 to 65535";
        return false;
      }
      out->port = static_cast<int>(number);
    } else if (!adding && flag == "--grow-seconds") {
      // The ceiling is ten years, 315360000 seconds. Zero is allowed here, while a token lifetime
      // starts at 1.
      if (!parseInteger(value, 0, int64_t{10} * 365 * 24 * 3600, &number)) {
        *error = "--grow-seconds must be a whole number of seconds, 0 or more";
        return false;
      }
      out->growSeconds = number;
    } else if (flag == "--token-ttl") {
      // This branch and those after it need no test of the mode: the known check has already
      // refused these flags for add-user.
      if (!parseInteger(value, 1, int64_t{10} * 365 * 24 * 3600, &number)) {
        *error = "--token-ttl must be a whole number of seconds, 1 or more";
        return false;
      }
      out->tokenTtlSeconds = number;
    } else if (flag == "--log") {
      if (value.empty()) {
        *error = "--log needs a file name";
        return false;
      }
      out->logPath = value;
    } else if (flag == "--admin-token-file") {
      if (value.empty()) {
        *error = "--admin-token-file needs a file name";
        return false;
      }
      // Naming a token file switches the console on by itself, whether or not --admin is also
      // given.
      out->admin = true;
      out->adminTokenFile = value;
    } else if (flag == "--log-max-bytes") {
      // The upper bound is 2 to the power 40 and needs the 64-bit literal, as a shift by 40 does
      // not fit an int.
      if (!parseInteger(value, 4096, int64_t{1} << 40, &number)) {
        *error = "--log-max-bytes must be a number of bytes, 4096 or more";
        return false;
      }
      out->logMaxBytes = number;
    } else if (flag == "--head-timeout" || flag == "--idle-timeout") {
      if (!parseInteger(value, 1, 24 * 3600, &number)) {
        *error = flag + " must be a whole number of seconds from 1 to 86400";
        return false;
      }
      (flag == "--head-timeout" ? out->headTimeoutSeconds : out->idleTimeoutSeconds) = number;
    } else if (flag == "--max-connections" || flag == "--max-per-address") {
      if (!parseInteger(value, 1, 1'000'000, &number)) {
        *error = flag + " must be a number of connections from 1 to 1000000";
        return false;
      }
      (flag == "--max-connections" ? out->maxConnections : out->maxPerAddress) = number;
    } else if (flag == "--list-cache") {
      if (!parseInteger(value, 0, 1'000'000, &number)) {
        *error = "--list-cache must be a number of users from 0 to 1000000";
        return false;
      }
      out->listCacheUsers = number;
    } else if (flag == "--login-limits") {
      // Writes the three fields itself, so number stays unused in this branch.
      if (!parseLoginLimits(value, out)) {
        *error = "--login-limits must be PHONE,ADDRESS or PHONE,ADDRESS,WINDOW: counts from 0 to 1000000 "
                 "and a window of 1 to 86400 seconds";
        return false;
      }
    }
  }
  if (adding) {
    // Counted after the loop, since options may stand before, between or after the phone and the
    // password.
    if (positional.size() != 2) {
      *error = "add-user needs PHONE and PASSWORD";
      return false;
    }
    out->phone = positional[0];
    out->password = positional[1];
  }
  return true;
}

std::string defaultDatabasePath(std::string* error) {
  namespace fs = std::filesystem;
  fs::path folder;
  const char* xdg = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // Only an absolute path is accepted, as the XDG base directory rules ask; a relative or empty
  // value falls through to HOME.
  if (xdg != nullptr && xdg[0] == '/') {
    folder = fs::path(xdg) / "vk";
  } else if (home != nullptr && home[0] != '\0') {
    folder = fs::path(home) / ".local" / "share" / "vk";
  } else {
    *error = "neither XDG_DATA_HOME nor HOME is set; pass --db FILE";
    return std::string();
  }
  std::error_code ec;
  // An existing folder makes this return false without an error, so ec is what tells success from
  // failure.
  fs::create_directories(folder, ec);
  if (ec) {
    *error = "cannot create " + folder.string() + ": " + ec.message();
    return std::string();
  }
  return (folder / "devserver.db").string();
}

}  // namespace vkdev
