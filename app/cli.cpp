#include "app/cli.h"

#include <getopt.h>
#include <openssl/crypto.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/constants.h"
#include "core/self_test.h"
#include "job/path_text.h"

namespace ostrivan {
namespace {

constexpr char USAGE[] = "usage: ostrivan --cli [-h] [-d] -p PASSWORD [-c] [-s] files [files ...]";

void print_line(std::FILE* stream, const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

std::string help_text() {
    return std::string(USAGE) + "\n\n" + APP_NAME +
           " - AES-256 File Encryption\n\n"
           "positional arguments:\n"
           "  files                 Files or folders to process\n\n"
           "options:\n"
           "  -h, --help            show this help message and exit\n"
           "  -d, --decrypt         Decrypt mode\n"
           "  -p PASSWORD, --password PASSWORD\n"
           "                        Encryption password\n"
           "  -c, --compress        Compress before encryption\n"
           "  -s, --shred           Securely delete original files";
}

CliError usage_error(const std::string& message) {
    return {std::string(USAGE) + "\nostrivan: error: " + message};
}

constexpr char MISSING_PASSWORD[] = "argument -p/--password: expected one argument";

/// True for an argument that reads as an option ("-" alone names a path).
bool looks_like_option(const char* arg) {
    return arg[0] == '-' && arg[1] != '\0';
}

/// Where the run of paths stands: the paths must form one unbroken run.
enum class PathRun { not_started, open, closed };

}  // namespace

void CLIProgress::emit(int percent, const QString& message) {
    std::string line = std::string("[").append(std::to_string(percent)).append("%] ");
    print_line(stdout, line.append(native_from_text(message)));
}

CLIWorker::CLIWorker(QStringList files, QString password, JobMode mode, JobOptions options)
    : CryptoWorker(std::move(files), std::move(password), mode, options, nullptr) {}

void CLIWorker::report(int percent, const QString& message) {
    progress_sink_.emit(percent, message);
}

std::variant<CliRequest, CliHelp, CliError> parse_cli(int argc, char** argv) {
    static const option long_options[] = {
        {"decrypt", no_argument, nullptr, 'd'},  {"password", required_argument, nullptr, 'p'},
        {"compress", no_argument, nullptr, 'c'}, {"shred", no_argument, nullptr, 's'},
        {"help", no_argument, nullptr, 'h'},     {nullptr, 0, nullptr, 0}};
    // getopt_long expects argv[0] to be the program name.
    std::vector<char*> args{const_cast<char*>("ostrivan")};
    args.insert(args.end(), argv, argv + argc);
    args.push_back(nullptr);

    CliRequest request;
    bool have_password = false;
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
                request.decrypt = true;
                break;
            case 'c':
                request.compress = true;
                break;
            case 's':
                request.shred = true;
                break;
            case 'h':
                return CliHelp{help_text()};
            case 'p':
                // A value of its own that looks like an option means the value is missing:
                // "-p -s" must not take "-s" as the password and drop the flag. A joined
                // value ("-p-s", "--password=-s") is still taken as typed.
                if (optarg == args[optind - 1] && looks_like_option(optarg)) {
                    return usage_error(MISSING_PASSWORD);
                }
                OPENSSL_cleanse(request.password.data(), request.password.size());
                request.password = optarg;
                have_password = true;
                // The copy is ours now; hide the value from the process list.
                std::memset(optarg, 0, std::strlen(optarg));
                break;
            case ':':
                return usage_error("argument -p/--password: expected one argument");
            default:
                unrecognized.emplace_back(optopt ? std::string("-") + static_cast<char>(optopt)
                                                 : std::string(args[optind - 1]));
        }
    }
    for (int i = optind; i < count; ++i) take_path(args[i]);  // after "--"

    std::string missing;
    if (request.paths.empty()) missing = "files";
    if (!have_password) missing += missing.empty() ? "-p/--password" : ", -p/--password";
    if (!missing.empty()) return usage_error("the following arguments are required: " + missing);
    if (!unrecognized.empty()) {
        std::string list;
        for (const auto& arg : unrecognized) list += (list.empty() ? "" : " ") + arg;
        return usage_error("unrecognized arguments: " + list);
    }
    return request;
}

void run_cli(int argc, char** argv) {
    auto parsed = parse_cli(argc, argv);
    if (auto* help = std::get_if<CliHelp>(&parsed)) {
        print_line(stdout, help->text);
        std::exit(0);
    }
    if (auto* error = std::get_if<CliError>(&parsed)) {
        print_line(stderr, error->text);
        std::exit(2);
    }
    auto& request = std::get<CliRequest>(parsed);
    if (auto failure = core::run_self_test()) {
        print_line(stderr, "Self-test failed: " + *failure +
                               ". The crypto library misbehaves; nothing was encrypted or "
                               "decrypted.");
        std::exit(1);
    }
    const JobMode mode = request.decrypt ? JobMode::decrypt : JobMode::encrypt;
    const JobOptions options{request.compress && mode == JobMode::encrypt, request.shred};

    print_line(stdout, "");
    print_line(stdout, std::string(APP_NAME) + " v" + VERSION);
    print_line(stdout, std::string("Mode: ") + (request.decrypt ? "DECRYPT" : "ENCRYPT"));
    print_line(stdout, "Processing " + std::to_string(request.paths.size()) + " path(s)...");
    print_line(stdout, "");

    QStringList files;
    for (const auto& path : request.paths) files << text_from_native(path);
    QString password = text_from_native(request.password);
    OPENSSL_cleanse(request.password.data(), request.password.size());
    {
        CLIWorker worker(files, std::move(password), mode, options);
        worker.run();
    }
    print_line(stdout, "");
    print_line(stdout, "Operation complete!");
}

}  // namespace ostrivan
