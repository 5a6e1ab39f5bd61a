// The console's command-line grammar.

#include <getopt.h>

#include <cstring>

#include "app/cli.h"
#include "app/console_text.h"
#include "app/password_input.h"
#include "core/constants.h"
#include "core/crypto/secure_bytes.h"

namespace ostrivan {
namespace {

constexpr char USAGE[] =
    "usage: ostrivan --cli [-h] [--version] [-d | --verify] [-p PASSWORD] [-c] [-s] files "
    "[files ...]";

std::string help_text() {
    return std::string(USAGE) + "\n\n" + APP_NAME +
           " - AES-256 File Encryption\n\n"
           "positional arguments:\n"
           "  files                 Files or folders to process\n\n"
           "options:\n"
           "  -h, --help            show this help message and exit\n"
           "  --version             show the program's version and exit\n"
           "  -d, --decrypt         Decrypt mode\n"
           "  --verify              Verify containers (the password, the tag and the\n"
           "                        data) without writing anything\n"
           "  -p PASSWORD, --password PASSWORD\n"
           "                        Encryption password\n"
           "  -c, --compress        Compress before encryption\n"
           "  -s, --shred           Securely delete original files\n\n"
           "password:\n"
           "  Without -p, the password is taken from the environment variable\n"
           "  " +
           PASSWORD_VARIABLE +
           ", or else asked for on the terminal without echo\n"
           "  (twice when encrypting). A password given with -p can be seen by other\n"
           "  users of this computer while the program starts.\n\n"
           "exit status:\n"
           "  0  everything asked for happened\n"
           "  1  a file failed, a path stood for no file, a folder could not be read,\n"
           "     an input was not securely deleted, or nothing was processed\n"
           "  2  the command line was wrong, no password was given, or the program\n"
           "     could not start\n"
           "  128+n  ended by signal n (the file in hand is abandoned, its input kept)";
}

/// The usage line and the error; the message may hold what was typed (an argument not
/// understood), so it is escaped as every console line is.
CliError usage_error(const std::string& message) {
    return {std::string(USAGE) + "\nostrivan: error: " + escape_controls(message)};
}

constexpr char MISSING_PASSWORD[] = "argument -p/--password: expected one argument";
constexpr char DECRYPT_OPTION[] = "-d/--decrypt";
constexpr char VERIFY_NAME[] = "--verify";
constexpr int VERSION_OPTION = 256;  // long only: no short letter is free of meaning
constexpr int VERIFY_OPTION = 257;

/// "argument {option}: not allowed with argument {other}".
CliError not_allowed_with(const char* option, const char* other) {
    return usage_error(std::string("argument ") + option + ": not allowed with argument " + other);
}

/// True for an argument that reads as an option ("-" alone names a path).
bool looks_like_option(const char* arg) {
    return arg[0] == '-' && arg[1] != '\0';
}

/// Where the run of paths stands: the paths must form one unbroken run.
enum class PathRun { not_started, open, closed };

}  // namespace

CliParse parse_cli(int argc, char** argv, bool password_elsewhere) {
    static const option long_options[] = {{"decrypt", no_argument, nullptr, 'd'},
                                          {"password", required_argument, nullptr, 'p'},
                                          {"compress", no_argument, nullptr, 'c'},
                                          {"shred", no_argument, nullptr, 's'},
                                          {"help", no_argument, nullptr, 'h'},
                                          {"version", no_argument, nullptr, VERSION_OPTION},
                                          {"verify", no_argument, nullptr, VERIFY_OPTION},
                                          {nullptr, 0, nullptr, 0}};
    // getopt_long expects argv[0] to be the program name.
    std::vector<char*> args{const_cast<char*>("ostrivan")};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);

    CliRequest request;
    // The first help, version, missing value or option refused beside another decides;
    // parsing still goes on to the end, so that every password value given is wiped.
    std::optional<CliParse> decided;
    auto decide = [&](CliParse outcome) {
        if (!decided) decided = std::move(outcome);
    };
    std::vector<std::string> unrecognized;
    PathRun run = PathRun::not_started;
    auto take_path = [&](const char* path) {
        if (run == PathRun::closed) {
            unrecognized.emplace_back(path);
        } else {
            request.paths.emplace_back(path);
            run = PathRun::open;
        }
    };

    // getopt counts in int.
    auto arg = [&](int i) { return args[static_cast<std::size_t>(i)]; };

    opterr = 0;
    optind = 0;  // full re-initialisation of GNU getopt
    const int count = static_cast<int>(args.size()) - 1;
    // "-" returns positional arguments in place, so their order can be checked;
    // ":" reports a missing option value as ':'.
    for (int opt;
         (opt = getopt_long(count, args.data(), "-:dp:csh", long_options, nullptr)) != -1;) {
        if (opt == 1) {
            take_path(optarg);
            continue;
        }
        if (run == PathRun::open) run = PathRun::closed;
        switch (opt) {
            case 'd':
                // Alternatives, as the usage line shows: the second one met is refused.
                if (request.verify) decide(not_allowed_with(DECRYPT_OPTION, VERIFY_NAME));
                request.decrypt = true;
                break;
            case 'c':
                request.compress = true;
                break;
            case 's':
                request.shred = true;
                break;
            case 'h':
                decide(CliHelp{help_text()});
                break;
            case VERIFY_OPTION:
                if (request.decrypt) decide(not_allowed_with(VERIFY_NAME, DECRYPT_OPTION));
                request.verify = true;
                break;
            case VERSION_OPTION:
                decide(CliVersion{std::string(APP_NAME) + " " + VERSION});
                break;
            case 'p':
                // A value of its own that looks like an option means the value is missing:
                // "-p -s" must not take "-s" as the password and drop the flag. A joined
                // value ("-p-s", "--password=-s") is still taken as typed.
                if (optarg == arg(optind - 1) && looks_like_option(optarg)) {
                    decide(usage_error(MISSING_PASSWORD));
                    break;
                }
                request.password.emplace(optarg, std::strlen(optarg));
                // The copy is ours now; hide the value from the process list.
                core::wipe_bytes(optarg, std::strlen(optarg));
                break;
            case ':':
                decide(usage_error(MISSING_PASSWORD));
                break;
            default:
                unrecognized.emplace_back(optopt ? std::string("-") + static_cast<char>(optopt)
                                                 : std::string(arg(optind - 1)));
        }
    }
    for (int i = optind; i < count; ++i) take_path(arg(i));  // after "--"
    if (decided) return std::move(*decided);

    std::string missing;
    if (request.paths.empty()) missing = "files";
    if (!request.password && !password_elsewhere) {
        missing += missing.empty() ? "" : ", ";
        missing += std::string("-p/--password (or ") + PASSWORD_VARIABLE + " in the environment)";
    }
    if (!missing.empty()) return usage_error("the following arguments are required: " + missing);
    // A verification writes nothing, so it deletes nothing either.
    if (request.verify && request.shred) return not_allowed_with("-s/--shred", VERIFY_NAME);
    if (!unrecognized.empty()) {
        std::string list;
        for (const auto& word : unrecognized) list += (list.empty() ? "" : " ") + word;
        return usage_error("unrecognized arguments: " + list);
    }
    return request;
}

}  // namespace ostrivan
